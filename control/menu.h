#pragma once
// The program's entry, its screen set-up, the menu panel and the command loop.

#include "services/errors.h"
#include "services/text.h"

namespace quorvent {

/// Width of a menu caption field.
inline constexpr std::size_t kCaptionWidth = 18;

// Program-wide state of the menu, set once by Init and kept for the whole run.
inline int OrigRows = 25;   ///< screen height found at start: 50, 43 or 25
inline int WorkRows = 25;   ///< screen height the program runs with: 43 or 25
inline int ForeColor = 15;  ///< foreground on blue: 15 with colour graphics, else 2
inline FixedField<kCaptionWidth> MenuItems[5];  ///< the captions; index 0 is item 1

/// The program's whole top-level sequence.
void Main();
/// Waits for the menu keys and runs their commands until ESC.
void CommandLoop();
/// Sends the codes that put the printer back in its power-on state.
void PrinterResetSequence();

/// Screen set-up, colours, captions, erase, panel.
void Init();
/// Probes the display for its start height, colour graphics and 43 rows.
void ScreenSetup();
HandlerOutcome HeightProbeHandler();
HandlerOutcome GraphicsProbeHandler();
HandlerOutcome TextSizeHandler();

/// The double-line frame; leaves the print position right after the bottom-right corner.
void DrawBox(int top, int bottom, int left, int right);
/// The framed menu at the right of the screen; leaves the print position at row 21, column 76.
void MenuPanel();
/// Key 4: erase everything, then the panel.
void ClearScreen();

}  // namespace quorvent
