// The choice of printer destination; character devices and spool files as destinations, and the
// write loop they share with the pipe to a print command.
//
// Every destination is written without blocking. The parallel-port driver would otherwise retry
// a failing printer for ever, and the USB printer driver waits without a time limit for a printer
// that is off line; polling with a no-progress limit is the only way to notice either.

#include "services/platform/linux_printer.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "process/io.h"
#include "process/owned_fd.h"
#include "services/platform/linux_printer_cups.h"
#include "services/platform/linux_printer_fd.h"
#include "services/platform/printer_device.h"

namespace quorvent {
namespace linux_printer {
namespace {

std::string NoProgressText(std::chrono::milliseconds limit) {
  return std::to_string(std::chrono::ceil<std::chrono::seconds>(limit).count()) + " seconds";
}

int PrinterStatus(int fd) {
  int status = 0;
  return ioctl(fd, LPGETSTATUS, &status) == 0 ? (status & 0xFF) : -1;
}

// Writes all of `bytes` to the non-blocking `fd`, waiting while the other side is busy. Fails
// with the errno of a rejected write, or with no_progress when nothing was taken for `limit`.
// With `printer_status`, a failure also carries the status byte the driver reports.
WriteResult WriteToDevice(int fd, std::span<const std::byte> bytes, std::chrono::milliseconds limit,
                          bool printer_status) {
  const process::WriteEnd end = process::WriteAll(
      fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), limit);
  WriteResult result;
  result.taken = end.taken;
  result.ok = end.error == 0;
  if (end.no_progress) {
    result.report = {.lp_status = printer_status ? PrinterStatus(fd) : -1,
                     .no_progress = true,
                     .detail = "took no bytes for " + NoProgressText(limit)};
  } else if (end.error != 0) {
    result.report = {.error = end.error,
                     .lp_status = printer_status && end.error == EIO ? PrinterStatus(fd) : -1};
  }
  return result;
}

// A character device or a spool file: one descriptor, closed with the device.
class FdPrinter : public PrinterDevice {
 public:
  FdPrinter(process::OwnedFd fd, std::chrono::milliseconds limit, bool printer_status)
      : fd_(std::move(fd)), limit_(limit), printer_status_(printer_status) {}
  ~FdPrinter() override { Close(); }

  WriteResult Write(std::span<const std::byte> bytes) override {
    return WriteToDevice(fd_.get(), bytes, limit_, printer_status_);
  }
  void Close() override { CloseAndReport(); }
  std::optional<DeviceReport> CloseAndReport() override {
    if (!fd_.valid()) return std::nullopt;
    // A file system may report a late write failure only here; the stream is then incomplete.
    if (!fd_.Close()) return DeviceReport{.error = errno};
    return std::nullopt;
  }

 private:
  process::OwnedFd fd_;
  std::chrono::milliseconds limit_;
  bool printer_status_;
};

std::unique_ptr<PrinterDevice> OpenPath(const std::string& path, std::chrono::milliseconds limit,
                                        DeviceReport& report) {
  // A missing device must not turn into a regular file in /dev: only other paths are created.
  const bool device_folder = path.starts_with("/dev/");
  const int flags =
      O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (device_folder ? 0 : O_CREAT);
  int opened;
  do {
    opened = open(path.c_str(), flags, 0666);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) {
    report = {.error = errno, .at_open = true};
    return nullptr;
  }
  process::OwnedFd fd(opened);
  struct stat info;
  if (fstat(fd.get(), &info) != 0) {
    report = {.error = errno, .at_open = true};
    return nullptr;
  }
  if (S_ISCHR(info.st_mode)) {
    // Fail at once on a printer error instead of the driver's endless retry. Devices that are
    // not printers (a terminal, /dev/full) refuse the request, which changes nothing for them.
    ioctl(fd.get(), LPABORT, 1);
    return std::make_unique<FdPrinter>(std::move(fd), limit, true);
  }
  if (S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode)) {
    return std::make_unique<FdPrinter>(std::move(fd), limit, false);
  }
  // A block device, a socket: not something to print on.
  report = {.error = ENODEV, .at_open = true};
  return nullptr;
}

class LinuxPrinterFactory : public PrinterDeviceFactory {
 public:
  LinuxPrinterFactory(std::string destination, std::chrono::milliseconds limit, std::string origin)
      : destination_(std::move(destination)), limit_(limit), origin_(std::move(origin)) {}

  std::unique_ptr<PrinterDevice> Open(DeviceReport& report) override {
    if (destination_.starts_with('|')) {
      return OpenPrintCommand(destination_.substr(1), limit_, report);
    }
    if (destination_.starts_with(kCupsPrefix)) {
      return OpenCupsJob(destination_.substr(kCupsPrefix.size()), limit_, report);
    }
    return OpenPath(destination_, limit_, report);
  }

  std::string Describe() const override {
    return origin_.empty() ? destination_ : destination_ + " (" + origin_ + ")";
  }

 private:
  static constexpr std::string_view kCupsPrefix = "cups:";
  std::string destination_;
  std::chrono::milliseconds limit_;
  std::string origin_;
};

}  // namespace

}  // namespace linux_printer

std::unique_ptr<PrinterDeviceFactory> MakeLinuxPrinterFactory(
    std::string destination, std::chrono::milliseconds no_progress_limit, std::string origin) {
  return std::make_unique<linux_printer::LinuxPrinterFactory>(std::move(destination),
                                                              no_progress_limit, std::move(origin));
}

void CancelOpenPrintJobs() { linux_printer::CancelOpenCupsJob(); }

std::unique_ptr<PrinterDeviceFactory> MakePrinterFactoryFromEnvironment() {
  const char* lpt1 = std::getenv(kPrinterVariable);
  if (lpt1 && *lpt1) {
    return MakeLinuxPrinterFactory(lpt1, kPrinterNoProgressLimit, kPrinterVariable);
  }
  return MakeLinuxPrinterFactory(kDefaultPrinterDestination, kPrinterNoProgressLimit,
                                 std::string(kPrinterVariable) + " is not set");
}

}  // namespace quorvent
