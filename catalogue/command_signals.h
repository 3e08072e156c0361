#pragma once
// The signals of the catalogue's long commands (a scan, a labels job), for both modules that run
// them.

namespace catalogue {

/// Starts the thread that ends the run on SIGINT, SIGTERM or SIGHUP, with every worker of a scan
/// (a disk half-written is rolled back by SQLite, every finished one is kept, and what the workers
/// kept aside is removed); `also_remove`, when given, removes what else a command leaves half
/// made. A progress line is ended so that the shell's prompt starts a fresh line.
void StartCommandSignals(void (*also_remove)());

}  // namespace catalogue
