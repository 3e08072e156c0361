#pragma once
// What the program and the CUPS module agree on: the module's file name, its one entry point,
// and the table of functions that entry gives. The module is built with the program, from the
// same headers; the handshake still refuses a module of another build.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "services/platform/printer_device.h"

namespace quorvent::cups {

/// The module's file, beside the programs in a build and in the package's library folder.
inline constexpr const char* kModuleFile = "quorvent-cups.so";
/// The name of the function that gives the module's table.
inline constexpr const char* kModuleEntry = "quorvent_cups_module";

struct ModuleTable {
  /// Both sides' version and size of a device report: a module of another build is refused.
  const char* version;
  std::size_t report_size;
  std::unique_ptr<PrinterDevice> (*open_job)(const std::string& queue,
                                             std::chrono::milliseconds limit, DeviceReport& report);
  void (*cancel_open_job)();
};

/// The entry point's type.
using ModuleEntry = const ModuleTable* (*)();

}  // namespace quorvent::cups
