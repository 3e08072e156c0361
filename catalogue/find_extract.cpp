// find with every option: --extract writes what it found.

#include "catalogue/commands.h"
#include "catalogue/extract.h"
#include "catalogue/find_command.h"

namespace catalogue {

int RunFindCommand(CommandContext& context) { return RunFind(context, ExtractHits); }

}  // namespace catalogue
