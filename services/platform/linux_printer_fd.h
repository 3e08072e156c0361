#pragma once
// Pieces shared by the Linux printer destinations: the pipe to a print command (the write loop
// with its no-progress limit is process::WriteAll).

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "services/platform/printer_device.h"

namespace quorvent::linux_printer {

/// Starts `/bin/sh -c command` with the pipe as its standard input; nullptr with `report`
/// filled when it cannot be started.
std::unique_ptr<PrinterDevice> OpenPrintCommand(const std::string& command,
                                                std::chrono::milliseconds limit,
                                                DeviceReport& report);

}  // namespace quorvent::linux_printer
