#pragma once
// The printer of the tests: it keeps every byte it is handed, for tests that compare the
// stream, and can be told to fail: at the open, at the byte with a given index in the whole
// stream, or when it is closed. With `makes_jobs` it stands for a print system.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/platform/printer_device.h"

namespace quorvent::test {

class RecordingPrinter : public PrinterDeviceFactory {
 public:
  std::unique_ptr<PrinterDevice> Open(DeviceReport& report) override {
    ++opens;
    if (open_error) {
      report.error = *open_error;
      return nullptr;
    }
    return std::make_unique<Device>(*this);
  }

  std::string bytes;  ///< every byte taken, across opens
  int opens = 0;
  int closes = 0;
  int writes = 0;
  std::optional<int> open_error;
  std::optional<std::size_t> fail_at;  ///< index in `bytes` of the byte that is refused
  DeviceReport fail_report;
  std::optional<DeviceReport> close_report;
  bool makes_jobs = false;
  int abandons = 0;
  std::vector<std::string> jobs;  ///< the bytes of every job closed (not abandoned)

 private:
  class Device : public PrinterDevice {
   public:
    explicit Device(RecordingPrinter& owner) : owner_(owner), first_(owner.bytes.size()) {}
    WriteResult Write(std::span<const std::byte> data) override {
      ++owner_.writes;
      std::size_t taken = data.size();
      const bool fails = owner_.fail_at && *owner_.fail_at < owner_.bytes.size() + data.size();
      if (fails) taken = *owner_.fail_at - owner_.bytes.size();
      owner_.bytes.append(reinterpret_cast<const char*>(data.data()), taken);
      if (fails) return {taken, false, owner_.fail_report};
      return {taken, true, {}};
    }
    void Close() override { ++owner_.closes; }
    std::optional<DeviceReport> CloseAndReport() override {
      Close();
      owner_.jobs.push_back(owner_.bytes.substr(first_));
      return owner_.close_report;
    }
    bool MakesJobs() const override { return owner_.makes_jobs; }
    void Abandon() override {
      if (!owner_.makes_jobs) return Close();
      ++owner_.abandons;
    }

   private:
    RecordingPrinter& owner_;
    std::size_t first_;  // where this device's bytes start in `bytes`
  };
};

}  // namespace quorvent::test
