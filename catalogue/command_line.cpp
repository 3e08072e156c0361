/*
 * Turns one command line into an exit status. The words are read in two passes: ReadFront() takes
 * the options before the command's name and the name itself, then RunCommand() reads the rest
 * against the options that command knows. RunCommandLine() joins the two: it looks the name up in
 * the caller's table, hands argc and argv on when the name is not there, and turns exceptions into
 * messages and statuses. Signal handling is set up after a command's words are read and before it
 * starts, and its output is flushed before its status is returned.
 */
#include "catalogue/command_line.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/arguments.h"
#include "catalogue/command_usage.h"
#include "catalogue/commands.h"
#include "catalogue/exports/export_formats.h"
#include "cli/option_table.h"
#include "cli/standard_output.h"
#include "collection/sqlite_db.h"
#include "process/signals.h"
#include "services/outside_text.h"

namespace catalogue {

namespace {

// The help text states this number too, so the two change together.
constexpr int kUsageStatus = 2;

// Walks kCommandUsages up to its null name, so a command added there is listed here too. The words
// come through UsageOf() because the table's own field is null for export.
std::string Usage() {
  std::string text = "Usage: quorvent-catalogue [--catalogue FILE] COMMAND ...\n";
  for (const CommandUsage* c = kCommandUsages; c->name; ++c) {
    const char* usage = UsageOf(c->name);
    text +=
        std::string("       quorvent-catalogue ") + c->name + (*usage ? " " : "") + usage + "\n";
  }
  return text;
}

// A command's line of the help: its name, then `text` in the column after it, carried over
// to the next line after 81 columns as the help's other lines are.
std::string HelpLine(const char* name, const std::string& text) {
  // A line of 75 columns still takes a word of 5 letters, since 75 + 1 + 5 is 81; a word of 6
  // starts the next line.
  constexpr std::size_t kWidth = 81;
  const std::string indent(10, ' ');
  std::string line = "  " + std::string(name);
  // Pads "  export" from 8 to 10 columns. The same call would cut a name of more than 8 letters,
  // so a longer one needs a wider indent.
  line.resize(indent.size(), ' ');
  std::string out;
  std::size_t at = 0;
  for (bool first = true; at < text.size(); first = false) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    // The first word stays beside the name however long it is, so the name never stands on a line
    // alone.
    if (!first && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line = indent + word;
    } else {
      line += (first ? "" : " ") + word;
    }
    // Steps over the space. After the last word this is one past the end of `text`, which ends the
    // loop.
    at = end + 1;
  }
  return out + line + "\n";
}

// The export line alone is generated, as its list of formats comes from ExportHelpList(). The
// other lines are wrapped by hand, so a new command or option has to be written in here as well as
// in kCommandUsages.
std::string Help() {
  return Usage() +
         "Keeps every diskette of a collection (images, images inside .zip, .gz, .7z and\n"
         ".tar archives, folders and floppy drives) in an SQLite catalogue, with the\n"
         "hashes of every image, of its sectors and of every file on it.\n"
         "\n"
         "  scan    record images, folders of images (recursively) and devices;\n"
         "          --drive: a folder named is one disk; --full: read unchanged images too;\n"
         "          --verbose: name the files passed over as not images\n"
         "  prune   forget the disks whose image is gone\n"
         "  find    the files whose 8.3 or long name matches PATTERN: DOS wildcards\n"
         "          (FOO*.E?E), else a substring without regard to case; --disk, --hash,\n"
         "          --tag, --location, --json, --extract DIR\n"
         "  show    a disk's facts, then its DIR A:\\*.* listing (--listing: the listing alone)\n"
         "          and its long names; show DISK PATH lists one folder\n"
         "  extract a disk's files (all, or PATTERN...) into -o DIR, each checked against\n"
         "          its recorded SHA-1; --image DISK -o FILE: its sectors as a raw image\n"
         "  dupes   images that are one diskette, and files on several diskettes\n"
         "          (empty files left out; --min-size N)\n"
         "  verify  read every image (or those named) again and compare it with what was\n"
         "          recorded: intact, changed (which files), gone or unreadable\n"
         "  check   the catalogue against reference DATs (Logiqx XML or clrmamepro, plain\n"
         "          or zipped): each set complete, partial or missing; --json, --fixdat FILE\n" +
         HelpLine("export", "every file with its disk: " + ExportHelpList()) +
         "  note    the name and the two comment lines of a disk's label, --location TEXT\n"
         "          (where it is kept), --tag TAG, --untag TAG\n"
         "  labels  the labels of the disks chosen (DISK..., --find, --tag, --location,\n"
         "          --not-labelled, all),\n"
         "          as key 3 prints them: --printer DEST, or --template NAME -o FILE.pdf\n"
         "          from the next free cell of the part-used sheet; --answers CSV,\n"
         "          --date YYYY-MM-DD, --first-cell N, --new-sheet, --dry-run, --dpi N,\n"
         "          --reprint DISK, --offset X,Y, --scale F, --profile NAME, --templates DIR\n"
         "  sheets  each template's part-used sheet: its used and free cells\n"
         "A DISK is an id, an image path (IMAGE//MEMBER for a member of an archive), an\n"
         "image's file name or a volume label; one that fits several disks is refused.\n"
         "\n"
         "The catalogue is FILE, else QUORVENT_CATALOGUE, else\n"
         "$XDG_DATA_HOME/quorvent/catalogue.sqlite (~/.local/share/quorvent/...).\n"
         "\n"
         "Exit status: 0; 1 when an image could not be read or the catalogue refused;\n"
         "2 for a command line that does not fit; 128 + N after signal N.\n"
         "\n"
         "See quorvent-catalogue(1).\n";
}

// `why` often quotes a word of the command line, so it passes through TerminalLines() before it is
// printed. Everything goes to standard error, which keeps a refusal out of piped results.
int Refuse(const std::string& why) {
  std::fprintf(stderr, "quorvent-catalogue: %s\n%sTry 'quorvent-catalogue --help'.\n",
               quorvent::TerminalLines(why).c_str(), Usage().c_str());
  return kUsageStatus;
}

constexpr const char* kProgram = "quorvent-catalogue";

// --catalogue FILE may stand before the command and among its words; --help, before the command,
// asks for the program's help, after it for the command's usage.
const cli::Option kCatalogueOption{"catalogue", 0, cli::Takes::kValue};
const cli::Option kProgramOptions[] = {kCatalogueOption, cli::kHelpOption, cli::kVersionOption};

/// The command line up to the command's name: the catalogue given, the command's name and the
/// words after it; or the exit status when the run is done already.
struct Front {
  std::optional<std::string> catalogue;
  std::string name;
  std::vector<std::string> words;
  // Once this is set the other fields may be unfilled: ReadFront() returns at once, possibly
  // before it has reached a name.
  std::optional<int> status;
};

// What an option before the command's name does; nothing when the reading goes on.
std::optional<int> TakeProgramWord(const cli::Word& word, Front& front) {
  switch (word.kind) {
    case cli::Word::Kind::kOption:
      if (cli::Names(*word.option, "--help")) return cli::PrintAndEnd(kProgram, Help());
      if (cli::Names(*word.option, "--version")) return cli::PrintVersion(kProgram);
      // Of kProgramOptions only --catalogue is left at this point. Another option added there
      // needs its own test above, or its value would be stored as the catalogue. A repeated
      // --catalogue replaces the earlier one.
      front.catalogue = word.value;
      return std::nullopt;
    // ReadFront() stops at the first operand, so kOperand does not arrive here; kEnd carries
    // nothing to act on.
    case cli::Word::Kind::kEnd:
    case cli::Word::Kind::kOperand:
      return std::nullopt;
    case cli::Word::Kind::kNeedsValue:
      return Refuse("option " + word.text + " needs a value");
    case cli::Word::Kind::kUnknown:
    case cli::Word::Kind::kUnwantedValue:
      break;
  }
  return Refuse("unknown option '" + word.text + "'");
}

// For "--catalogue a.sqlite find FOO" this gives the catalogue "a.sqlite", the name "find" and the
// words {"FOO"}. Options after the name are kept as plain text, because which of them are known
// depends on the command.
Front ReadFront(int argc, char** argv) {
  const std::vector<cli::Word> words =
      cli::ReadWords(argc, argv, kProgramOptions,
                     {.abbreviations = false, .joined_letters = false, .options_first = true});
  Front front;
  std::size_t i = 0;
  for (; i < words.size() && words[i].kind != cli::Word::Kind::kOperand; ++i) {
    // The assignment is meant: a status from any word ends the reading, so "--version" wins over
    // whatever follows it.
    if ((front.status = TakeProgramWord(words[i], front))) return front;
  }
  if (i == words.size()) {
    front.status = Refuse("no command given");
    return front;
  }
  front.name = words[i].text;
  for (++i; i < words.size(); ++i) front.words.push_back(words[i].text);
  return front;
}

// The queries and the note of one disk leave nothing to clean up and nothing on the terminal (a
// note half-written is rolled back by SQLite): a signal ends them at once, with no thread.
bool EndsAtOnce(const std::string& command) {
  return command == "find" || command == "show" || command == "note";
}

// Runs `command` with the words after its name and gives the exit status.
int RunCommand(const CommandInfo& command, Front& front, const CommandLine& line) {
  // --catalogue and --help are known to every command, even one without an entry in
  // kCommandUsages.
  std::vector<cli::Option> options{kCatalogueOption, cli::kHelpOption};
  if (const CommandUsage* usage = FindCommandUsage(command.name)) {
    options.insert(options.end(), usage->options.begin(), usage->options.end());
  }
  Arguments arguments(front.words, options);
  // Answered before signals are set up and before the command runs, so asking for usage opens no
  // catalogue.
  if (arguments.Flag("--help")) {
    return cli::PrintAndEnd(kProgram, std::string("Usage: quorvent-catalogue ") + command.name +
                                          " " + command.usage + "\n");
  }
  // A --catalogue after the command's name wins over one before it.
  if (std::optional<std::string> file = arguments.Value("--catalogue")) front.catalogue = file;
  if (EndsAtOnce(front.name)) {
    process::EndAtOnceOnSignals();
  } else {
    // Called without a null test: a caller whose table holds any command outside EndsAtOnce() must
    // supply start_signals.
    line.start_signals();
  }
  // `arguments` is moved from here and must not be read afterwards.
  CommandContext context{front.catalogue, std::move(arguments)};
  const int status = command.run(context);
  // Buffered output may fail only when it is flushed, so a command that returned 0 can still have
  // lost its results. A write error therefore replaces the command's own status.
  if (const int error = cli::Flush()) return cli::StatusAfterWriting(kProgram, error);
  return status;
}

}  // namespace

int RunCommandLine(int argc, char** argv, const CommandLine& line) {
  Front front = ReadFront(argc, argv);
  if (front.status) return *front.status;
  // ClosedOutput derives from std::exception, so its handler has to stand before the general one;
  // otherwise a closed pipe would print a message and give status 1.
  try {
    for (const CommandInfo* c = line.table; c->name; ++c) {
      if (front.name == c->name) return RunCommand(*c, front, line);
    }
    // The other side gets the full command line, not `front`, and so has to read any --catalogue
    // before the name again.
    if (line.elsewhere) return line.elsewhere(front.name, argc, argv);
    return Refuse("unknown command '" + front.name + "'");
  } catch (const ClosedOutput&) {
    return 0;
  } catch (const UsageError& error) {
    return Refuse(error.what());
  } catch (const std::exception& error) {
    // A refusal may quote a name or a path from outside.
    std::fprintf(stderr, "quorvent-catalogue: %s\n", quorvent::TerminalLines(error.what()).c_str());
    return 1;
  }
}

}  // namespace catalogue
