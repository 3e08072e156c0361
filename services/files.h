#pragma once
// Files, the command-interpreter run and the system date.

namespace quorvent {

/// Closes every open file and the printer device.
void CloseAllFiles();

}  // namespace quorvent
