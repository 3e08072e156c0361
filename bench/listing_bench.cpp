// How long key 1 takes with a drive of 5,000 entries, seen in a real terminal (tmux): from the
// key press until the listing and the redrawn panel are on the terminal, against cat showing the
// same lines in the same terminal. The interpreter either lists the folder itself or only copies
// a prepared listing, which leaves the program's own share. Also that share on the screen model
// alone, without a terminal. Prints figures; sets no limit.
//
// Usage: listing_bench [runs]   (needs tmux; quorvent and quorvent-command are found beside it)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "control/menu.h"
#include "directory/read_drive.h"
#include "services/errors.h"
#include "services/platform/display.h"
#include "services/platform/keyboard.h"
#include "services/screen.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kEntries = 5000;
constexpr int kRows = 43;
// The last line of the listing, DIR's summary.
constexpr char kLastEntry[] = "5000 File(s)";
constexpr char kPrompt[] = "or ESC key to end program:";

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Output(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::string text;
  char block[4096];
  for (std::size_t n; (n = fread(block, 1, sizeof block, pipe)) > 0;) text.append(block, n);
  pclose(pipe);
  return text;
}

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// A private tmux server; every window is an 80-column terminal of kRows rows.
class Terminal {
 public:
  Terminal() : socket_("quorvent-bench-" + std::to_string(getpid())) {
    Run(Tmux("-f /dev/null new-session -d -s bench -x 80 -y " + std::to_string(kRows) +
             " 'sleep 100000'"));
  }
  ~Terminal() {
    if (std::system((Tmux("kill-server") + " 2>/dev/null").c_str()) != 0) return;
    const char* folder = std::getenv("TMUX_TMPDIR");
    std::error_code ignored;
    fs::remove(fs::path(folder ? folder : "/tmp") / ("tmux-" + std::to_string(getuid())) / socket_,
               ignored);
  }

  void Open(const std::string& window, const std::string& command) {
    Run(Tmux("new-window -d -t bench -n " + window + " " + Quote(command)));
  }
  void Keys(const std::string& window, const std::string& keys) {
    Run(Tmux("send-keys -t bench:" + window + " " + keys));
  }
  std::string Picture(const std::string& window) {
    const auto start = Clock::now();
    std::string picture = Output(Tmux("capture-pane -p -t bench:" + window));
    polling_ += Clock::now() - start;
    ++polls_;
    return picture;
  }
  /// The time one look at the terminal takes: the resolution of every figure taken here.
  double PollMilliseconds() const {
    return std::chrono::duration<double, std::milli>(polling_).count() / std::max(polls_, 1);
  }
  /// Polls the window until `shown` holds for its picture; gives up after a minute.
  void WaitFor(const std::string& window, const std::function<bool(const std::string&)>& shown) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    for (std::string picture; !shown(picture = Picture(window));) {
      if (Clock::now() > deadline) {
        throw std::runtime_error("window " + window + " stuck at:\n" + picture);
      }
    }
  }

 private:
  std::string Tmux(const std::string& arguments) const {
    return "tmux -L " + socket_ + " " + arguments;
  }
  std::string socket_;
  Clock::duration polling_{};
  int polls_ = 0;
};

bool Has(const std::string& picture, const char* text) {
  return picture.find(text) != std::string::npos;
}

// The listing is on the terminal with the panel redrawn around it.
bool ListingShown(const std::string& picture) {
  return Has(picture, kLastEntry) && Has(picture, kPrompt) && Has(picture, "╚");
}

double Milliseconds(Clock::duration elapsed) {
  return std::chrono::duration<double, std::milli>(elapsed).count();
}

void Report(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::printf("%-58s median %8.1f ms   min %8.1f ms   max %8.1f ms\n", what,
              times[times.size() / 2], times.front(), times.back());
}

// Key 1 pressed in the program's window, `runs` times, key 4 clearing the screen between.
std::vector<double> TimeKeyOne(Terminal& terminal, const std::string& window, int runs) {
  terminal.WaitFor(window, [](const std::string& p) { return Has(p, kPrompt); });
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    terminal.Keys(window, "4");
    terminal.WaitFor(window, [](const std::string& p) { return !Has(p, kLastEntry); });
    const auto start = Clock::now();
    terminal.Keys(window, "1");
    terminal.WaitFor(window, ListingShown);
    times.push_back(Milliseconds(Clock::now() - start));
  }
  return times;
}

// cat of `lines` in a window like the program's, started by a key press, `runs` times.
std::vector<double> TimeCat(Terminal& terminal, const fs::path& lines, int runs) {
  terminal.Open("cat",
                "while read -r go; do cat " + Quote(lines.string()) + "; echo \"END-$go.\"; done");
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const std::string token = "r" + std::to_string(run);
    const std::string marker = "END-" + token + ".";
    const auto start = Clock::now();
    terminal.Keys("cat", token + " Enter");
    terminal.WaitFor("cat", [&](const std::string& p) {
      return p.find(marker) != std::string::npos && Has(p, kLastEntry);
    });
    times.push_back(Milliseconds(Clock::now() - start));
  }
  return times;
}

class NoKeys : public quorvent::Keyboard {
 public:
  quorvent::Key NextKey() override { return {quorvent::KeyId::kEndOfInput}; }
  void DiscardTypeAhead() override {}
};

// ReadDriveA on the screen model with no terminal behind it, with the COMSPEC and current folder
// that the caller set.
std::vector<double> TimeModelOnly(int runs) {
  using namespace quorvent;
  const std::unique_ptr<Display> display = MakeHeadlessDisplay();
  NoKeys keys;
  AttachConsole(*display, keys);
  Init();
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    MoveCursor(3, 1, 0);
    const auto start = Clock::now();
    ReadDriveA();
    times.push_back(Milliseconds(Clock::now() - start));
  }
  return times;
}

// An interpreter script in `work` that ignores its command line and runs `body`.
fs::path Interpreter(const fs::path& work, const std::string& name, const std::string& body) {
  const fs::path path = work / name;
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // The programs are built side by side with this one (or one folder up, in a bench/ folder).
  fs::path build = fs::canonical("/proc/self/exe").parent_path();
  if (!fs::exists(build / "quorvent")) build = build.parent_path();
  const fs::path command = build / "quorvent-command";
  const fs::path program = build / "quorvent";

  char pattern[] = "/tmp/quorvent-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path work = pattern;
  int status = 0;
  try {
    fs::create_directories(work / "drive");
    for (int i = 0; i < kEntries; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%04d.TXT", i % 10000);
      std::ofstream(work / "drive" / name) << "x";
    }
    for (const char* folder : {"dir", "copy"}) fs::create_directories(work / folder);
    const std::string drive = "QUORVENT_DRIVE_A=" + Quote((work / "drive").string());
    setenv("LC_ALL", "C.UTF-8", 1);

    // The listing of the folder as DIR writes it. SORT takes at most 64 KB, so a listing this
    // long goes to TEMP unsorted; it is the same number of lines either way.
    const fs::path lines = work / "LISTING";
    Run("cd " + Quote(work.string()) + " && " + drive + " " + Quote(command.string()) +
        " '/C DIR A:\\*.* >LISTING'");
    const fs::path dir =
        Interpreter(work, "dir.sh", "exec " + Quote(command.string()) + " '/C DIR A:\\*.* >TEMP'");
    const fs::path copy =
        Interpreter(work, "copy.sh", "exec cp " + Quote(lines.string()) + " TEMP");

    Terminal terminal;
    const auto open_program = [&](const std::string& window, const fs::path& interpreter) {
      terminal.Open(window, "cd " + Quote((work / window).string()) + " && env " + drive +
                                " QUORVENT_LPT1=" + Quote((work / "lpt1.prn").string()) +
                                " COMSPEC=" + Quote(interpreter.string()) + " " +
                                Quote(program.string()) + "; sleep 100000");
    };
    open_program("dir", dir);
    const std::vector<double> with_dir = TimeKeyOne(terminal, "dir", runs);
    open_program("copy", copy);
    const std::vector<double> with_copy = TimeKeyOne(terminal, "copy", runs);
    const std::vector<double> cat = TimeCat(terminal, lines, runs);

    fs::current_path(work / "copy");
    setenv("COMSPEC", copy.c_str(), 1);
    const std::vector<double> model = TimeModelOnly(runs);

    std::printf("%d entries, %zu lines of listing (%zu bytes), 80 x %d tmux terminal, %d runs\n",
                kEntries, static_cast<std::size_t>(kEntries + 5),
                static_cast<std::size_t>(fs::file_size(lines)), kRows, runs);
    Report("key 1 until listing and panel shown, interpreter runs DIR", with_dir);
    Report("key 1 until listing and panel shown, interpreter copies", with_copy);
    Report("cat of the same lines in the same terminal", cat);
    Report("ReadDriveA on the screen model, no terminal (copies)", model);
    std::printf("(a look at the terminal takes %.1f ms: the resolution of the terminal figures)\n",
                terminal.PollMilliseconds());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "listing_bench: %s\n", error.what());
    status = 1;
  } catch (const quorvent::RaisedError& error) {
    std::fprintf(stderr, "listing_bench: error %d\n", error.number);
    status = 1;
  }
  fs::current_path("/");
  fs::remove_all(work);
  return status;
}
