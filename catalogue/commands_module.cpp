// The module of every quorvent-catalogue command: the program's whole command line, with the
// signals of the long commands.

#include <unistd.h>

#include "catalogue/command_line.h"
#include "catalogue/commands.h"
#include "catalogue/scan/scan_scratch.h"
#include "process/signals.h"
#include "sheets/partial_files.h"

namespace {

// What a signal does: SIGINT, SIGTERM and SIGHUP end the run and every worker of a scan with it
// (a disk half-written is rolled back by SQLite, every finished one is kept, and what the workers
// kept aside is removed, and so is a labels job's unfinished output, which never takes its name);
// a progress line is ended so that the shell's prompt starts a fresh line.
void StartSignalThread() {
  process::StartSignalThread({.end_steps =
                                  [](int) {
                                    catalogue::RemoveScanScratch();
                                    quorvent::sheets::RemoveUnfinishedOutput();
                                  },
                              .give_back =
                                  [] {
                                    if (isatty(2)) {
                                      static const char kEndLine[] = "\r\033[K";
                                      [[maybe_unused]] ssize_t ignored =
                                          write(2, kEndLine, sizeof kEndLine - 1);
                                    }
                                  }});
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int quorvent_catalogue_commands_v1(int argc,
                                                                                     char** argv) {
  return catalogue::RunCommandLine(argc, argv, {catalogue::kCommands, nullptr, StartSignalThread});
}
