#pragma once
// Pieces shared by the Linux printer destinations: the write loop with its no-progress limit,
// and the pipe to a print command.

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "services/platform/printer_device.h"

namespace quorvent::linux_printer {

/// Writes all of `bytes` to the non-blocking `fd`, waiting while the other side is busy. Fails
/// with the errno of a rejected write, or with no_progress when nothing was taken for `limit`.
/// With `printer_status`, a failure also carries the status byte the driver reports.
WriteResult WriteAll(int fd, std::span<const std::byte> bytes, std::chrono::milliseconds limit,
                     bool printer_status);

/// Starts `/bin/sh -c command` with the pipe as its standard input; nullptr with `report`
/// filled when it cannot be started.
std::unique_ptr<PrinterDevice> OpenPrintCommand(const std::string& command,
                                                std::chrono::milliseconds limit,
                                                DeviceReport& report);

}  // namespace quorvent::linux_printer
