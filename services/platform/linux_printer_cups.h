#pragma once
// A CUPS queue as a printer destination ("cups:QUEUE", "cups:" for the user's default), and the
// table that turns what the scheduler says about a queue into the channel's error numbers.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "services/platform/printer_device.h"

namespace quorvent::linux_printer {

/// Starts a raw job on `queue` (empty: the default destination); nullptr with `report` filled
/// when the queue is missing, refuses jobs, cannot be reached or is not ready to print.
/// `limit` bounds how long the scheduler may take no bytes.
std::unique_ptr<PrinterDevice> OpenCupsJob(const std::string& queue,
                                           std::chrono::milliseconds limit, DeviceReport& report);

/// The error for a queue's printer-state (3 idle, 4 processing, 5 stopped), its
/// printer-is-accepting-jobs, its comma-separated printer-state-reasons and its queued-job-count;
/// 0 when it may print. "-error" reasons of an idle queue that takes jobs and has none waiting
/// are from an earlier job, and no fault.
int CupsQueueErrorNumber(int state, bool accepting, std::string_view reasons, int queued_jobs);

}  // namespace quorvent::linux_printer
