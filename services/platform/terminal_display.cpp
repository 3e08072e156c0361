// The text screen on a terminal, drawn with ncursesw. Show() turns each row of the model into
// cchar_t cells and lets doupdate() send only what changed; the model itself never sees ncurses.

#include <curses.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "codes/cp437.h"
#include "codes/keys.h"
#include "codes/terminal_style.h"
#include "process/signals.h"
#include "services/platform/display.h"
#include "services/platform/keyboard.h"
#include "services/platform/terminal.h"
#include "services/platform/terminal_session.h"

namespace quorvent {
namespace {

// The cursor styles that DECSCUSR (terminfo's Ss) numbers.
constexpr int kBlinkingBlockStyle = 1;
constexpr int kBlinkingUnderlineStyle = 3;

// A terminal string capability without its padding ("$<5>"), or "" when the terminal has none.
std::string Capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return "";
  std::string text;
  for (const char* p = value; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      while (*p && *p != '>') ++p;
      if (!*p) break;
      continue;
    }
    text.push_back(*p);
  }
  return text;
}

// ncurses sends its output buffer whenever it fills, and sizes it from the screen's width at
// start: a full redraw of an 80-column screen in colour would take two writes. Opened as if the
// terminal were kRoomyColumns wide, it gets a buffer that holds any picture of the program (50
// rows of 80 at most) in one write; the real width is set at once. A LINES or COLUMNS of the
// user's own is left to ncurses as it is.
constexpr int kRoomyColumns = 1024;

SCREEN* NewScreen(const char* terminal_type, std::FILE* out, std::FILE* in, int fd) {
  winsize size{};
  const bool roomy = std::getenv("LINES") == nullptr && std::getenv("COLUMNS") == nullptr &&
                     ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
                     size.ws_col < kRoomyColumns;
  if (roomy) {
    setenv("LINES", std::to_string(size.ws_row).c_str(), 1);
    setenv("COLUMNS", std::to_string(kRoomyColumns).c_str(), 1);
  }
  SCREEN* screen = newterm(terminal_type, out, in);
  if (roomy) {
    unsetenv("LINES");
    unsetenv("COLUMNS");
    if (screen) {
      set_term(screen);
      resizeterm(size.ws_row, size.ws_col);
    }
  }
  return screen;
}

class TerminalDisplay : public Display {
 public:
  TerminalDisplay(SCREEN* screen, std::FILE* out, std::FILE* in, int fd)
      : screen_(screen), out_(out), in_(in), fd_(fd) {
    Configure();
  }
  ~TerminalDisplay() override { Restore(); }

  DisplayCapabilities Capabilities() const override { return capabilities_; }

  void Show(const ScreenView& view) override {
    if (!screen_) return;
    const bool resized = TakeResize();
    // A wait that follows another with nothing changed between them sends nothing at all.
    if (!resized && Unchanged(view)) return;
    cells_.assign(view.cells.begin(), view.cells.end());
    view_ = view;
    view_.cells = cells_;
    if (resized) ApplyResize();
    Draw();
  }

  void Bell() override {
    if (!screen_) return;
    set_term(screen_);
    beep();
  }

  void Suspend() override {
    if (!screen_ || suspended_) return;
    suspended_ = true;
    EnterInterpreterInput();
    set_term(screen_);
    SetCursor(1);
    doupdate();
  }

  void Resume() override {
    if (!screen_ || !suspended_) return;
    suspended_ = false;
    EnterRawMode();
    set_term(screen_);
    // The other program may have echoed keys onto the terminal: paint every cell again.
    clearok(curscr, TRUE);
    Draw();
  }

  void Restore() override {
    if (!screen_) return;
    set_term(screen_);
    // The terminal's own cursor style and the normal cursor, then keypad off, the shell's
    // screen; not when the terminal went back to the shell for a stop and is the shell's still.
    if (TerminalsTaken()) {
      SendToTerminal((reset_cursor_style_ + Capability("cnorm")).c_str());
      endwin();
    }
    RestoreTerminals();
    SetEmergencyText(-1, "");
    SetResumeText("");
    SetResizeListener(nullptr, nullptr);
    delscreen(screen_);
    screen_ = nullptr;
    std::fclose(out_);
    std::fclose(in_);
    if (active_ == this) active_ = nullptr;
  }

  static TerminalDisplay* active() { return active_; }

 private:
  void Configure() {
    active_ = this;
    set_term(screen_);
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    // Keys typed ahead must not cut a picture short: every Show draws all of it.
    typeahead(-1);
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    idlok(stdscr, FALSE);
    EnterRawMode();
    def_prog_mode();
    // Until the first return from endwin, ncurses sends its buffer after every cursor move (a
    // write per changed row); after it, once per update. Nothing is drawn yet, so the shell's
    // screen and back is all this costs.
    endwin();
    doupdate();
    set_cursor_style_ = Capability("Ss");
    reset_cursor_style_ = Capability("Se");
    SetCursor(0);

    ChooseColours();
    ChooseGlyphs();
    const bool colour = depth_ != ColourDepth::kMonochrome;
    capabilities_.colour_graphics = colour;
    capabilities_.rows_43 = colour && LINES >= 43;
    capabilities_.rows_50 = colour && LINES >= 50;
    capabilities_.start_rows = LINES;
    capabilities_.start_columns = 80;

    // Cancel any half-sent sequence first, then normal attributes, cursor and screen.
    SetEmergencyText(fd_, "\x18" + Capability("sgr0") + reset_cursor_style_ + Capability("cnorm") +
                              Capability("rmkx") + Capability("rmcup"));
    NoteResumeText();
    SetResizeListener([](void* self) { static_cast<TerminalDisplay*>(self)->ApplyResize(); }, this);
  }

  void ChooseColours() {
    if (!has_colors() || start_color() == ERR || COLORS < 8) return;
    if (COLORS >= 16 && COLOR_PAIRS > ColourCount(ColourDepth::kSixteen)) {
      depth_ = ColourDepth::kSixteen;
    } else if (COLOR_PAIRS >= ColourCount(ColourDepth::kEight)) {
      depth_ = ColourDepth::kEight;
    } else {
      return;
    }
    // With pairs to spare every combination gets its own and pair 0 keeps the terminal's
    // default colours for the part of a larger terminal outside the screen; otherwise light grey
    // on black takes pair 0, which is what ncurses makes of it without default colours.
    const int count = ColourCount(depth_);
    pair_offset_ = COLOR_PAIRS > count ? 1 : 0;
    if (pair_offset_ == 1) use_default_colors();
    for (int index = pair_offset_ == 0 ? 1 : 0; index < count; ++index) {
      const auto [foreground, background] = TerminalColours(index, depth_);
      init_pair(static_cast<short>(index + pair_offset_), static_cast<short>(foreground),
                static_cast<short>(background));
    }
  }

  // What each byte is drawn as: its Unicode glyph; in a locale that cannot encode it, the
  // nearest line-drawing character of the terminal, else "?".
  void ChooseGlyphs() {
    const bool utf8 = UseLocaleCharacterSet();
    for (int byte = 0; byte < 256; ++byte) {
      const auto code = static_cast<std::uint8_t>(byte);
      const auto glyph = static_cast<wchar_t>(Cp437ToUnicode(code));
      std::mbstate_t state{};
      char encoded[MB_LEN_MAX];
      if (utf8 || glyph < 0x7f) {
        glyphs_[code] = {glyph, A_NORMAL};
      } else if (const char letter = Cp437LineDrawing(code)) {
        glyphs_[code] = {static_cast<wchar_t>(letter), A_ALTCHARSET};
      } else if (std::wcrtomb(encoded, glyph, &state) != static_cast<std::size_t>(-1)) {
        glyphs_[code] = {glyph, A_NORMAL};
      } else {
        glyphs_[code] = {L'?', A_NORMAL};
      }
    }
  }

  void ApplyResize() {
    if (!screen_) return;
    set_term(screen_);
    winsize size{};
    if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      resizeterm(size.ws_row, size.ws_col);
    }
    clearok(curscr, TRUE);
    Draw();
  }

  // Whether `view` is the picture drawn last, cursor included.
  bool Unchanged(const ScreenView& view) const {
    return !cells_.empty() && view.width == view_.width && view.height == view_.height &&
           view.cursor_row == view_.cursor_row && view.cursor_column == view_.cursor_column &&
           view.cursor_visible == view_.cursor_visible && view.cursor_shape == view_.cursor_shape &&
           std::equal(view.cells.begin(), view.cells.end(), cells_.begin(), cells_.end());
  }

  // A string that ncurses does not know of, sent between two updates (ncurses has sent all of
  // the last one): putp would write it to standard output, not to this screen's terminal.
  void SendToTerminal(const char* text) {
    if (text == nullptr || *text == '\0') return;
    std::fputs(text, out_);
    std::fflush(out_);
  }

  // 0 hidden, 1 the underline, 2 the insert mode's block: sent in one write, not by curs_set,
  // which sends the visibility alone (and ncurses, never told, leaves the cursor to us).
  void SetCursor(int visibility) {
    if (visibility == cursor_visibility_) return;
    cursor_visibility_ = visibility;
    SendToTerminal(CursorText(visibility).c_str());
    NoteResumeText();
  }

  // The cursor's visibility and, where the terminal can set it, its style: the two shown shapes
  // are the PC's, not left to the terminal's own choice, which is often a block for both. A
  // terminal without a very visible cursor shows the normal one for insert mode.
  std::string CursorText(int visibility) const {
    if (visibility <= 0) return Capability("civis");
    std::string text = visibility == 2 ? Capability("cvvis") : "";
    if (text.empty()) text = Capability("cnorm");
    if (!set_cursor_style_.empty()) {
      text += tiparm(set_cursor_style_.c_str(),
                     visibility == 2 ? kBlinkingBlockStyle : kBlinkingUnderlineStyle);
    }
    return text;
  }

  // The screen, the keypad mode and the cursor as they are now, for a continue after a stop.
  void NoteResumeText() {
    SetResumeText(Capability("smcup") + Capability("smkx") + CursorText(cursor_visibility_));
  }

  // Nothing while the terminal is another's (the program continued in the background): the
  // continue in front paints every cell again.
  void Draw() {
    if (!screen_ || cells_.empty() || !TerminalsTaken()) return;
    set_term(screen_);
    if (COLS < view_.width || LINES < view_.height) {
      DrawTooSmallNote();
      return;
    }
    const int rows = std::min(view_.height, LINES);
    const int columns = std::min(view_.width, COLS);
    row_.resize(static_cast<std::size_t>(columns));
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        const Cell& cell = cells_[static_cast<std::size_t>(r * view_.width + c)];
        ToTerminalCell(cell, row_[static_cast<std::size_t>(c)]);
      }
      mvwadd_wchnstr(stdscr, r, 0, row_.data(), columns);
      if (columns < COLS) {
        wmove(stdscr, r, columns);
        wclrtoeol(stdscr);
      }
    }
    if (rows < LINES) {
      wmove(stdscr, rows, 0);
      wclrtobot(stdscr);
    }
    const int cursor_row = view_.cursor_row - 1;
    const int cursor_column = view_.cursor_column - 1;
    const bool cursor_on_terminal = cursor_row < rows && cursor_column < columns;
    if (cursor_on_terminal) wmove(stdscr, cursor_row, cursor_column);
    const bool shown = suspended_ || (view_.cursor_visible && cursor_on_terminal);
    SetCursor(!shown ? 0 : view_.cursor_shape == CursorShape::kHalfBlock ? 2 : 1);
    wnoutrefresh(stdscr);
    doupdate();
  }

  // A cut screen would hide the prompt and the panel: one centred line says what is missing
  // until a resize makes room.
  void DrawTooSmallNote() {
    const std::string note = "QUORVENT needs " + std::to_string(view_.width) + " x " +
                             std::to_string(view_.height) + "; this terminal is " +
                             std::to_string(COLS) + " x " + std::to_string(LINES);
    werase(stdscr);
    const int column = std::max(0, (COLS - static_cast<int>(note.size())) / 2);
    mvwaddnstr(stdscr, (LINES - 1) / 2, column, note.c_str(), COLS - column);
    SetCursor(suspended_ ? 1 : 0);
    wnoutrefresh(stdscr);
    doupdate();
  }

  void ToTerminalCell(const Cell& cell, cchar_t& out) const {
    const CellStyle style = StyleForAttribute(cell.attribute, depth_);
    const Glyph& glyph = glyphs_[cell.glyph];
    attr_t attributes = glyph.attributes;
    if (style.bold) attributes |= A_BOLD;
    if (style.blink) attributes |= A_BLINK;
    if (style.reverse) attributes |= A_REVERSE;
    const short pair = depth_ == ColourDepth::kMonochrome
                           ? 0
                           : static_cast<short>(style.colour_index + pair_offset_);
    const wchar_t text[2] = {glyph.character, L'\0'};
    setcchar(&out, text, attributes, pair, nullptr);
  }

  struct Glyph {
    wchar_t character;
    attr_t attributes;
  };

  static inline TerminalDisplay* active_ = nullptr;

  SCREEN* screen_;
  std::FILE* out_;
  std::FILE* in_;
  int fd_;
  DisplayCapabilities capabilities_;
  ColourDepth depth_ = ColourDepth::kMonochrome;
  int pair_offset_ = 1;
  int cursor_visibility_ = -1;
  std::string set_cursor_style_;    ///< terminfo's Ss (DECSCUSR), "" when it has none
  std::string reset_cursor_style_;  ///< terminfo's Se
  bool suspended_ = false;
  std::vector<Cell> cells_;  ///< the last picture shown, kept for redrawing after a resize
  ScreenView view_;
  std::vector<cchar_t> row_;
  std::array<Glyph, 256> glyphs_{};
};

}  // namespace

std::unique_ptr<Display> OpenTerminalDisplayOn(int fd, const char* terminal_type,
                                               std::string* why) {
  std::string reason;
  if (!why) why = &reason;
  if (terminal_type == nullptr || *terminal_type == '\0') {
    *why = "TERM is not set";
    return nullptr;
  }
  if (TerminalDisplay::active()) return nullptr;
  UseLocaleCharacterSet();
  if (!NoteTerminal(fd)) return nullptr;
  // Before newterm, so that ncurses leaves these signals to us.
  InstallTerminalSignals(false);
  std::FILE* out = fdopen(fcntl(fd, F_DUPFD_CLOEXEC, 3), "w");
  std::FILE* in = fdopen(fcntl(fd, F_DUPFD_CLOEXEC, 3), "r");
  SCREEN* screen = out && in ? NewScreen(terminal_type, out, in, fd) : nullptr;
  const std::string term = std::string("TERM=") + terminal_type;
  if (!screen) *why = term + " is unknown to terminfo";
  if (screen && Capability("cup").empty()) {
    *why = term + " cannot place the cursor";
    endwin();
    delscreen(screen);
    screen = nullptr;
  }
  if (!screen) {
    if (out) std::fclose(out);
    if (in) std::fclose(in);
    RestoreTerminals();
    return nullptr;
  }
  return std::make_unique<TerminalDisplay>(screen, out, in, fd);
}

std::unique_ptr<Display> OpenTerminalDisplay(std::string* why) {
  int fd = STDOUT_FILENO;
  if (!isatty(fd)) {
    // Standard output goes elsewhere; the screen is drawn on the controlling terminal. Its
    // descriptor lives as long as the process.
    static const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
      if (why) {
        *why =
            std::string("there is no terminal to draw on (/dev/tty: ") + std::strerror(errno) + ")";
      }
      return nullptr;
    }
    fd = tty;
  }
  // The terminal is the program's only while it is in front there. Started in the background
  // with its keys from elsewhere (timeout, a script's &), it never touches it; with its keys on
  // it, it waits for fg as full-screen programs do.
  if (process::InBackgroundOn(fd)) {
    if (!isatty(STDIN_FILENO)) {
      if (why) *why = "the program runs in the background of its terminal";
      return nullptr;
    }
    process::WaitForForeground(fd);
  }
  return OpenTerminalDisplayOn(fd, std::getenv("TERM"), why);
}

std::vector<std::pair<std::string, Key>> TerminalKeySequences() {
  std::vector<std::pair<std::string, Key>> sequences;
  if (!TerminalDisplay::active()) return sequences;
  const struct {
    const char* name;
    Key key;
  } kNames[] = {
      {"kcuu1", {KeyId::kUp}},           {"kcud1", {KeyId::kDown}},
      {"kcub1", {KeyId::kLeft}},         {"kcuf1", {KeyId::kRight}},
      {"khome", {KeyId::kHome}},         {"kend", {KeyId::kEnd}},
      {"kpp", {KeyId::kPageUp}},         {"knp", {KeyId::kPageDown}},
      {"kich1", {KeyId::kInsert}},       {"kdch1", {KeyId::kDelete}},
      {"kcbt", {KeyId::kShiftTab}},      {"kUP5", {KeyId::kCtrlUp}},
      {"kDN5", {KeyId::kCtrlDown}},      {"kLFT5", {KeyId::kCtrlLeft}},
      {"kRIT5", {KeyId::kCtrlRight}},    {"kHOM5", {KeyId::kCtrlHome}},
      {"kEND5", {KeyId::kCtrlEnd}},      {"kPRV5", {KeyId::kCtrlPageUp}},
      {"kNXT5", {KeyId::kCtrlPageDown}},
  };
  for (const auto& entry : kNames) {
    std::string bytes = Capability(entry.name);
    if (!bytes.empty()) sequences.emplace_back(std::move(bytes), entry.key);
  }
  for (int number = 1; number <= 12; ++number) {
    const std::string name = "kf" + std::to_string(number);
    std::string bytes = Capability(name.c_str());
    if (!bytes.empty()) {
      sequences.emplace_back(std::move(bytes),
                             Key{KeyId::kFunction, static_cast<std::uint8_t>(number), 0});
    }
  }
  return sequences;
}

}  // namespace quorvent
