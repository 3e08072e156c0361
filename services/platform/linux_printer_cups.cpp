// Loads the CUPS module (and with it libcups) at the first cups: job. It is looked for beside
// the running program (a build tree) and then in the program's own library folder (an install),
// never on a path that the environment chooses.

#include "services/platform/linux_printer_cups.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <string>
#include <system_error>

#include "codes/error_numbers.h"
#include "services/platform/cups/cups_module.h"
#include "services/platform/printer_device.h"

namespace quorvent::linux_printer {
namespace {

// The loaded module's table, published once it is complete, for the signal thread too.
std::atomic<const cups::ModuleTable*> loaded_module{nullptr};

// The module's table, loading it first; nullptr with `why` filled when it cannot be used.
const cups::ModuleTable* LoadModule(std::string& why) {
  static std::mutex loading;
  const std::lock_guard<std::mutex> lock(loading);
  if (const cups::ModuleTable* table = loaded_module.load()) return table;
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    why = "cannot find the running program: " + error.message();
    return nullptr;
  }
  const std::filesystem::path folder = program.parent_path();
  why.clear();
  for (const std::filesystem::path& module :
       {folder / cups::kModuleFile, folder / QUORVENT_MODULE_FOLDER / cups::kModuleFile}) {
    if (!std::filesystem::exists(module, error)) continue;
    // Never unloaded: the devices it makes live in its code.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      why = dlerror();
      // The package only suggests the CUPS library, for the runs that print through CUPS.
      if (why.find("libcups") != std::string::npos) {
        why += " (Debian's libcups2 package brings it: apt-get install libcups2)";
      }
      return nullptr;
    }
    const auto entry = reinterpret_cast<cups::ModuleEntry>(dlsym(handle, cups::kModuleEntry));
    const cups::ModuleTable* table = entry ? entry() : nullptr;
    if (!table || std::strcmp(table->version, QUORVENT_VERSION) != 0 ||
        table->report_size != sizeof(DeviceReport)) {
      why = module.string() + " is not the module of this program's build";
      return nullptr;
    }
    loaded_module.store(table);
    return table;
  }
  why = std::string(cups::kModuleFile) + " is missing (looked in " + folder.string() + " and " +
        (folder / QUORVENT_MODULE_FOLDER).lexically_normal().string() + ")";
  return nullptr;
}

}  // namespace

std::unique_ptr<PrinterDevice> OpenCupsJob(const std::string& queue,
                                           std::chrono::milliseconds limit, DeviceReport& report) {
  std::string why;
  const cups::ModuleTable* module = LoadModule(why);
  if (!module) {
    report = {.at_open = true,
              .error_number = kDeviceUnavailable,
              .detail = "cannot print to CUPS: " + why};
    return nullptr;
  }
  return module->open_job(queue, limit, report);
}

void CancelOpenCupsJob() {
  if (const cups::ModuleTable* module = loaded_module.load()) module->cancel_open_job();
}

}  // namespace quorvent::linux_printer
