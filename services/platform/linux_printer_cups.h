#pragma once
// A CUPS queue as a printer destination ("cups:QUEUE", "cups:QUEUE/INSTANCE", "cups:" for the
// user's default). The work is done by the CUPS module, loaded at the first cups: job, so that
// a run that never prints to CUPS never loads libcups.

#include <chrono>
#include <memory>
#include <string>

#include "services/platform/printer_device.h"

namespace quorvent::linux_printer {

/// Starts a raw job on `queue` (empty: the default destination); nullptr with `report` filled
/// when the module cannot be loaded or the queue is missing, refuses jobs, cannot be reached or
/// is not ready to print. `limit` bounds how long the scheduler may take no bytes.
std::unique_ptr<PrinterDevice> OpenCupsJob(const std::string& queue,
                                           std::chrono::milliseconds limit, DeviceReport& report);

/// Cancels the cups: job open now, if the module was ever loaded and a job is open.
void CancelOpenCupsJob();

}  // namespace quorvent::linux_printer
