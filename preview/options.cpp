// The command line of quorvent-preview, checked whole before anything is read or written.
#include "preview/options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/option_table.h"
#include "cli/standard_output.h"
#include "services/outside_text.h"
#include "sheets/draw_job.h"
#include "sheets/draw_options.h"
#include "sheets/interpreter.h"
#include "sheets/paper_layout.h"

namespace quorvent::preview {

using sheets::ContinuousPaper;
using sheets::DrawOptions;
using sheets::kUnitsPerInchDown;
using sheets::PngPerPage;

namespace {

// Differs from the status 1 that main gives for a failed run, so a script can tell a wrong command
// line from a failed drawing.
constexpr int kUsageError = 2;

// Printed by --help and after every usage error. The ranges here are written by hand and repeat
// the checks in TakeOption, ParseOffset and ParsePitch, so the two must change together.
constexpr const char* kUsage =
    "usage: quorvent-preview [-o OUT.pdf|OUT.png|-] [options] [FILE]\n"
    "       quorvent-preview --list-templates [all]\n"
    "Reads the printer stream in FILE (or standard input) and draws it as a 9-pin dot-matrix\n"
    "printer would print it: on continuous paper, or label by label on sheets of label stock.\n"
    "\n"
    "  -o, --output PATH          write PATH, or standard output for -; .pdf gives one page\n"
    "                             per sheet, .png one picture of all sheets, a name with %d\n"
    "                             (page-%d.png) one PNG a page (default preview.pdf)\n"
    "  --print-command CMD        give the drawing to /bin/sh -c CMD on its standard input\n"
    "                             instead of writing a file; run only when the stream\n"
    "                             prints something (\"lp -d laser\")\n"
    "  --format pdf|png           the kind of output, whatever its name (-o - gives pdf)\n"
    "  --template NAME            fill the labels of sheets NAME (\"Avery 5196\"), one label\n"
    "                             of the stream in each cell, one page per sheet\n"
    "  --first-cell N             start on cell N of the first sheet (default 1)\n"
    "  --outlines                 draw each label's outline, for a test print on plain paper\n"
    "  --alignment                draw the template's alignment sheet: every cell's outline\n"
    "                             and number, a millimetre ruler on each edge (no input)\n"
    "  --offset X,Y               move everything on the sheets X mm right, Y mm down\n"
    "  --scale F                  draw the sheets F times their size (0.5 to 2), for a\n"
    "                             printer that prints too small or too large\n"
    "  --label-pitch L            paper feed of one label, inches or N/216 (default 647/216)\n"
    "  --list-templates [all]     list the diskette-label templates, or every template\n"
    "  --templates DIR            read templates from DIR (default: QUORVENT's diskette\n"
    "                             sheets, and /usr/share/libglabels-3.0/templates)\n"
    "  --width-inches W           continuous paper width, 1 to 30 (default 8.5)\n"
    "  --page-length-inches L     sheet length, 1 to 100 (default the label pitch)\n"
    "  --margin-inches M          left margin and first line of each sheet (default 0.25)\n"
    "  --dpi N                    PNG resolution, 30 to 1200 (default 300)\n"
    "  -h, --help                 show this help\n"
    "  --version                  show the version\n"
    "\n"
    "A stream that prints nothing leaves the output as it was and runs no print command.\n"
    "As a print destination: QUORVENT_LPT1='|quorvent-preview -o label.pdf'\n"
    "or QUORVENT_LPT1='|quorvent-preview --template \"Avery 5196\" --print-command lp'\n";

// Returns the exit status so that a check can report and stop in one return statement. The message
// may quote words from the command line, so it goes through TerminalLines first.
int UsageError(const std::string& message) {
  std::cerr << "quorvent-preview: " << quorvent::TerminalLines(message) << "\n" << kUsage;
  return kUsageError;
}

// Accepts a number only when it is the whole text and lies from `low` to `high`, both included.
// "300dpi" fails because strtod stops at the d, and an empty text because nothing is read.
std::optional<double> ParseNumber(const char* text, double low, double high) {
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // errno catches a value too large for a double, which is why it is cleared first. The finite
  // check is needed for "nan", which would pass both range comparisons below since each is false
  // for it.
  if (errno != 0 || end == text || *end != '\0' || !std::isfinite(value)) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

// A pitch in printer units from inches ("2.995") or a fraction of them ("647/216").
std::optional<std::int64_t> ParsePitch(const std::string& text) {
  // Stays empty when either form fails to parse, so one test below refuses both.
  std::optional<double> inches;
  if (const auto slash = text.find('/'); slash != std::string::npos) {
    const auto top = ParseNumber(text.substr(0, slash).c_str(), 0, 1e6);
    // The lower bound above zero keeps the division defined: "647/0" is refused here.
    const auto bottom = ParseNumber(text.substr(slash + 1).c_str(), 1e-6, 1e6);
    if (top && bottom) inches = *top / *bottom;
  } else {
    inches = ParseNumber(text.c_str(), 0, 1e6);
  }
  // The limits apply to the quotient, not to its parts: "647/216" is about 2.995 inches and
  // passes, "1/4" is 0.25 and fails.
  if (!inches || *inches < 0.5 || *inches > 100) return std::nullopt;
  // A fraction such as 647/216 has no exact double, so the product is rounded; cutting it off
  // could lose a whole unit.
  return std::llround(*inches * kUnitsPerInchDown);
}

// Only the end of `text` is put in lower case, so `tail` must be given in lower case: "LABEL.PDF"
// ends with ".pdf".
bool EndsWith(const std::string& text, const std::string& tail) {
  if (text.size() < tail.size()) return false;
  std::string end = text.substr(text.size() - tail.size());
  // tolower is undefined for a negative char, which a byte above 127 can be, hence the cast to
  // unsigned char.
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == tail;
}

// The numbering starts at 256 to stay clear of the character codes 'o' and 'h', which serve as ids
// in the same switch.
enum Option {
  kWidth = 256,
  kLength,
  kMargin,
  kDpi,
  kFormat,
  kTemplate,
  kFirstCell,
  kPitch,
  kList,
  kTemplates,
  kOutlines,
  kPrintCommand,
  kOffset,
  kScale,
  kAlignment,
  kVersion
};

// The last column is the id that TakeOption switches on. A new option needs its row here, an
// enumerator, a case there and a line in the usage text.
const cli::Option kOptionTable[] = {
    {"output", 'o', cli::Takes::kValue, 'o'},
    {"help", 'h', cli::Takes::kNothing, 'h'},
    {"version", 0, cli::Takes::kNothing, kVersion},
    {"width-inches", 0, cli::Takes::kValue, kWidth},
    {"page-length-inches", 0, cli::Takes::kValue, kLength},
    {"margin-inches", 0, cli::Takes::kValue, kMargin},
    {"dpi", 0, cli::Takes::kValue, kDpi},
    {"format", 0, cli::Takes::kValue, kFormat},
    {"template", 0, cli::Takes::kValue, kTemplate},
    {"first-cell", 0, cli::Takes::kValue, kFirstCell},
    {"label-pitch", 0, cli::Takes::kValue, kPitch},
    {"list-templates", 0, cli::Takes::kOptionalValue, kList},
    {"templates", 0, cli::Takes::kValue, kTemplates},
    {"outlines", 0, cli::Takes::kNothing, kOutlines},
    {"print-command", 0, cli::Takes::kValue, kPrintCommand},
    {"offset", 0, cli::Takes::kValue, kOffset},
    {"scale", 0, cli::Takes::kValue, kScale},
    {"alignment", 0, cli::Takes::kNothing, kAlignment},
};

// What the command line gave, for the checks of combinations after every option is read.
struct Given {
  std::optional<std::string> format;
  std::optional<std::string> paper_option;  // an option of continuous paper, for --template
  std::optional<std::string> sheet_option;  // an option that needs --template
  // Both record that an option was given, which its value cannot tell: the page length and the
  // output name have defaults that a user may also type.
  bool length = false, output = false;
};

// "X,Y" millimetres, each within 50 mm of the paper's corner.
bool ParseOffset(const std::string& text, DrawOptions& options) {
  // The split is at the first comma, so "1,2,3" leaves "2,3" for Y and is refused by the
  // whole-text rule of ParseNumber.
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  const auto x = ParseNumber(text.substr(0, comma).c_str(), -50, 50);
  const auto y = ParseNumber(text.substr(comma + 1).c_str(), -50, 50);
  // Both halves are checked before either is stored, so a bad offset leaves the options unchanged.
  if (!x || !y) return false;
  options.offset_x_mm = *x;
  options.offset_y_mm = *y;
  return true;
}

// One option and its value into `options`; the exit status when the program is done already.
std::optional<int> TakeOption(const cli::Word& word, DrawOptions& options, Given& given) {
  // Null when the word carries no value. The cases for options that must have one use it
  // unchecked, because TakeWord reports a missing value as a word of its own kind; only
  // --list-templates has to test it.
  const char* value = word.value ? word.value->c_str() : nullptr;
  std::optional<double> number;
  switch (word.option->id) {
    case 'o':
      options.output = value;
      given.output = true;
      return std::nullopt;
    case 'h':
      // Ends the run at this word: a bad option before --help is reported instead, and words after
      // it are not taken.
      return cli::PrintAndEnd("quorvent-preview", kUsage);
    case kVersion:
      return cli::PrintVersion("quorvent-preview");
    case kWidth:
      if (!(number = ParseNumber(value, 1, 30))) return UsageError("bad --width-inches");
      // The paper options leave their name in `given`, as --template may still follow; the last
      // one given is the one named in the message.
      options.paper.width = *number;
      given.paper_option = "--width-inches";
      return std::nullopt;
    case kLength:
      if (!(number = ParseNumber(value, 1, 100))) return UsageError("bad --page-length-inches");
      options.paper.page_length = *number;
      given.paper_option = "--page-length-inches";
      given.length = true;
      return std::nullopt;
    case kMargin:
      // The test asks whether there is a number, not whether it is nonzero, so a margin of 0 is
      // accepted.
      if (!(number = ParseNumber(value, 0, 10))) return UsageError("bad --margin-inches");
      options.paper.margin = *number;
      given.paper_option = "--margin-inches";
      return std::nullopt;
    case kDpi:
      if (!(number = ParseNumber(value, 30, 1200))) return UsageError("bad --dpi");
      options.dpi = *number;
      return std::nullopt;
    case kFormat:
      if (std::string(value) != "pdf" && std::string(value) != "png")
        return UsageError("bad --format (pdf or png)");
      given.format = value;
      return std::nullopt;
    case kTemplate:
      options.template_name = value;
      return std::nullopt;
    case kFirstCell:
      // A fraction such as 2.5 is refused rather than cut to 2, and the limit of 1000 keeps the
      // conversion to int exact. Only the template's name is known here, so its real number of
      // cells is not checked.
      if (!(number = ParseNumber(value, 1, 1000)) || *number != std::floor(*number))
        return UsageError("bad --first-cell (a cell number from 1)");
      options.first_cell = static_cast<int>(*number);
      given.sheet_option = "--first-cell";
      return std::nullopt;
    case kPitch: {
      const auto pitch = ParsePitch(value);
      if (!pitch) return UsageError("bad --label-pitch (0.5 to 100 inches, or N/216)");
      // Not recorded as a paper or sheet option, so it goes with a template as well as with
      // continuous paper.
      options.label_pitch = *pitch;
      return std::nullopt;
    }
    case kList:
      options.list_templates = true;
      // The option alone is complete; "all" may also arrive as an operand, which CheckListOperands
      // takes.
      if (value == nullptr) return std::nullopt;
      if (std::string(value) != "all") return UsageError("--list-templates takes only all");
      options.list_all = true;
      return std::nullopt;
    case kTemplates:
      options.template_folder = value;
      return std::nullopt;
    case kOutlines:
      options.outlines = true;
      given.sheet_option = "--outlines";
      return std::nullopt;
    case kPrintCommand:
      // The shell would accept an empty command and end with status 0, so the drawing would vanish
      // without a message.
      if (*value == '\0') return UsageError("--print-command needs a command");
      options.print_command = value;
      return std::nullopt;
    case kOffset:
      if (!ParseOffset(value, options))
        return UsageError("bad --offset (X,Y in millimetres, -50 to 50 each)");
      given.sheet_option = "--offset";
      return std::nullopt;
    case kScale:
      if (!(number = ParseNumber(value, 0.5, 2))) return UsageError("bad --scale (0.5 to 2)");
      options.scale = *number;
      given.sheet_option = "--scale";
      return std::nullopt;
    case kAlignment:
      options.alignment = true;
      given.sheet_option = "--alignment";
      return std::nullopt;
  }
  // Every case above returns, so this is reached only by an id that has no case; such an option
  // would be accepted and do nothing.
  return std::nullopt;
}

// One word of the command line: an option into `options`, an operand into `rest`; the exit
// status when the program is done already.
std::optional<int> TakeWord(const cli::Word& word, std::vector<std::string>& rest,
                            DrawOptions& options, Given& given) {
  switch (word.kind) {
    case cli::Word::Kind::kOption:
      return TakeOption(word, options, given);
    case cli::Word::Kind::kOperand:
      // Operands are only collected here, because their meaning depends on the options: a file
      // name for a drawing, "all" for --list-templates, which may come later on the line.
      rest.push_back(word.text);
      return std::nullopt;
    case cli::Word::Kind::kEnd:
      return std::nullopt;
    case cli::Word::Kind::kNeedsValue:
      return UsageError("option needs a value: " + word.text);
    case cli::Word::Kind::kUnknown:
    case cli::Word::Kind::kUnwantedValue:
      // A value given to an option that takes none ends in the same message as an unknown option.
      break;
  }
  return UsageError("unknown option: " + word.text);
}

// No operand is fine and a single "all" widens the list; anything else, even "all" twice, is a
// usage error.
std::optional<int> CheckListOperands(const std::vector<std::string>& rest, DrawOptions& options) {
  if (rest.size() == 1 && rest[0] == "all") {
    options.list_all = true;
  } else if (!rest.empty()) {
    return UsageError("--list-templates takes only all");
  }
  return std::nullopt;
}

// PDF or PNG: --format, else the output's name.
std::optional<int> ChooseFormat(DrawOptions& options, const Given& given) {
  // Asks whether -o was given, since the output name alone may be just the default.
  if (options.print_command && given.output)
    return UsageError("give either -o or --print-command, not both");
  // An explicit format wins and skips the check of the name's ending, so "-o label.dat --format
  // png" is accepted.
  if (given.format) {
    options.png = *given.format == "png";
  } else if (options.print_command) {
    options.png = false;
  } else if (EndsWith(options.output, ".png")) {
    options.png = true;
  } else if (!EndsWith(options.output, ".pdf") && options.output != "-") {
    // For a .pdf name and for "-" nothing is assigned, so `png` keeps the value it came in with.
    return UsageError("the output name must end in .png or .pdf: " + options.output +
                      " (or give --format)");
  }
  // Has to follow the choice above, because --format can make a PDF of a .png name: "page-%d.png"
  // passes alone but not with --format pdf.
  if (PngPerPage(options.output) && !options.png)
    return UsageError("a name with %d is one PNG a page: " + options.output);
  return std::nullopt;
}

// Needs every option read first, so that the order on the command line does not matter.
std::optional<int> CheckCombinations(DrawOptions& options, const Given& given) {
  if (options.template_name && given.paper_option)
    return UsageError("--template sets the paper; leave out " + *given.paper_option);
  if (given.sheet_option && !options.template_name)
    return UsageError(*given.sheet_option + " needs --template");
  // Without a length of its own, a page is one label pitch long. The cast keeps the fraction of an
  // inch that integer division would drop, and the margin test below needs the result.
  if (!given.length)
    options.paper.page_length = static_cast<double>(options.label_pitch) / kUnitsPerInchDown;
  // With a width of 8.5 inches, a margin of 4 leaves just the half inch required, but it also
  // needs a page longer than 8 inches.
  const ContinuousPaper& paper = options.paper;
  // At least half an inch of line, and the first line of a sheet on that sheet.
  if (!options.template_name &&
      (paper.width - 2 * paper.margin < 0.5 || paper.margin >= paper.page_length / 2))
    return UsageError("the margin leaves no room to print");
  return std::nullopt;
}

}  // namespace

// Reads all words first and then checks how they fit together. An empty result means go on; with a
// status the options may be half filled, so the caller should end, as main does.
std::optional<int> ParseOptions(int argc, char** argv, DrawOptions& options) {
  Given given;
  std::vector<std::string> rest;
  for (const cli::Word& word : cli::ReadWords(argc, argv, kOptionTable)) {
    if (const auto done = TakeWord(word, rest, options, given)) return done;
  }
  // Listing draws nothing, so it returns before the checks of output format and paper.
  if (options.list_templates) return CheckListOperands(rest, options);
  if (rest.size() > 1) return UsageError("give at most one input file");
  if (!rest.empty()) options.input = rest[0];
  if (const auto done = ChooseFormat(options, given)) return done;
  return CheckCombinations(options, given);
}

}  // namespace quorvent::preview
