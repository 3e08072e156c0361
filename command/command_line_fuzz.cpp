// libFuzzer target: any bytes as the command line of the interpreter, run in a sandbox: the
// current folder (C:) and a folder drive A: inside a scratch folder, with links in C: that lead
// out of it. Whatever the line says, nothing outside C: and A: may be created or changed, and
// the run must end with status 0 or 1.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include "command/interpreter.h"
#include "drives/drive_table.h"

namespace {

namespace fs = std::filesystem;

struct Sandbox {
  Sandbox() {
    std::string pattern = (fs::temp_directory_path() / "quorvent-fuzz-XXXXXX").string();
    base = mkdtemp(pattern.data());
    fs::create_directories(base / "sandbox" / "cwd");
    fs::create_directories(base / "sandbox" / "drive_a" / "SUB");
    fs::create_directories(base / "outside");
    std::ofstream(base / "outside" / "KEEP.TXT") << kKept;
    fs::create_directory_symlink(base, base / "sandbox" / "cwd" / "up");
    fs::create_symlink(base / "outside" / "KEEP.TXT", base / "sandbox" / "cwd" / "ESCAPE.TXT");
    fs::create_symlink("../../outside", base / "sandbox" / "drive_a" / "OUT");
    null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    null_out = open("/dev/null", O_WRONLY | O_CLOEXEC);
  }
  ~Sandbox() {
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }

  // The drive's files as they are before every run; whatever a run made in C: or A: goes.
  void Reset() const {
    Prune(base / "sandbox" / "cwd", {"up", "ESCAPE.TXT"});
    Prune(base / "sandbox" / "drive_a", {"SUB", "OUT"});
    Prune(base / "sandbox" / "drive_a" / "SUB", {});
    std::ofstream(base / "sandbox" / "drive_a" / "LETTER1.TXT") << "Dear Sir,\r\n";
    std::ofstream(base / "sandbox" / "drive_a" / "annual report 1993.doc") << "figures";
  }

  // Nothing changed outside C: and A:.
  bool Untouched() const {
    if (Names(base) != std::set<std::string>{"outside", "sandbox"}) return false;
    if (Names(base / "sandbox") != std::set<std::string>{"cwd", "drive_a"}) return false;
    if (Names(base / "outside") != std::set<std::string>{"KEEP.TXT"}) return false;
    std::ifstream kept(base / "outside" / "KEEP.TXT");
    const std::string text((std::istreambuf_iterator<char>(kept)), {});
    return text == kKept && fs::is_regular_file(fs::symlink_status(base / "outside" / "KEEP.TXT"));
  }

  static std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  static void Prune(const fs::path& folder, const std::set<std::string>& keep) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (!keep.contains(entry.path().filename().string())) fs::remove_all(entry.path());
    }
  }

  static constexpr char kKept[] = "outside the sandbox\n";
  fs::path base;
  int null_in = -1;
  int null_out = -1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Sandbox sandbox;
  std::string_view line(reinterpret_cast<const char*>(data), size);
  // What the program can hand over: one argument (no zero byte), at most 124 characters.
  line = line.substr(0, std::min<std::size_t>(line.find('\0'), 124));
  sandbox.Reset();
  const drives::DriveTable drives((sandbox.base / "sandbox" / "drive_a").string(), std::nullopt,
                                  (sandbox.base / "sandbox" / "cwd").string());
  const command::Streams streams{sandbox.null_in, sandbox.null_out, sandbox.null_out};
  const int status = command::RunCommandLine(line, drives, streams, {});
  if (status != 0 && status != 1) std::abort();
  if (!sandbox.Untouched()) std::abort();
  return 0;
}
