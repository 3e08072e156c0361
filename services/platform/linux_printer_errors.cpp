// How the reports of the Linux printer drivers, pipes and files become the channel's error
// numbers. The parallel-port and USB printer drivers answer a failing write with an errno and,
// on EIO, leave the reason in the status byte that LPGETSTATUS reads. (A CUPS queue's reasons
// have their table in the CUPS module.)

#include <linux/lp.h>

#include <cerrno>

#include "codes/error_numbers.h"
#include "services/platform/printer_device.h"

namespace quorvent {
namespace {

// The status byte after an EIO. Paper out comes first: a printer without paper usually also
// drops its select line and raises its error line.
int ErrorForStatus(int status) {
  if (status < 0) return kDeviceIoError;
  if (status & LP_POUTPA) return kOutOfPaper;
  if (!(status & LP_PSELECD)) return kDeviceTimeout;
  if (!(status & LP_PERRORP)) return kDeviceFault;
  return kDeviceIoError;
}

}  // namespace

int PrinterErrorNumber(const DeviceReport& report) {
  if (report.error_number != 0) return report.error_number;
  if (report.at_open || report.command_failed) return kDeviceUnavailable;
  if (report.no_progress) return kDeviceTimeout;
  switch (report.error) {
    case ENOSPC:
      return kOutOfPaper;
    case EIO:
      return ErrorForStatus(report.lp_status);
    case EAGAIN:
    case EBUSY:
    case ETIMEDOUT:
      return kDeviceTimeout;
    case EPIPE:
    case ENXIO:
    case ENODEV:
    case EBADF:
      return kDeviceUnavailable;
    default:
      return kDeviceIoError;
  }
}

}  // namespace quorvent
