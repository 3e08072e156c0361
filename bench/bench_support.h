#pragma once
// What the benchmarks that time whole programs share: their "--name value" options, finding the
// program beside the benchmark, the folder they work in, whole files, running a program as a
// whole process with its times and peak memory, and the median of the runs.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace quorvent::bench {

struct Timing {
  double wall = 0;    // seconds
  double cpu = 0;     // user and system seconds of the process
  long peak_rss = 0;  // kilobytes
};

/// The "--name value" pairs of the command line. A name not in `known`, or one without a value,
/// throws.
inline std::map<std::string, std::string> ReadOptions(
    int argc, char** argv, std::initializer_list<std::string_view> known) {
  std::map<std::string, std::string> options;
  for (int i = 1; i < argc; i += 2) {
    const std::string name = argv[i];
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      throw std::runtime_error("unknown option " + name);
    }
    if (i + 1 == argc) throw std::runtime_error(name + " wants a value");
    options[name] = argv[i + 1];
  }
  return options;
}

/// The text given for `name`, or `fallback`.
inline std::string TextOption(const std::map<std::string, std::string>& options,
                              const std::string& name, const std::string& fallback = "") {
  const auto given = options.find(name);
  return given == options.end() ? fallback : given->second;
}

/// The number given for `name`, or `fallback`.
inline long NumberOption(const std::map<std::string, std::string>& options, const std::string& name,
                         long fallback) {
  const auto given = options.find(name);
  return given == options.end() ? fallback : std::stol(given->second);
}

/// The whole of a file.
inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Makes `path` hold exactly `bytes`.
inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

/// The program `name` beside this benchmark, or in the folder above it.
inline std::filesystem::path ProgramBeside(const std::string& name) {
  const std::filesystem::path own_folder =
      std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const std::filesystem::path beside = own_folder / name;
  return std::filesystem::exists(beside) ? beside : own_folder.parent_path() / name;
}

/// A fresh folder under $TMPDIR (or /tmp), named after `prefix`.
inline std::filesystem::path ScratchFolder(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + ".XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  return pattern;
}

/// The folder a benchmark works in, as an absolute path: the one given, or a fresh one under
/// $TMPDIR named after `prefix`, which goes when the benchmark ends.
class WorkFolder {
 public:
  WorkFolder(const std::string& given, const std::string& prefix)
      : own_(given.empty()),
        path_(std::filesystem::absolute(own_ ? ScratchFolder(prefix)
                                             : std::filesystem::path(given))) {
    std::filesystem::create_directories(path_);
  }
  ~WorkFolder() {
    if (!own_) return;
    std::error_code ignored;
    std::filesystem::current_path(path_.parent_path(), ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  bool own_;
  std::filesystem::path path_;
};

/// The peak memory of process `pid` so far, in kilobytes, from /proc: its own, where a child's
/// ru_maxrss also counts the memory of the benchmark it was started from.
inline long PeakOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

/// Runs `argv` to its end with standard input from `input` and standard output appended to
/// `output`; standard error is thrown away. A start failure or an exit status other than 0 (or
/// 1 too, with `one_is_success`: a find that finds nothing) throws. With `watch_peak` the
/// program's peak memory is read from /proc as it runs (every millisecond, which its wall time
/// then includes).
inline Timing RunTimed(const std::vector<std::string>& argv,
                       const std::filesystem::path& input = "/dev/null",
                       const std::filesystem::path& output = "/dev/null",
                       bool one_is_success = false, bool watch_peak = false) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(failed));
  int status = 0;
  rusage usage{};
  long peak = 0;
  for (;;) {
    const pid_t ended = wait4(pid, &status, watch_peak ? WNOHANG : 0, &usage);
    if (ended == pid) break;
    if (ended != 0) throw std::runtime_error("wait4");
    peak = std::max(peak, PeakOf(pid));
    const timespec pause{0, 1'000'000};
    nanosleep(&pause, nullptr);
  }
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  const bool success = WIFEXITED(status) &&
                       (WEXITSTATUS(status) == 0 || (one_is_success && WEXITSTATUS(status) == 1));
  if (!success) {
    throw std::runtime_error(argv[0] + " failed with status " + std::to_string(status));
  }
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return {wall.count(), seconds(usage.ru_utime) + seconds(usage.ru_stime),
          watch_peak ? peak : usage.ru_maxrss};
}

/// A benchmark's main(): runs `run`, and turns what it throws into a message naming `name` and
/// status 1.
inline int RunBenchmark(const char* name, int (*run)(int, char**), int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", name, error.what());
    return 1;
  }
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace quorvent::bench
