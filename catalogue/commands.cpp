#include "catalogue/commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "catalogue/sqlite_db.h"

namespace catalogue {

const CommandInfo kCommands[] = {
    {"scan", "[--drive] [--full] [--verbose] [--jobs N] PATH...", RunScanCommand},
    {"prune", "[--dry-run]", RunPruneCommand},
    {"find",
     "[--disk DISK] [--hash HASH] [--tag TAG] [--location TEXT] [--json] "
     "[--extract DIR [--force]] [PATTERN]",
     RunFindCommand},
    {"show", "[--listing] DISK [PATH]", RunShowCommand},
    {"dupes", "[--min-size N]", RunDupesCommand},
    {"verify", "[DISK...]", RunVerifyCommand},
    {"check", "[--json] [--fixdat FILE] DAT...", RunCheckCommand},
    {"export",
     "--format csv|jsonl|dat|dfxml [--deleted] [--images] | --format html -o DIR [--dat FILE...]",
     RunExportCommand},
    {"extract", "DISK [PATTERN...] -o DIR [--force] | --image DISK -o FILE", RunExtractCommand},
    {"note",
     "DISK [--name TEXT] [--comment TEXT [--comment TEXT]] [--location TEXT] [--tag TAG]... "
     "[--untag TAG]...",
     RunNoteCommand},
    {"labels",
     "[DISK...|--find P|--tag TAG|--location TEXT|--not-labelled] --printer DEST|--template NAME "
     "-o FILE",
     RunLabelsCommand},
    {"sheets", "[--templates DIR] [TEMPLATE...]", RunSheetsCommand},
    {nullptr, nullptr, nullptr},
};

void Print(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
    if (errno == EPIPE) throw ClosedOutput();
    throw StoreError(std::string("cannot write to standard output: ") + std::strerror(errno));
  }
}

}  // namespace catalogue
