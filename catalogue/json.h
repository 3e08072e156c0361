#pragma once
// JSON strings for the catalogue's --json and jsonl output.

#include <string>
#include <string_view>

namespace catalogue {

/// `text` (UTF-8) as a JSON string, quotes included.
std::string JsonString(std::string_view text);

}  // namespace catalogue
