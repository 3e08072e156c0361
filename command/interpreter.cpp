#include "command/interpreter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "command/command_line.h"
#include "command/sort.h"
#include "drives/dir_listing.h"
#include "drives/dos_sort.h"
#include "drives/drive.h"
#include "drives/drive_table.h"
#include "process/io.h"
#include "process/owned_fd.h"
#include "services/outside_text.h"

namespace command {
namespace {

using drives::CountListed;
using drives::DosPath;
using drives::Drive;
using drives::DriveError;
using drives::DriveFailure;
using drives::DriveTable;
using drives::FormatDirListing;
using drives::ParseDosPath;
using drives::ReasonLines;
using drives::ReasonRow;
using drives::RootDirectory;
using process::WriteAll;

const char kLineEnd[] = "\r\n";

/// A message may quote what was typed, a path or a drive's reason: it is shown as a terminal
/// shows outside text.
void Say(const Streams& streams, std::string_view message) {
  WriteAll(streams.err, quorvent::TerminalText(message) + kLineEnd);
}

/// Reads `fd` for SORT: until its end or a Ctrl-Z, and never more than one byte past the limit,
/// so that an endless input is refused instead of filling memory.
std::string ReadForSort(int fd) {
  std::string data;
  char buffer[4096];
  // At exactly 65536 bytes the loop reads once more, which is how SortText can tell a full input
  // from one that is too large. That last read may add up to a whole buffer.
  while (data.size() <= kSortInputLimit) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw CommandError("Read fault error reading device");
    if (n == 0) break;
    std::string_view got(buffer, static_cast<std::size_t>(n));
    std::size_t stop = got.find('\x1A');
    data.append(got.substr(0, stop));
    if (stop != std::string_view::npos) break;
  }
  return data;
}

char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

/// A command with its arguments checked, ready to run.
struct Prepared {
  // Points into RunCommandLine's pipeline vector, which must outlive this and must not grow once
  // Prepare has run.
  const SimpleCommand* source = nullptr;
  bool is_sort = false;
  DosPath dir_path;  // DIR: the drive and the pattern
  SortOptions sort;
};

Prepared Prepare(const SimpleCommand& command, const DriveTable& drives) {
  Prepared prepared;
  prepared.source = &command;
  if (command.name == "SORT") {
    prepared.is_sort = true;
    for (const std::string& arg : command.arguments) {
      std::string upper;
      for (char c : arg) upper += UpperLetter(c);
      // The column needs one to five digits, so std::stoul can neither fail nor overflow: "/+12"
      // gives 12, while "/+", "/+0" and "/+123456" are refused. When a switch is repeated, the
      // last column counts.
      if (upper == "/R") {
        prepared.sort.reverse = true;
      } else if (upper.size() > 2 && upper.compare(0, 2, "/+") == 0 &&
                 upper.find_first_not_of("0123456789", 2) == std::string::npos &&
                 upper.size() <= 7 && std::stoul(upper.substr(2)) > 0) {
        prepared.sort.column = std::stoul(upper.substr(2));
      } else {
        throw CommandError("Invalid parameter - " + arg);
      }
    }
    return prepared;
  }
  if (command.name != "DIR") throw CommandError("Bad command or file name");
  std::optional<std::string> typed;
  for (const std::string& arg : command.arguments) {
    // Reading arg[0] relies on ParseSimpleCommand never storing an empty word.
    if (arg[0] == '/') throw CommandError("Invalid switch - " + arg);
    if (typed) throw CommandError("Too many parameters - " + arg);
    typed = arg;
  }
  std::optional<DosPath> path = ParseDosPath(typed.value_or(""));
  // The drive is checked before the depth of the path, so a path with both faults is reported as
  // "Invalid drive".
  if (path && !drives.Exists(path->drive)) throw CommandError("Invalid drive");
  // Only a drive's root is listed: anything but a bare pattern there has no listing to give.
  if (!path || path->parts.size() > 1) throw CommandError("Path not found");
  prepared.dir_path = *path;
  return prepared;
}

/// DIR: the listing, or nothing when the drive cannot be read and the user gives up on it.
/// `failed` is set when a drive failed.
std::string RunDir(const Prepared& prepared, const DriveTable& drives, const Streams& streams,
                   const AskFn& ask, const ListedFn& listed, bool& failed) {
  char letter = prepared.dir_path.drive;
  std::string pattern = prepared.dir_path.parts.empty() ? "*.*" : prepared.dir_path.parts[0];
  std::unique_ptr<Drive> drive = drives.DriveFor(letter);
  for (;;) {
    try {
      RootDirectory root = drive->ReadRoot();
      std::string listing = FormatDirListing(letter, root, pattern);
      if (CountListed(root, pattern) == 0) Say(streams, "File not found");
      if (listed) listed(letter, root);
      return listing;
    } catch (const DriveError& error) {
      const char* what =
          error.failure() == DriveFailure::kNotReady ? "Not ready" : "General failure";
      Say(streams, std::string(what) + " reading drive " + letter);
      // Escaped before it is broken into lines, so that each line still fits.
      for (const std::string& line : ReasonLines(quorvent::TerminalText(error.what()))) {
        Say(streams, ReasonRow(line));
      }
      if (!ask) break;
      WriteAll(streams.err, "Abort, Retry, Fail?");
      char answer = ask();
      WriteAll(streams.err, std::string(1, answer) + kLineEnd);
      if (answer != 'R') break;
    }
  }
  failed = true;
  return std::string();
}

}  // namespace

int RunCommandLine(std::string_view line, const DriveTable& drives, const Streams& streams,
                   const AskFn& ask, const ListedFn& listed) {
  std::vector<SimpleCommand> pipeline;
  std::vector<Prepared> prepared;
  try {
    pipeline = ParseCommandLine(line);
    for (const SimpleCommand& command : pipeline) prepared.push_back(Prepare(command, drives));
  } catch (const CommandError& error) {
    Say(streams, error.what());
    return 1;
  }
  bool failed = false;
  std::optional<std::string> piped;  // what the command before wrote into the pipe
  for (std::size_t i = 0; i < prepared.size(); ++i) {
    const SimpleCommand& command = *prepared[i].source;
    bool last = i + 1 == prepared.size();
    process::OwnedFd input, output;
    // DIR takes no input, so for "DIR <X" the file is never opened and a missing X goes
    // unreported. For SORT the input comes before the output, so a missing input returns before
    // the output file is created or emptied.
    if (command.input && prepared[i].is_sort) {
      input.Reset(drives.OpenFile(*command.input, O_RDONLY));
      if (!input.valid()) {
        Say(streams, "File not found");
        return 1;
      }
    }
    if (command.output) {
      int flags = O_WRONLY | O_CREAT | (command.append ? O_APPEND : O_TRUNC);
      output.Reset(drives.OpenFile(*command.output, flags));
      if (!output.valid()) {
        Say(streams, "File creation error");
        return 1;
      }
    }
    std::string result;
    try {
      if (prepared[i].is_sort) {
        // A '<' file wins over the pipe, and the pipe over standard input. An empty pipe still
        // counts as one, so only the first command can read standard input.
        std::string text = input.valid() ? ReadForSort(input.get())
                           : piped       ? std::move(*piped)
                                         : ReadForSort(streams.in);
        result = SortText(text, prepared[i].sort);
      } else {
        result = RunDir(prepared[i], drives, streams, ask, listed, failed);
      }
    } catch (const CommandError& error) {
      Say(streams, error.what());
      return 1;
    }
    piped.reset();
    // -1 means the next command takes the result. In "DIR|SORT >X", DIR gets -1 and SORT gets the
    // descriptor of X.
    int target = output.valid() ? output.get() : last ? streams.out : -1;
    if (target < 0) {
      piped = std::move(result);
    } else {
      // A command whose output went to a file leaves the next one an empty pipe, as in DOS.
      if (!last) piped = std::string();
      if (!WriteAll(target, result)) {
        // errno has to be looked at before Say runs, because its own write may change it.
        Say(streams,
            errno == ENOSPC ? "Insufficient disk space" : "Write fault error writing device");
        return 1;
      }
    }
  }
  return failed ? 1 : 0;
}

}  // namespace command
