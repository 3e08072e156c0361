#pragma once
// Where printer bytes go: a character device, a pipe to a print command, or a spool file.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>

namespace quorvent {

/// What the system said about a failing open, write or close, for the one mapping to error
/// numbers (PrinterErrorNumber).
struct DeviceReport {
  int error = 0;                ///< errno, 0 for none
  int lp_status = -1;           ///< the printer status byte (LPGETSTATUS), -1 when not known
  bool no_progress = false;     ///< the write made no progress for the no-answer limit
  bool at_open = false;         ///< the destination could not be opened at all
  bool command_failed = false;  ///< the print command ended with a failure status or a signal
};

struct WriteResult {
  std::size_t taken = 0;  ///< bytes handed over before the failure (all of them on success)
  bool ok = true;
  DeviceReport report;
};

class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  /// Hands over `bytes`; on failure says how many were taken and what the system said.
  virtual WriteResult Write(std::span<const std::byte> bytes) = 0;
  /// Closes the device (waits for a print command to end).
  virtual void Close() = 0;
  /// Closes the device and says what went wrong if the destination did not take the stream in
  /// the end (a print command that failed). Devices that cannot tell just close.
  virtual std::optional<DeviceReport> CloseAndReport() {
    Close();
    return std::nullopt;
  }
};

class PrinterDeviceFactory {
 public:
  virtual ~PrinterDeviceFactory() = default;
  /// Opens the destination; nullptr with `report` filled when it cannot be opened.
  virtual std::unique_ptr<PrinterDevice> Open(DeviceReport& report) = 0;
};

/// The error number for a device report: 68 "Device unavailable", 24 "Device timeout",
/// 27 "Out of paper", 25 "Device fault" or 57 "Device I/O error". Every printer failure goes
/// through here, so the table lives in one place.
int PrinterErrorNumber(const DeviceReport& report);

}  // namespace quorvent
