#pragma once
// The printer destinations of Linux, chosen by what QUORVENT_LPT1 names: a character device
// (written raw, failing at once instead of retrying for ever), "cups:QUEUE" (a raw job on a CUPS
// queue; "cups:" for the default destination), "|COMMAND" (a pipe to /bin/sh -c COMMAND), or any
// other path (a spool file, always appended to). CUPS and the command get one job per print job.

#include <chrono>
#include <memory>
#include <string>

#include "services/platform/printer_device.h"

namespace quorvent {

/// The setting that names the destination.
inline constexpr const char* kPrinterVariable = "QUORVENT_LPT1";
/// Where the printer stream goes when QUORVENT_LPT1 is not set.
inline constexpr const char* kDefaultPrinterDestination = "/dev/lp0";

/// How long a write may make no progress before the printer counts as not answering.
inline constexpr std::chrono::milliseconds kPrinterNoProgressLimit{30'000};

/// A factory that opens `destination` afresh at every open. `no_progress_limit` also bounds the
/// wait for a print command to end after its input is closed. `origin` says where the
/// destination was set, for reports.
std::unique_ptr<PrinterDeviceFactory> MakeLinuxPrinterFactory(
    std::string destination, std::chrono::milliseconds no_progress_limit = kPrinterNoProgressLimit,
    std::string origin = {});

/// The factory for the destination QUORVENT_LPT1 names, or the default one.
std::unique_ptr<PrinterDeviceFactory> MakePrinterFactoryFromEnvironment();

/// A signal ends the run: the print job that is open now is cancelled at its print system, so
/// that nothing half-sent waits there. Runs once, on the signal thread, with the rest of the
/// program held still (wherever it was, a print job's own calls included): use a connection
/// of its own. A print command's job needs nothing: it is only spooled until complete.
void CancelOpenPrintJobs();

}  // namespace quorvent
