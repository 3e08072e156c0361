#pragma once
// Where printer bytes go: a character device, a pipe to a print command, or a spool file.

#include <cstddef>
#include <memory>
#include <span>

namespace quorvent {

/// What the system said about a failing open or write, for the one mapping to error numbers.
struct DeviceReport {
  int error = 0;          ///< errno, 0 for none
  int lp_status = -1;     ///< the printer status byte (LPGETSTATUS), -1 when not known
  bool no_progress = false;  ///< the write made no progress for the no-answer limit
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
};

class PrinterDeviceFactory {
 public:
  virtual ~PrinterDeviceFactory() = default;
  /// Opens the destination; nullptr with `report` filled when it cannot be opened.
  virtual std::unique_ptr<PrinterDevice> Open(DeviceReport& report) = 0;
};

}  // namespace quorvent
