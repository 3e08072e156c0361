#include "catalogue/command_usage.h"

#include <cstring>

namespace catalogue {

const CommandUsage kCommandUsages[] = {
    {"scan", "[--drive] [--full] [--verbose] [--jobs N] PATH..."},
    {"prune", "[--dry-run]"},
    {"find",
     "[--disk DISK] [--hash HASH] [--tag TAG] [--location TEXT] [--json] "
     "[--extract DIR [--force]] [PATTERN]"},
    {"show", "[--listing] DISK [PATH]"},
    {"dupes", "[--min-size N]"},
    {"verify", "[DISK...]"},
    {"check", "[--json] [--fixdat FILE] DAT..."},
    {"export",
     "--format csv|jsonl|dat|dfxml [--deleted] [--images] | --format html -o DIR [--dat FILE...]"},
    {"extract", "DISK [PATTERN...] -o DIR [--force] | --image DISK -o FILE"},
    {"note",
     "DISK [--name TEXT] [--comment TEXT [--comment TEXT]] [--location TEXT] [--tag TAG]... "
     "[--untag TAG]..."},
    {"labels",
     "[DISK...|--find P|--tag TAG|--location TEXT|--not-labelled] --printer DEST|--template NAME "
     "-o FILE"},
    {"sheets", "[--templates DIR] [TEMPLATE...]"},
    {nullptr, nullptr},
};

const char* UsageOf(const char* name) {
  for (const CommandUsage* c = kCommandUsages; c->name; ++c) {
    if (std::strcmp(c->name, name) == 0) return c->usage;
  }
  return "";
}

}  // namespace catalogue
