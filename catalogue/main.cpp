// quorvent-catalogue: keeps every diskette of a collection in an SQLite catalogue, finds the
// diskette that holds a file, and tells which images are one diskette.
//
// The program runs find, show and note itself; every other command runs in its module (see
// commands_module.h), loaded only then.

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

// Loads the module of every command, beside the program or in the modules' folder, and runs the
// whole command line there.
int RunInModule(int argc, char** argv) {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return CannotLoad("cannot find the running program: " + error.message());
  const std::filesystem::path folder = program.parent_path();
  for (const std::filesystem::path& module :
       {folder / catalogue::kCommandsModuleFile,
        folder / QUORVENT_MODULE_FOLDER / catalogue::kCommandsModuleFile}) {
    if (!std::filesystem::exists(module, error)) continue;
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return CannotLoad(dlerror());
    const auto entry = reinterpret_cast<catalogue::CommandsModuleEntry>(
        dlsym(handle, catalogue::kCommandsModuleEntry));
    if (!entry) return CannotLoad(module.string() + " is not the module of this program");
    return entry(argc, argv);
  }
  return CannotLoad(std::string(catalogue::kCommandsModuleFile) + " is missing (looked in " +
                    folder.string() + " and " +
                    (folder / QUORVENT_MODULE_FOLDER).lexically_normal().string() + ")");
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe (find | head) is a failed write that ends the run quietly, not a death by
  // signal; a full disk is one the run reports.
  std::signal(SIGPIPE, SIG_IGN);
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]).rfind("--extract", 0) == 0) return RunInModule(argc, argv);
  }
  return catalogue::RunCommandLine(argc, argv, {kLightCommands, RunInModule, nullptr});
}
