#pragma once
// The ESC/P codes the program sends: the label's line spacing and type styles, and the printer
// reset at the end of the run.

#include "services/text.h"

namespace quorvent {

// clang-format off
inline const Text kLineSpacingFrame = "\x1B" "3\x0E";     ///< ESC "3" 14: lines of 14/216 inch
inline const Text kLineSpacingText = "\x1B" "3\x0F";      ///< ESC "3" 15: lines of 15/216 inch
inline const Text kSubscriptCondensed = "\x1B" "S\x01\x0F";  ///< ESC "S" 1, SI
inline const Text kCancelScript = "\x1B" "T";
inline const Text kCancelCondensed = "\x12";  ///< DC2
inline const Text kEmphasized = "\x1B" "E";
inline const Text kCancelEmphasized = "\x1B" "F";
inline const Text kInitializePrinter = "\x1B" "@";
// clang-format on

}  // namespace quorvent
