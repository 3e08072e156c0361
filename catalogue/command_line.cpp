#include "catalogue/command_line.h"

#include <errno.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/arguments.h"
#include "catalogue/command_usage.h"
#include "catalogue/commands.h"
#include "collection/sqlite_db.h"
#include "process/signals.h"
#include "services/outside_text.h"

namespace catalogue {

namespace {

constexpr int kUsageStatus = 2;

std::string Usage() {
  std::string text = "Usage: quorvent-catalogue [--catalogue FILE] COMMAND ...\n";
  for (const CommandUsage* c = kCommandUsages; c->name; ++c) {
    text += std::string("       quorvent-catalogue ") + c->name + (*c->usage ? " " : "") +
            c->usage + "\n";
  }
  return text;
}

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
         "          or zipped): each set complete, partial or missing; --json, --fixdat FILE\n"
         "  export  every file with its disk: csv, jsonl, a Logiqx DAT (--images: a rom per\n"
         "          image) or DFXML\n"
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

int Refuse(const std::string& why) {
  std::fprintf(stderr, "quorvent-catalogue: %s\n%sTry 'quorvent-catalogue --help'.\n",
               quorvent::TerminalLines(why).c_str(), Usage().c_str());
  return kUsageStatus;
}

// The queries and the note of one disk leave nothing to clean up and nothing on the terminal (a
// note half-written is rolled back by SQLite): a signal ends them at once, with no thread.
bool EndsAtOnce(const std::string& command) {
  return command == "find" || command == "show" || command == "note";
}

}  // namespace

int RunCommandLine(int argc, char** argv, const CommandLine& line) {
  std::vector<std::string> words(argv + 1, argv + argc);
  if (words.empty()) return Refuse("no command given");
  if (words[0] == "-h" || words[0] == "--help") {
    std::fputs(Help().c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (words[0] == "--version") {
    std::fputs("quorvent-catalogue " QUORVENT_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  try {
    // --catalogue FILE may stand anywhere; the rest are the command and its words.
    std::optional<std::string> file;
    std::vector<std::string> again;
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (words[i] == "--catalogue") {
        if (i + 1 == words.size()) return Refuse("option --catalogue needs a value");
        file = words[++i];
      } else if (words[i].rfind("--catalogue=", 0) == 0) {
        file = words[i].substr(12);
      } else {
        again.push_back(words[i]);
      }
    }
    if (again.empty()) return Refuse("no command given");
    std::string name = again.front();
    again.erase(again.begin());
    for (const CommandInfo* c = line.table; c->name; ++c) {
      if (name != c->name) continue;
      if (!again.empty() && (again[0] == "-h" || again[0] == "--help")) {
        std::printf("Usage: quorvent-catalogue %s %s\n", c->name, c->usage);
        return 0;
      }
      if (EndsAtOnce(name)) {
        process::EndAtOnceOnSignals();
      } else {
        line.start_signals();
      }
      CommandContext context{file, Arguments(again)};
      int status = c->run(context);
      if (std::fflush(stdout) != 0 && errno == EPIPE) return 0;
      if (std::ferror(stdout)) {
        std::fprintf(stderr, "quorvent-catalogue: cannot write to standard output: %s\n",
                     std::strerror(errno));
        return 1;
      }
      return status;
    }
    if (line.elsewhere) return line.elsewhere(argc, argv);
    return Refuse("unknown command '" + name + "'");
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
