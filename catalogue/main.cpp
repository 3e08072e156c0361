// quorvent-catalogue: keeps every diskette of a collection in an SQLite catalogue, finds the
// diskette that holds a file, and tells which images are one diskette.
//
// The program runs find, show and note itself; a scan runs in the scan's module and every other
// command in the module of every command (see commands_module.h), loaded only then.

#include <dlfcn.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

#include "catalogue/command_line.h"
#include "catalogue/command_usage.h"
#include "catalogue/commands.h"
#include "catalogue/commands_module.h"
#include "catalogue/find_command.h"
#include "services/outside_text.h"

namespace {

// The commands that need only the catalogue (find --extract reads images: it is the module's).
const catalogue::CommandInfo kLightCommands[] = {
    {"find", catalogue::UsageOf("find"),
     [](catalogue::CommandContext& context) { return catalogue::RunFind(context, nullptr); }},
    {"show", catalogue::UsageOf("show"), catalogue::RunShowCommand},
    {"note", catalogue::UsageOf("note"), catalogue::RunNoteCommand},
    {nullptr, nullptr, nullptr},
};

int CannotLoad(const std::string& why) {
  std::fprintf(stderr, "quorvent-catalogue: cannot load the commands: %s\n",
               quorvent::TerminalLines(why).c_str());
  return 1;
}

// Loads the module `file`, beside the program or in the modules' folder, and runs the whole command
// line through its entry point `entry_name`.
int RunInModule(const char* file, const char* entry_name, int argc, char** argv) {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return CannotLoad("cannot find the running program: " + error.message());
  const std::filesystem::path folder = program.parent_path();
  for (const std::filesystem::path& module :
       {folder / file, folder / QUORVENT_MODULE_FOLDER / file}) {
    if (!std::filesystem::exists(module, error)) continue;
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return CannotLoad(dlerror());
    const auto entry = reinterpret_cast<catalogue::CommandsModuleEntry>(dlsym(handle, entry_name));
    if (!entry) return CannotLoad(module.string() + " is not the module of this program");
    return entry(argc, argv);
  }
  return CannotLoad(std::string(file) + " is missing (looked in " + folder.string() + " and " +
                    (folder / QUORVENT_MODULE_FOLDER).lexically_normal().string() + ")");
}

// A command the program does not run itself: a scan in the scan's module (it loads a third of
// the libraries), any other in the module of every command.
int RunElsewhere(const std::string& command, int argc, char** argv) {
  if (command == "scan") {
    return RunInModule(catalogue::kScanModuleFile, catalogue::kScanModuleEntry, argc, argv);
  }
  return RunInModule(catalogue::kCommandsModuleFile, catalogue::kCommandsModuleEntry, argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe (find | head) is a failed write that ends the run quietly, not a death by
  // signal; a full disk is one the run reports.
  std::signal(SIGPIPE, SIG_IGN);
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]).rfind("--extract", 0) == 0) return RunElsewhere("find", argc, argv);
  }
  return catalogue::RunCommandLine(argc, argv, {kLightCommands, RunElsewhere, nullptr});
}
