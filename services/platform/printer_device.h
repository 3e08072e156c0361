#pragma once
// Where printer bytes go: a character device, a spool file, or a print system (a pipe to a print
// command, a CUPS queue) that makes print jobs.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace quorvent {

/// What the system said about a failing open, write or close, for the one mapping to error
/// numbers (PrinterErrorNumber).
struct DeviceReport {
  int error = 0;                ///< errno, 0 for none
  int lp_status = -1;           ///< the printer status byte (LPGETSTATUS), -1 when not known
  bool no_progress = false;     ///< the write made no progress for the no-answer limit
  bool at_open = false;         ///< the destination could not be opened at all
  bool command_failed = false;  ///< the print command ended with a failure status or a signal
  /// The error number itself, for a print system whose reports have their own table (0: none).
  int error_number = 0;
  /// What the print system said in its own words (a scheduler's message, the end of a print
  /// command's standard error), for the report's copy on standard error.
  std::string detail = {};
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
  /// True for a print system: the device is one print job, which the channel ends at the menu's
  /// key wait and at the end of the run, not when the files are closed.
  virtual bool MakesJobs() const { return false; }
  /// Ends the device on an abnormal end of the program: a print job open now is cancelled, never
  /// submitted truncated. Devices without jobs just close.
  virtual void Abandon() { Close(); }
};

class PrinterDeviceFactory {
 public:
  virtual ~PrinterDeviceFactory() = default;
  /// Opens the destination; nullptr with `report` filled when it cannot be opened.
  virtual std::unique_ptr<PrinterDevice> Open(DeviceReport& report) = 0;
  /// The destination and where it was set, for the copy of a printer error on standard error:
  /// "/dev/lp0 (QUORVENT_LPT1 is not set)". Empty when there is nothing to say.
  virtual std::string Describe() const { return {}; }
};

/// The error number for a device report: 68 "Device unavailable", 24 "Device timeout",
/// 27 "Out of paper", 25 "Device fault" or 57 "Device I/O error". Every printer failure goes
/// through here, so the table lives in one place.
int PrinterErrorNumber(const DeviceReport& report);

}  // namespace quorvent
