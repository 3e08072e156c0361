#pragma once
// A printer that keeps every byte it is handed, for tests that compare the stream.

#include <string>

#include "services/platform/printer_device.h"
#include "services/printer.h"

namespace quorvent::test {

class RecordingPrinter : public PrinterDeviceFactory {
 public:
  std::unique_ptr<PrinterDevice> Open(DeviceReport&) override {
    ++opens;
    return std::make_unique<Device>(bytes);
  }

  std::string bytes;
  int opens = 0;

 private:
  class Device : public PrinterDevice {
   public:
    explicit Device(std::string& bytes) : bytes_(bytes) {}
    WriteResult Write(std::span<const std::byte> data) override {
      bytes_.append(reinterpret_cast<const char*>(data.data()), data.size());
      return {data.size(), true, {}};
    }
    void Close() override {}

   private:
    std::string& bytes_;
  };
};

}  // namespace quorvent::test
