#pragma once
// Follows a printer stream code by code and records where each character lands on the paper.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quorvent::sheets {

/// Printer units: positions across are in 1/120 inch, positions down in 1/216 inch. Keeping them
/// as integers means a page of labels lands exactly where the printer would put it.
inline constexpr int kUnitsPerInchAcross = 120;
inline constexpr int kUnitsPerInchDown = 216;
/// Advance of one character at 10 and at 17.14 characters per inch.
inline constexpr int kNormalAdvance = 12;
inline constexpr int kCondensedAdvance = 7;
/// Line spacing at power-on: 1/6 inch.
inline constexpr int kDefaultLineSpacing = 36;

enum class Script { kNone, kSuperscript, kSubscript };

/// The paper under the head, in printer units. `line_width` is how far the head prints before
/// the printer breaks the line itself; `top_of_form` is where the first line prints on a page.
/// With `pages_follow_runs`, pages are counted again from each run's start (RunStart), as the
/// labels of a label sheet are; continuous paper keeps its perforations where they are.
struct PaperGeometry {
  std::int64_t line_width = 960;
  std::int64_t page_length = 11 * kUnitsPerInchDown;
  std::int64_t top_of_form = 0;
  bool pages_follow_runs = false;
};

/// The print mode and head position. `x` counts from the left margin, `y` from the top of the
/// first page (a page break is at every multiple of the page length).
struct PrintState {
  std::int64_t x = 0;
  std::int64_t y = 0;
  int line_spacing = kDefaultLineSpacing;
  bool condensed = false;
  bool emphasized = false;
  Script script = Script::kNone;

  bool operator==(const PrintState&) const = default;
};

/// One character put on paper: its cell's top-left corner and the mode it was struck in.
struct PlacedGlyph {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::uint8_t code = 0;
  bool condensed = false;
  bool emphasized = false;
  Script script = Script::kNone;

  bool operator==(const PlacedGlyph&) const = default;
};

/// The advance a character takes in `state`. A 9-pin printer cannot strike emphasized dots at
/// condensed spacing, so emphasized printing wins and the character takes the normal pitch.
int CharacterAdvance(const PrintState& state);

/// What starts at a RunStart.
enum class StartKind {
  /// A new run: after a printer reset (ESC @), the line that the next byte other than a paper
  /// move reaches. A spool file that holds several runs of the program has each run's closing
  /// reset, and its line feed, between them; a run's first label starts here.
  kRun,
  /// A label: its first code, the frame block's line spacing (ESC "3" 14), which every label
  /// the label job composes begins with and nothing else in it sends.
  kLabel,
  /// The top of the next form after a form feed.
  kFormFeed,
};

/// Where something new starts on the paper: a run, a label or a form.
struct RunStart {
  std::size_t glyph_index = 0;  ///< its first glyph, in glyphs()
  std::int64_t y = 0;
  StartKind kind = StartKind::kRun;

  bool operator==(const RunStart&) const = default;
};

/// Reads a printer stream as a 9-pin ESC/P printer does. Feed may be called with any split of the
/// stream: a code cut at the end of one call is finished by the next. Text is code page 437;
/// control bytes and ESC codes are never drawn. A reader of a long stream takes glyphs() and
/// run_starts() after each Feed and then calls ClearPrinted(), so that memory stays small.
class EscpInterpreter {
 public:
  explicit EscpInterpreter(PaperGeometry paper = {});

  /// Takes the next bytes of the stream.
  void Feed(std::span<const std::uint8_t> bytes);

  const PrintState& state() const { return state_; }
  const std::vector<PlacedGlyph>& glyphs() const { return glyphs_; }
  const PaperGeometry& paper() const { return paper_; }
  const std::vector<RunStart>& run_starts() const { return run_starts_; }

  /// Forgets the glyphs and run starts recorded so far; the print state is kept.
  void ClearPrinted();

 private:
  void Control(std::uint8_t byte);
  void Escape(std::span<const std::uint8_t> code);
  void Character(std::uint8_t code);
  void LineFeed(std::int64_t distance);
  void PowerOn();
  void NoteRunStart();
  void NoteStart(StartKind kind);

  PaperGeometry paper_;
  PrintState state_;
  std::vector<PlacedGlyph> glyphs_;
  std::vector<RunStart> run_starts_;
  bool after_reset_ = false;
  std::int64_t form_start_ = 0;  // where pages are counted from, less the top of form
  // An ESC code still waiting for its parameter bytes (ESC itself not kept), and how many data
  // bytes of a finished code are still to be skipped.
  std::vector<std::uint8_t> pending_;
  bool in_escape_ = false;
  std::uint64_t skip_ = 0;
};

}  // namespace quorvent::sheets
