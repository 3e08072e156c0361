#pragma once
// find, with its --extract given as a function: the program's light front runs find without it
// (it hands find --extract to the module of every command, which reads images).

#include <string>
#include <vector>

#include "catalogue/commands.h"

namespace catalogue {

class Store;
struct Hit;

/// What writes the files find --extract found (ExtractHits); gives the exit status.
using ExtractHitsFunction = int (*)(Store& store, const std::vector<Hit>& hits,
                                    const std::string& folder, bool force);

/// find, its --extract done by `extract`; a UsageError for --extract when `extract` is nullptr.
int RunFind(CommandContext& context, ExtractHitsFunction extract);

}  // namespace catalogue
