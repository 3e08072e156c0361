#pragma once
// The printer destinations of Linux, chosen by what QUORVENT_LPT1 names: a character device
// (written raw, failing at once instead of retrying for ever), "|COMMAND" (a pipe to /bin/sh -c
// COMMAND, one print job per open), or any other path (a spool file, always appended to).

#include <chrono>
#include <memory>
#include <string>

#include "services/platform/printer_device.h"

namespace quorvent {

/// Where the printer stream goes when QUORVENT_LPT1 is not set.
inline constexpr const char* kDefaultPrinterDestination = "/dev/lp0";

/// How long a write may make no progress before the printer counts as not answering.
inline constexpr std::chrono::milliseconds kPrinterNoProgressLimit{30'000};

/// A factory that opens `destination` afresh at every open. `no_progress_limit` also bounds the
/// wait for a print command to end after its input is closed.
std::unique_ptr<PrinterDeviceFactory> MakeLinuxPrinterFactory(
    std::string destination, std::chrono::milliseconds no_progress_limit = kPrinterNoProgressLimit);

}  // namespace quorvent
