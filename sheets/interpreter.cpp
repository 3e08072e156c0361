/*
 * Simulates the print head. Feed sorts the bytes into ESC codes, control bytes, characters and
 * data to skip, and the handlers move one shared PrintState down the paper. Characters that strike
 * dots leave a PlacedGlyph; resets, label codes and form feeds lead to a RunStart that points into
 * the glyph list. A half-read code and the count still to skip are members, so they survive from
 * one call to the next.
 */
#include "sheets/interpreter.h"

#include <algorithm>
#include <optional>

#include "sheets/esc_codes.h"

namespace quorvent::sheets {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
// The line spacing, in 1/216 inch, that a label's first code selects for its frame block.
constexpr std::uint8_t kLabelFrameSpacing = 14;
constexpr int kTabColumns = 8;

}  // namespace

int CharacterAdvance(const PrintState& state) {
  return state.condensed && !state.emphasized ? kCondensedAdvance : kNormalAdvance;
}

EscpInterpreter::EscpInterpreter(PaperGeometry paper) : paper_(paper) {
  // One normal character has to fit a line, or a wrap would not make room for it; a page length of
  // at least 1 keeps the form feed from dividing by zero.
  paper_.line_width = std::max<std::int64_t>(paper_.line_width, kNormalAdvance);
  paper_.page_length = std::max<std::int64_t>(paper_.page_length, 1);
  paper_.top_of_form = std::clamp<std::int64_t>(paper_.top_of_form, 0, paper_.page_length - 1);
  state_.y = paper_.top_of_form;
}

void EscpInterpreter::Feed(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (skip_ > 0) {
      const std::size_t n =
          static_cast<std::size_t>(std::min<std::uint64_t>(skip_, bytes.size() - i));
      skip_ -= n;
      i += n;
      continue;
    }
    const std::uint8_t byte = bytes[i++];
    if (in_escape_) {
      pending_.push_back(byte);
      // Measured again after each byte until the header is whole. ESC K 3 0 then sets skip_ to 3;
      // if the call ends after one data byte, skip_ carries 2 into the next.
      const std::optional<EscExtent> extent = MeasureEscCode(pending_);
      if (!extent) continue;
      in_escape_ = false;
      Escape(pending_);
      skip_ = extent->data;
      pending_.clear();
    } else if (byte == kEsc) {
      in_escape_ = true;
    } else if (byte < 0x20 || byte == 0x7F) {
      Control(byte);
    } else {
      Character(byte);
    }
  }
}

void EscpInterpreter::Control(std::uint8_t byte) {
  switch (byte) {
    case '\r':
      state_.x = 0;
      break;
    case '\n':
    case 0x0B:  // VT with no vertical tabs set moves one line, as LF does.
      LineFeed(state_.line_spacing);
      break;
    case '\f': {
      // With a page length of 2376 and top of form 36, a feed from y = 36 is on page 0 and goes to
      // 2376 + 36 = 2412.
      const std::int64_t page = (state_.y - form_start_) / paper_.page_length;
      state_.y = form_start_ + (page + 1) * paper_.page_length + paper_.top_of_form;
      state_.x = 0;
      NoteStart(StartKind::kFormFeed);
      break;
    }
    case 0x0F:
      NoteRunStart();
      state_.condensed = true;
      break;
    case 0x12:
      NoteRunStart();
      state_.condensed = false;
      break;
    case '\t': {
      NoteRunStart();
      const std::int64_t stop = kTabColumns * CharacterAdvance(state_);
      // Normal stops are 96 units apart: x = 96 or 100 goes to 192. A stop at or past the line's
      // end leaves the head where it is.
      const std::int64_t next = (state_.x / stop + 1) * stop;
      if (next < paper_.line_width) state_.x = next;
      break;
    }
    case '\b':
      state_.x = std::max<std::int64_t>(0, state_.x - CharacterAdvance(state_));
      break;
    default:
      // NUL, BEL, SO, DC4, CAN, DEL and the rest change nothing that the preview draws.
      break;
  }
}

void EscpInterpreter::Escape(std::span<const std::uint8_t> code) {
  auto parameter = [&](std::size_t i) { return i < code.size() ? code[i] : std::uint8_t{0}; };
  // A reset or paper move does not open the run, so the run is noted at the line they lead to.
  // Noting it before the switch also puts it ahead of a label start from the same code.
  if (code[0] != '@' && code[0] != 'J') NoteRunStart();
  switch (code[0]) {
    case '@':
      PowerOn();
      break;
    case '3':
      state_.line_spacing = parameter(1);
      if (parameter(1) == kLabelFrameSpacing) NoteStart(StartKind::kLabel);
      break;
    case 'A':
      // The parameter counts 1/72 inch: 12 gives 36 units, and the cap keeps the spacing at 255 or
      // less.
      state_.line_spacing = 3 * std::min<int>(parameter(1), 85);
      break;
    case '0':
      state_.line_spacing = 27;
      break;
    case '1':
      state_.line_spacing = 21;
      break;
    case '2':
      state_.line_spacing = kDefaultLineSpacing;
      break;
    case 'J':
      // An immediate feed: the head stays in its column.
      state_.y += parameter(1);
      break;
    case 'S':
      if (parameter(1) == 0 || parameter(1) == '0') state_.script = Script::kSuperscript;
      if (parameter(1) == 1 || parameter(1) == '1') state_.script = Script::kSubscript;
      break;
    case 'T':
      state_.script = Script::kNone;
      break;
    case 'E':
      state_.emphasized = true;
      break;
    case 'F':
      state_.emphasized = false;
      break;
    case 0x0F:
      state_.condensed = true;
      break;
    default:
      break;
  }
}

void EscpInterpreter::Character(std::uint8_t code) {
  const int advance = CharacterAdvance(state_);
  // On a line of 960, 80 normal characters fit and the 81st wraps. Wrapping before NoteRunStart
  // makes a run record the line it prints on.
  if (state_.x + advance > paper_.line_width) LineFeed(state_.line_spacing);
  NoteRunStart();
  // Blanks take their advance but strike no dots, so they need no record.
  if (code != ' ' && code != 0xFF) {
    glyphs_.push_back({state_.x, state_.y, code, state_.condensed && !state_.emphasized,
                       state_.emphasized, state_.script});
  }
  state_.x += advance;
}

void EscpInterpreter::LineFeed(std::int64_t distance) {
  state_.y += distance;
  state_.x = 0;
}

void EscpInterpreter::ClearPrinted() {
  glyphs_.clear();
  run_starts_.clear();
}

void EscpInterpreter::NoteRunStart() {
  if (!after_reset_) return;
  after_reset_ = false;
  NoteStart(StartKind::kRun);
  // Makes the run's first line the first line of a page: with top of form 36 and a start at y =
  // 500, pages count from 464.
  if (paper_.pages_follow_runs) form_start_ = state_.y - paper_.top_of_form;
}

void EscpInterpreter::NoteStart(StartKind kind) {
  run_starts_.push_back({glyphs_.size(), state_.y, kind});
}

void EscpInterpreter::PowerOn() {
  // The head stays where it is: resetting the modes moves no paper.
  const std::int64_t x = state_.x, y = state_.y;
  state_ = PrintState{};
  state_.x = x;
  state_.y = y;
  // Only armed here; NoteRunStart records the start later and disarms it, so several resets in a
  // row give one run.
  after_reset_ = true;
}

}  // namespace quorvent::sheets
