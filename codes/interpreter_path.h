#pragma once
// Which command interpreter a run starts: COMSPEC, read as DOS reads it.

#include <string>
#include <string_view>

namespace quorvent {

/// The interpreter's name in the program folder, used when COMSPEC is not set.
inline constexpr std::string_view kInterpreterName = "quorvent-command";

/// The rest of the first entry of `environment` (a null-terminated list) that begins exactly
/// "COMSPEC=", compared byte for byte; `fallback` when there is none.
std::string InterpreterPath(const char* const* environment, const std::string& fallback);

}  // namespace quorvent
