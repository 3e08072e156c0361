#pragma once
// Inside the CUPS module: a raw job on a CUPS queue as the printer device, and the table that
// turns what the scheduler says about a queue into the channel's error numbers. The program
// reaches these only through the module's entry (cups_module.h), so that libcups is loaded only
// for a cups: destination.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "services/platform/printer_device.h"

namespace quorvent::cups {

/// Starts a raw job on `queue` ("QUEUE", "QUEUE/INSTANCE", or empty for the default
/// destination), with the options saved for that destination; nullptr with `report` filled when
/// the queue is missing, refuses jobs, cannot be reached or is not ready to print. `limit`
/// bounds how long the scheduler may take no bytes, and how long a finished job is followed.
std::unique_ptr<PrinterDevice> OpenJob(const std::string& queue, std::chrono::milliseconds limit,
                                       DeviceReport& report);

/// Cancels the job that is open now, if any, on a connection of its own. For the end of a run by
/// a signal, with the thread that owns the job held still wherever it was.
void CancelOpenJob();

/// The error for a queue's printer-state (3 idle, 4 processing, 5 stopped), its
/// printer-is-accepting-jobs, its comma-separated printer-state-reasons and its queued-job-count;
/// 0 when it may print. "-error" reasons of an idle queue that takes jobs and has none waiting
/// are from an earlier job, and no fault.
int QueueErrorNumber(int state, bool accepting, std::string_view reasons, int queued_jobs);

}  // namespace quorvent::cups
