// The module of every quorvent-catalogue command: the program's whole command line, with the
// signals of the long commands.

#include "catalogue/command_line.h"
#include "catalogue/command_signals.h"
#include "catalogue/commands.h"
#include "sheets/partial_files.h"

namespace {

// A labels job's unfinished output, which never takes its name, goes too.
void StartSignalThread() {
  catalogue::StartCommandSignals(quorvent::sheets::RemoveUnfinishedOutput);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int quorvent_catalogue_commands_v1(int argc,
                                                                                     char** argv) {
  return catalogue::RunCommandLine(argc, argv, {catalogue::kCommands, nullptr, StartSignalThread});
}
