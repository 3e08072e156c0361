// The module of quorvent-catalogue's scan: its command line and signals, linked with only what a
// scan reads and writes with (no drawing, no printing), so that it loads in a third of the time
// the module of every command takes, and its workers are forked from a smaller process.

#include "catalogue/command_line.h"
#include "catalogue/command_signals.h"
#include "catalogue/command_usage.h"
#include "catalogue/commands.h"

namespace {

const catalogue::CommandInfo kScanCommands[] = {
    {"scan", catalogue::UsageOf("scan"), catalogue::RunScanCommand},
    {nullptr, nullptr, nullptr},
};

void StartSignalThread() { catalogue::StartCommandSignals(nullptr); }

}  // namespace

extern "C" __attribute__((visibility("default"))) int quorvent_catalogue_scan_v1(int argc,
                                                                                 char** argv) {
  return catalogue::RunCommandLine(argc, argv, {kScanCommands, nullptr, StartSignalThread});
}
