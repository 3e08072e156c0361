#pragma once
// JSON strings for the catalogue's --json and jsonl output: the one JSON form of outside text.

#include "services/outside_text.h"

namespace catalogue {

using quorvent::JsonString;

}  // namespace catalogue
