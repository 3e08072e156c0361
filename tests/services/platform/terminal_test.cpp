// The terminal display and keyboard on a pseudo-terminal: modes taken and given back, what is
// sent for a picture, capabilities, and keys read raw.

#include "services/platform/signal_plan.h"
#include "services/platform/terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "process/owned_fd.h"

// ncurses drops one record of its start-up state when a second screen is made after the first
// is deleted, as these tests do; the program makes one screen and keeps it.
extern "C" const char* __lsan_default_suppressions() { return "leak:new_prescr\n"; }

namespace quorvent {
namespace {

// Compares field by field, since a memcmp of the whole struct would also compare padding bytes.
// Line speeds are not compared.
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A pseudo-terminal of the given size whose output is collected as it comes.
class PseudoTerminal {
 public:
  explicit PseudoTerminal(int rows, int columns = 80) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // The size is given when the pair is made, so a display opened on the slave finds it at its
    // first look.
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("pty");
    // master_ and slave_ stay as plain numbers for the calls below; the owners only see to closing
    // them.
    master_end_.Reset(master_);
    slave_end_.Reset(slave_);
    reader_ = std::thread([this] { Collect(); });
  }
  ~PseudoTerminal() {
    stop_ = true;
    // The reader must have ended before the descriptors close, because Collect polls and reads the
    // master. It notices stop_ after at most one 10 ms poll.
    reader_.join();
    slave_end_.Reset();
    master_end_.Reset();
  }

  int slave() const { return slave_; }
  termios Modes() const {
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes;
  }
  /// A new window size, as a terminal emulator sets it, with the signal the program would get.
  void Resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master_, TIOCSWINSZ, &size);
    // The kernel sends SIGWINCH only to the foreground group of a controlling terminal, which this
    // pair is not for the test process, so the signal is raised by hand.
    raise(SIGWINCH);
  }
  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  /// Waits (boundedly) until `needle` has been sent after `from`; gives where it ends.
  std::size_t WaitForOutput(std::string_view needle, std::size_t from = 0) {
    // Tries for about 2 seconds, 400 times 5 ms. Passing the returned end as the next `from`
    // proves that one output came after another. The lock is dropped before each sleep so that
    // Collect can append.
    for (int i = 0; i < 400; ++i) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::size_t at = output_.find(needle, from);
        if (at != std::string::npos) return at + needle.size();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "never sent: " << testing::PrintToString(std::string(needle));
    return std::string::npos;
  }
  std::size_t OutputSize() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_.size();
  }

 private:
  // Draining the master all the time keeps the terminal's buffer from filling, which would block
  // the display in its writes. The short poll timeout lets the loop see stop_, and the lock is
  // taken only for the append, not while waiting.
  void Collect() {
    while (!stop_) {
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, 10) <= 0) continue;
      char buffer[4096];
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      output_.append(buffer, static_cast<std::size_t>(got));
    }
  }

  int master_ = -1;
  int slave_ = -1;
  process::OwnedFd master_end_, slave_end_;  // the two ends, closed with the terminal
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string output_;
  std::thread reader_;
};

class TerminalTest : public testing::Test {
 protected:
  // The glyphs are checked as UTF-8, whatever the environment of the test run says.
  static void SetUpTestSuite() { std::setlocale(LC_CTYPE, "C.UTF-8"); }

  // An 80 x 25 picture: blank in 0x07 except a white-on-blue corner glyph at the top left.
  ScreenView Picture(std::uint8_t corner) {
    cells_.assign(80 * 25, Cell{});
    // In the attribute 0x1F the high digit 1 is the blue background and the low digit F is bright
    // white. The corner is a code page 437 byte: 0xC9 comes out as the double top left corner,
    // 0xBB as the top right one.
    cells_[0] = Cell{corner, 0x1F};
    ScreenView view;
    view.cells = cells_;
    return view;
  }

  std::vector<Cell> cells_;
};

// Follows one display through its whole life: taken, drawn on, suspended, drawn on again, resumed
// and restored. The modes are compared at each stage, and `at` moves forward through the output so
// that each picture must be sent after the one before.
TEST_F(TerminalTest, DisplayTakesTheTerminalAndGivesItBackExactlyAsFound) {
  PseudoTerminal terminal(25);
  const termios found = terminal.Modes();
  auto display = OpenTerminalDisplayOn(terminal.slave(), "xterm-256color");
  ASSERT_NE(display, nullptr);
  const std::size_t entered = terminal.WaitForOutput("\033[?1049h");

  termios raw = terminal.Modes();
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);

  display->Show(Picture(0xC9));
  std::size_t at = terminal.WaitForOutput("\xe2\x95\x94", entered);  // the double corner
  at = terminal.WaitForOutput("", at);

  display->Suspend();
  const termios suspended = terminal.Modes();
  // Of the three flags only ISIG comes back while suspended. ICANON and ECHO stay off, so typed
  // keys are neither gathered into lines nor shown.
  EXPECT_EQ(suspended.c_lflag & (ICANON | ECHO | ISIG), static_cast<tcflag_t>(ISIG))
      << "keys typed ahead stay queued, unechoed and unedited; Ctrl-C reaches the interpreter";
  EXPECT_EQ(suspended.c_cc[VSUSP], _POSIX_VDISABLE) << "Ctrl-Z cannot stop the interpreter";
  EXPECT_EQ(suspended.c_cc[VQUIT], _POSIX_VDISABLE) << "Ctrl-\\ is a key typed ahead";
  EXPECT_EQ(suspended.c_cc[VINTR], found.c_cc[VINTR]);
  EXPECT_EQ(suspended.c_iflag, raw.c_iflag) << "Enter typed ahead stays a CR";
  EXPECT_EQ(suspended.c_oflag, raw.c_oflag) << "output stays as drawing needs it";
  display->Show(Picture(0xBB));
  at = terminal.WaitForOutput("\xe2\x95\x97", at);  // drawn while another program reads keys

  display->Resume();
  EXPECT_TRUE(SameModes(terminal.Modes(), raw));

  display->Restore();
  terminal.WaitForOutput("\033[?1049l", at);
  EXPECT_TRUE(SameModes(terminal.Modes(), found));
  const std::size_t sent = terminal.OutputSize();
  // A second Restore and a Show after it must send nothing, so the output size noted before them
  // has to stand.
  display->Restore();
  display->Show(Picture(0xC9));
  EXPECT_EQ(terminal.OutputSize(), sent) << "nothing is drawn once the terminal is given back";
}

TEST_F(TerminalTest, ShowsColoursAndTheCursorShape) {
  PseudoTerminal terminal(25);
  auto display = OpenTerminalDisplayOn(terminal.slave(), "xterm-256color");
  ASSERT_NE(display, nullptr);
  ScreenView view = Picture('A');
  view.cursor_visible = true;
  view.cursor_shape = CursorShape::kHalfBlock;
  const std::size_t start = terminal.WaitForOutput("\033[?1049h");
  display->Show(view);
  // Both colour waits and the cursor wait search from `start` and not from each other, since the
  // order in which they are sent is not part of the rule.
  terminal.WaitForOutput("\033[97m", start);                             // bright white
  terminal.WaitForOutput("\033[44m", start);                             // on blue
  const std::size_t at = terminal.WaitForOutput("\033[?12;25h", start);  // a very visible cursor
  view.cursor_visible = false;
  display->Show(view);
  // Searched from `at`, so that a cursor hidden while the display was starting cannot pass for
  // this one.
  terminal.WaitForOutput("\033[?25l", at);
}

TEST_F(TerminalTest, CapabilitiesComeFromTheTerminal) {
  // The taller modes need both colour and height: 43 rows give only rows_43, 25 rows give neither,
  // and a vt100 with 50 rows gets none of the three. The start size is reported as it is in every
  // case.
  const struct {
    int rows;
    const char* type;
    bool colour, rows_43, rows_50;
  } cases[] = {
      {50, "xterm-256color", true, true, true},   {43, "xterm-256color", true, true, false},
      {25, "xterm-256color", true, false, false}, {50, "linux", true, true, true},
      {50, "vt100", false, false, false},
  };
  for (const auto& c : cases) {
    PseudoTerminal terminal(c.rows);
    auto display = OpenTerminalDisplayOn(terminal.slave(), c.type);
    ASSERT_NE(display, nullptr) << c.type;
    const DisplayCapabilities capabilities = display->Capabilities();
    EXPECT_EQ(capabilities.colour_graphics, c.colour) << c.type << " " << c.rows;
    EXPECT_EQ(capabilities.rows_43, c.rows_43) << c.type << " " << c.rows;
    EXPECT_EQ(capabilities.rows_50, c.rows_50) << c.type << " " << c.rows;
    EXPECT_EQ(capabilities.start_rows, c.rows);
    EXPECT_EQ(capabilities.start_columns, 80);
  }
}

TEST_F(TerminalTest, ATerminalThatCannotShowTheScreenIsNoDisplayAndSaysWhy) {
  const struct {
    const char* type;
    const char* why;
  } cases[] = {
      {nullptr, "TERM is not set"},
      {"", "TERM is not set"},
      {"dumb", "TERM=dumb cannot place the cursor"},
      {"no-such-terminal-type", "TERM=no-such-terminal-type is unknown to terminfo"},
  };
  for (const auto& c : cases) {
    PseudoTerminal terminal(25);
    const termios found = terminal.Modes();
    std::string why;
    EXPECT_EQ(OpenTerminalDisplayOn(terminal.slave(), c.type, &why), nullptr) << c.why;
    EXPECT_EQ(why, c.why);
    // A refused terminal must have the modes it had before, whether it was refused for its name or
    // for what it lacks.
    EXPECT_TRUE(SameModes(terminal.Modes(), found)) << c.why << ": the terminal is left alone";
  }
}

TEST_F(TerminalTest, ATerminalSmallerThanTheScreenShowsOneLineUntilItIsLargeEnough) {
  // The arguments are rows, then columns, while the message names columns first: 20 and 60 here
  // become "60 x 20" there.
  PseudoTerminal terminal(20, 60);
  auto display = OpenTerminalDisplayOn(terminal.slave(), "xterm-256color");
  ASSERT_NE(display, nullptr);
  const std::size_t start = terminal.WaitForOutput("\033[?1049h");
  display->Show(Picture(0xC9));
  const std::size_t at =
      terminal.WaitForOutput("QUORVENT needs 80 x 25; this terminal is 60 x 20", start);
  terminal.Resize(25, 80);
  // The same picture is shown again; after the resize it has to be drawn in place of the message.
  display->Show(Picture(0xC9));
  terminal.WaitForOutput("\xe2\x95\x94", at);  // the screen itself, its corner glyph
}

TEST_F(TerminalTest, KeyboardReadsRawKeysAndBreak) {
  // SIGINT reaches the keyboard as the program's signal plan passes it on.
  StartSignalPlan();
  PseudoTerminal terminal(25);
  const termios found = terminal.Modes();
  {
    auto keyboard = MakeTerminalKeyboard(terminal.slave());
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(terminal.Modes().c_lflag & (ICANON | ECHO | ISIG), 0u);

    // Four keys arrive in one write. The lone ESC comes last because bytes following it at once
    // could be read as an escape sequence, as in the Ctrl-Left before it.
    terminal.Type("\003\033[1;5Dq\033");
    EXPECT_EQ(keyboard->NextKey(), (Key{KeyId::kChar, 3})) << "Ctrl-C is a byte, not a signal";
    EXPECT_EQ(keyboard->NextKey(), (Key{KeyId::kCtrlLeft}));
    EXPECT_EQ(keyboard->NextKey(), (Key{KeyId::kChar, 'q'}));
    EXPECT_EQ(keyboard->NextKey(), (Key{KeyId::kChar, 27})) << "a lone ESC after its delay";

    kill(getpid(), SIGINT);
    EXPECT_EQ(keyboard->NextKey(), (Key{KeyId::kBreak}));

    terminal.Type("abc");
    // Waits, for about 2 seconds at most, until all three bytes are queued on the slave. A byte
    // arriving after the discard would survive it, and NextKey would give that one and not 'd'.
    for (int i = 0, waiting = 0; i < 400 && waiting < 3; ++i) {
      ioctl(terminal.slave(), FIONREAD, &waiting);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    keyboard->DiscardTypeAhead();
    terminal.Type("d");
    EXPECT_EQ(keyboard->NextKey(), (Key{KeyId::kChar, 'd'}));
  }
  // The keyboard ended with the block above, and ending it must have given the modes back.
  EXPECT_TRUE(SameModes(terminal.Modes(), found));
}

TEST_F(TerminalTest, KeyboardNeedsATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const process::OwnedFd reader(fds[0]), writer(fds[1]);
  // A pipe has no terminal modes to take, so no keyboard is made.
  EXPECT_EQ(MakeTerminalKeyboard(fds[0]), nullptr);
}

}  // namespace
}  // namespace quorvent
