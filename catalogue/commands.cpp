/*
 * Binds each command's name to the function that runs it, taking the usage words from the shared
 * usage table.
 */
#include "catalogue/commands.h"

#include "catalogue/command_usage.h"

namespace catalogue {

// Names must match kCommandUsages exactly: a misspelt one gets an empty usage and none of its own
// options, without an error.
const CommandInfo kCommands[] = {
    {"scan", UsageOf("scan"), RunScanCommand},
    {"prune", UsageOf("prune"), RunPruneCommand},
    {"find", UsageOf("find"), RunFindCommand},
    {"show", UsageOf("show"), RunShowCommand},
    {"dupes", UsageOf("dupes"), RunDupesCommand},
    {"verify", UsageOf("verify"), RunVerifyCommand},
    {"check", UsageOf("check"), RunCheckCommand},
    {"export", UsageOf("export"), RunExportCommand},
    {"extract", UsageOf("extract"), RunExtractCommand},
    {"note", UsageOf("note"), RunNoteCommand},
    {"labels", UsageOf("labels"), RunLabelsCommand},
    {"sheets", UsageOf("sheets"), RunSheetsCommand},
    {nullptr, nullptr, nullptr},
};

}  // namespace catalogue
