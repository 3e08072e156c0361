/*
 * Holds the static tables that describe each command's usage words and options, and the lookups
 * over them. The option arrays come first, and kCommandUsages ties each to a name through a span.
 * Lookups go by exact name and stop at the null name that ends the table.
 */
#include "catalogue/command_usage.h"

#include <cstring>

#include "catalogue/exports/export_formats.h"
#include "cli/option_table.h"

namespace catalogue {

namespace {

using cli::Takes;

// Each entry gives a long name, a letter and whether a value follows; 0 stands for no letter. The
// spans take their length from the arrays, so these need no closing entry.
const cli::Option kScan[] = {{"drive", 0, Takes::kNothing},
                             {"full", 0, Takes::kNothing},
                             {"verbose", 0, Takes::kNothing},
                             {"jobs", 0, Takes::kValue}};
const cli::Option kPrune[] = {{"dry-run", 0, Takes::kNothing}};
const cli::Option kFind[] = {{"disk", 0, Takes::kValue},   {"hash", 0, Takes::kValue},
                             {"tag", 0, Takes::kValue},    {"location", 0, Takes::kValue},
                             {"json", 0, Takes::kNothing}, {"extract", 0, Takes::kValue},
                             {"force", 0, Takes::kNothing}};
const cli::Option kShow[] = {{"listing", 0, Takes::kNothing}};
const cli::Option kDupes[] = {{"min-size", 0, Takes::kValue}};
const cli::Option kCheck[] = {{"json", 0, Takes::kNothing}, {"fixdat", 0, Takes::kValue}};
// -o and --output are separate entries, the first with a null long name, so neither is an alias of
// the other in this table.
const cli::Option kExport[] = {{"format", 0, Takes::kValue},   {"deleted", 0, Takes::kNothing},
                               {"images", 0, Takes::kNothing}, {nullptr, 'o', Takes::kValue},
                               {"output", 0, Takes::kValue},   {"dat", 0, Takes::kValue}};
const cli::Option kExtract[] = {
    {"image", 0, Takes::kNothing}, {"force", 0, Takes::kNothing}, {nullptr, 'o', Takes::kValue}};
const cli::Option kNote[] = {{"name", 0, Takes::kValue},
                             {"comment", 0, Takes::kValue},
                             {"location", 0, Takes::kValue},
                             {"tag", 0, Takes::kValue},
                             {"untag", 0, Takes::kValue}};
const cli::Option kLabels[] = {
    {"find", 0, Takes::kValue},       {"tag", 0, Takes::kValue},
    {"location", 0, Takes::kValue},   {"not-labelled", 0, Takes::kNothing},
    {"reprint", 0, Takes::kValue},    {"printer", 0, Takes::kValue},
    {"template", 0, Takes::kValue},   {nullptr, 'o', Takes::kValue},
    {"output", 0, Takes::kValue},     {"format", 0, Takes::kValue},
    {"answers", 0, Takes::kValue},    {"date", 0, Takes::kValue},
    {"first-cell", 0, Takes::kValue}, {"new-sheet", 0, Takes::kNothing},
    {"dry-run", 0, Takes::kNothing},  {"dpi", 0, Takes::kValue},
    {"offset", 0, Takes::kValue},     {"scale", 0, Takes::kValue},
    {"profile", 0, Takes::kValue},    {"templates", 0, Takes::kValue}};
const cli::Option kSheets[] = {{"templates", 0, Takes::kValue}};

}  // namespace

// A command with an empty span, such as verify, has no options beyond the --catalogue and --help
// that the command line adds for all. The row with the null name must stay last, as it is what
// ends every walk over the table.
const CommandUsage kCommandUsages[] = {
    {"scan", "[--drive] [--full] [--verbose] [--jobs N] PATH...", kScan},
    {"prune", "[--dry-run]", kPrune},
    {"find",
     "[--disk DISK] [--hash HASH] [--tag TAG] [--location TEXT] [--json] "
     "[--extract DIR [--force]] [PATTERN]",
     kFind},
    {"show", "[--listing] DISK [PATH]", kShow},
    {"dupes", "[--min-size N]", kDupes},
    {"verify", "[DISK...]", {}},
    {"check", "[--json] [--fixdat FILE] DAT...", kCheck},
    {"export", nullptr, kExport},  // its words name its formats, from their table
    {"extract", "DISK [PATTERN...] -o DIR [--force] | --image DISK -o FILE", kExtract},
    {"note",
     "DISK [--name TEXT] [--comment TEXT [--comment TEXT]] [--location TEXT] [--tag TAG]... "
     "[--untag TAG]...",
     kNote},
    {"labels",
     "[DISK...|--find P|--tag TAG|--location TEXT|--not-labelled] --printer DEST|--template NAME "
     "-o FILE",
     kLabels},
    {"sheets", "[--templates DIR] [TEMPLATE...]", kSheets},
    {nullptr, nullptr, {}},
};

// Compares whole names with case, so "Scan" or "sca" finds nothing. `name` must not be null, since
// strcmp() reads it.
const CommandUsage* FindCommandUsage(const char* name) {
  for (const CommandUsage* c = kCommandUsages; c->name; ++c) {
    if (std::strcmp(c->name, name) == 0) return c;
  }
  return nullptr;
}

// An unknown name gives an empty string, while a null usage field gives the export words. Only
// export may therefore leave that field null. kCommands keeps the returned pointers, so they have
// to stay valid for the whole run.
const char* UsageOf(const char* name) {
  const CommandUsage* usage = FindCommandUsage(name);
  if (!usage) return "";
  return usage->usage ? usage->usage : ExportUsage();
}

}  // namespace catalogue
