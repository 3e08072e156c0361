// What it costs to show the text screen on a terminal: the real terminal display (ncursesw) on a
// pseudo-terminal whose output is read and counted as fast as it comes. Reports the time per
// Show(), the bytes sent and the writes that sent them (the goal: one per picture, none when
// nothing changed), for a screen that changed everywhere, one that changed in a single
// cell, one that did not change, and a listing that scrolled by one line. Prints figures; sets
// no limit.
//
//   draw_bench [terminal-type] [rows] [shows]   (defaults: xterm-256color 43 2000)

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "process/owned_fd.h"
#include "services/platform/display.h"
#include "services/platform/terminal.h"

namespace {

using quorvent::Cell;
using quorvent::ScreenView;

// Reads the master side so that the display never blocks on a full terminal.
class Drain {
 public:
  explicit Drain(int fd) : fd_(fd), thread_([this] { Run(); }) {}
  ~Drain() {
    stop_ = true;
    thread_.join();
  }
  long long bytes() const { return bytes_; }

 private:
  void Run() {
    char buffer[65536];
    while (!stop_) {
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, 5) <= 0) continue;
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      if (got > 0) bytes_ += got;
    }
  }

  int fd_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> bytes_{0};
  std::thread thread_;
};

// A screen full of listing-like text in white on blue, with the frame of the menu.
std::vector<Cell> Listing(int rows, int first_line) {
  std::vector<Cell> cells(static_cast<std::size_t>(80 * rows), Cell{' ', 0x1F});
  for (int r = 0; r < rows - 1; ++r) {
    char line[81];
    std::snprintf(line, sizeof line, "FILE%04d TXT     %5d   6-14-93   9:12a", first_line + r,
                  (first_line + r) * 37 % 99999);
    for (int c = 0; line[c] && c < 44; ++c)
      cells[static_cast<std::size_t>(r * 80 + c)].glyph = line[c];
    cells[static_cast<std::size_t>(r * 80 + 45)].glyph = 0xBA;
    cells[static_cast<std::size_t>(r * 80 + 77)].glyph = 0xBA;
  }
  return cells;
}

// The write system calls this process has made: the kernel's count in /proc/self/io. Only the
// display writes while a step runs (the drain reads), so the difference is its writes.
long long WritesSoFar() {
  std::FILE* io = std::fopen("/proc/self/io", "r");
  if (!io) return -1;
  char line[128];
  long long writes = -1;
  while (std::fgets(line, sizeof line, io)) {
    if (std::sscanf(line, "syscw: %lld", &writes) == 1) break;
  }
  std::fclose(io);
  return writes;
}

void Report(const char* what, int shows, const std::function<void(int)>& step, const Drain& drain) {
  const long long bytes_before = drain.bytes();
  const long long writes_before = WritesSoFar();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < shows; ++i) step(i);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const double writes = static_cast<double>(WritesSoFar() - writes_before) / shows;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the drain catch up
  const double micros = std::chrono::duration<double, std::micro>(elapsed).count() / shows;
  const double bytes = static_cast<double>(drain.bytes() - bytes_before) / shows;
  std::printf("%-32s %8.1f us %8.0f bytes %6.2f writes per show\n", what, micros, bytes, writes);
}

}  // namespace

int main(int argc, char** argv) {
  const char* type = argc > 1 ? argv[1] : "xterm-256color";
  const int rows = argc > 2 ? std::atoi(argv[2]) : 43;
  const int shows = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2000;
  std::setlocale(LC_CTYPE, "C.UTF-8");

  int master, slave;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = 80;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("openpty");
    return 1;
  }
  process::OwnedFd master_end(master), slave_end(slave);
  Drain drain(master);
  auto display = quorvent::OpenTerminalDisplayOn(slave, type);
  if (!display) {
    std::fprintf(stderr, "draw_bench: cannot use terminal type %s\n", type);
    return 1;
  }
  std::printf("terminal %s, 80 x %d, %d shows each\n", type, rows, shows);

  std::vector<Cell> a = Listing(rows, 0);
  std::vector<Cell> b = Listing(rows, 5000);
  for (Cell& cell : b) cell.attribute = 0x12;
  ScreenView view;
  view.width = 80;
  view.height = rows;
  auto show = [&](const std::vector<Cell>& cells) {
    view.cells = cells;
    display->Show(view);
  };

  Report(
      "every cell changed", shows, [&](int i) { show(i % 2 ? a : b); }, drain);
  Report(
      "one cell changed", shows,
      [&](int i) {
        a[static_cast<std::size_t>((rows / 2) * 80 + 10)].glyph = i % 2 ? 'X' : 'Y';
        show(a);
      },
      drain);
  Report(
      "nothing changed", shows, [&](int) { show(a); }, drain);
  Report(
      "a listing scrolled by one line", shows,
      [&](int i) {
        const std::vector<Cell> scrolled = Listing(rows, i);
        show(scrolled);
      },
      drain);

  display->Restore();
  // The terminal's end first: the drain then reads the end of its stream and stops.
  slave_end.Reset();
  master_end.Reset();
  return 0;
}
