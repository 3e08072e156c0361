#include "services/files.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "codes/control_codes.h"
#include "codes/error_numbers.h"
#include "services/errors.h"
#include "services/item_scan.h"
#include "services/platform/clock.h"
#include "services/platform/display.h"
#include "services/platform/file_io.h"
#include "services/platform/process.h"
#include "services/printer.h"
#include "services/screen.h"
#include "services/text_screen.h"

namespace quorvent {
namespace {

constexpr int kLowestFileNumber = 1;
constexpr int kHighestFileNumber = 255;
// Large enough that reading a big listing costs few system calls, small enough to stay flat.
constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::uint8_t kQuote = '"';

enum class FileMode { kInput };

// One open file, from OpenForInput to CloseAllFiles.
struct OpenFile {
  int number = 0;
  FileMode mode = FileMode::kInput;
  int handle = -1;
  std::string full_name;
  std::array<std::uint8_t, kBufferSize> buffer{};
  std::size_t count = 0;     // bytes held in the buffer
  std::size_t position = 0;  // the next byte to take
  // Cleared for good at the end of the data or at a Ctrl-Z.
  bool DataRemains = true;
};

std::vector<std::unique_ptr<OpenFile>>& OpenFiles() {
  static std::vector<std::unique_ptr<OpenFile>> files;
  return files;
}

OpenFile* FindOpenFile(int file_number) {
  for (const auto& file : OpenFiles()) {
    if (file->number == file_number) return file.get();
  }
  return nullptr;
}

OpenFile& OpenFileNumbered(int file_number) {
  OpenFile* file = FindOpenFile(file_number);
  if (!file) RaiseError(kBadFileNameOrNumber);
  return *file;
}

// One character of the file, or none at the end of its data.
std::optional<std::uint8_t> ReadChar(OpenFile& file) {
  if (!file.DataRemains) return std::nullopt;
  if (file.position == file.count) {
    const FileResult got = ReadFileBytes(file.handle, file.buffer);
    if (got.error != 0) RaiseError(FileErrorNumber(FileStep::kRead, got.error));
    file.count = static_cast<std::size_t>(got.value);
    file.position = 0;
    if (file.count == 0) {
      file.DataRemains = false;
      return std::nullopt;
    }
  }
  const std::uint8_t byte = file.buffer[file.position++];
  if (byte == kEndOfText) {
    file.DataRemains = false;
    return std::nullopt;
  }
  return byte;
}

// Only ever right after ReadChar gave a character, so the byte is still in the buffer.
void PutBack(OpenFile& file) { --file.position; }

// After a CR that ends an item: an LF right after it belongs to the same line end.
void TakeLineFeedAfterCr(OpenFile& file) {
  const std::optional<std::uint8_t> next = ReadChar(file);
  if (next && *next != kLineFeed) PutBack(file);
}

// The bytes of an item's result, never more than a text holds: an item of any length costs no
// more memory than the longest text.
class ItemBytes {
 public:
  void Store(std::uint8_t byte) {
    if (bytes_.size() == Text::kMaxLength) RaiseError(kIllegalFunctionCall);
    bytes_.push_back(static_cast<char>(byte));
  }
  Text ToText() const { return Text(bytes_); }

 private:
  std::string bytes_;
};

// An unquoted item as it is collected. It holds the result itself rather than the raw bytes:
// leading spaces and tabs are never stored, spaces only once something other follows them, and
// when the text begins with a quote only what lies between that quote and the next.
class UnquotedItem {
 public:
  void Add(std::uint8_t byte) {
    if (closed_) return;
    if (!started_) {
      if (byte == ' ' || byte == '\t') return;
      started_ = true;
      if (byte == kQuote) {
        quoted_ = true;
        return;
      }
    }
    if (byte == ' ') {
      ++pending_spaces_;
      return;
    }
    for (; pending_spaces_ > 0; --pending_spaces_) bytes_.Store(' ');
    if (quoted_ && byte == kQuote) {
      closed_ = true;
      return;
    }
    bytes_.Store(byte);
  }
  Text ToText() const { return bytes_.ToText(); }

 private:
  ItemBytes bytes_;
  std::size_t pending_spaces_ = 0;
  bool started_ = false;
  bool quoted_ = false;
  bool closed_ = false;
};

Text ReadQuotedItem(OpenFile& file) {
  ItemBytes item;
  std::optional<std::uint8_t> next;
  while ((next = ReadChar(file)) && *next != kQuote) {
    if (*next != 0) item.Store(*next);
  }
  if (!next) return item.ToText();
  do {
    next = ReadChar(file);
  } while (next && *next == ' ');
  if (next && *next == kCarriageReturn) {
    TakeLineFeedAfterCr(file);
  } else if (next && *next != ',') {
    PutBack(file);
  }
  return item.ToText();
}

Text ReadUnquotedItem(OpenFile& file, std::uint8_t first) {
  UnquotedItem item;
  // A line end of LF alone does not end an item, nor does a CR right after such LFs.
  bool after_dropped_line_feed = false;
  for (std::optional<std::uint8_t> next = first; next; next = ReadChar(file)) {
    const std::uint8_t byte = *next;
    if (byte == ',') break;
    if (byte == kLineFeed) {
      after_dropped_line_feed = true;
      continue;
    }
    if (byte == kCarriageReturn) {
      if (after_dropped_line_feed) {
        after_dropped_line_feed = false;
        continue;
      }
      TakeLineFeedAfterCr(file);
      break;
    }
    if (byte == 0) continue;
    after_dropped_line_feed = false;
    item.Add(byte);
  }
  return item.ToText();
}

// An unquoted item read straight from the buffer, for the common case: its comma or CR is in
// the buffer and no LF, zero byte or Ctrl-Z comes before it. The first byte has been taken by
// ReadChar. The result is what ReadUnquotedItem would give: leading spaces and tabs dropped,
// trailing spaces dropped. False, with nothing taken, when the case does not apply.
bool ReadPlainItemFromBuffer(OpenFile& file, Text& target) {
  const std::uint8_t* const begin = file.buffer.data() + file.position - 1;
  const std::uint8_t* const limit = file.buffer.data() + file.count;
  const std::uint8_t* const end = FindItemStop(begin, limit);
  if (end == limit || (*end != ',' && *end != kCarriageReturn)) return false;
  const std::uint8_t* from = begin;
  while (from < end && (*from == ' ' || *from == '\t')) ++from;
  if (from < end && *from == kQuote) return false;  // the quote rules of UnquotedItem
  const std::uint8_t* to = end;
  while (to > from && to[-1] == ' ') --to;
  target.Assign({reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from)});
  file.position = static_cast<std::size_t>(end + 1 - file.buffer.data());
  if (*end == kCarriageReturn) TakeLineFeedAfterCr(file);
  return true;
}

const Clock*& AttachedClock() {
  static const Clock* clock = nullptr;
  return clock;
}

const Clock& TheClock() {
  static const std::unique_ptr<Clock> local_clock = MakeLocalClock();
  return AttachedClock() ? *AttachedClock() : *local_clock;
}

// The interpreter's run: the terminal in its normal mode and the cursor shown at the print
// position; both come back as they were however the run ends.
class InterpreterHandOver {
 public:
  explicit InterpreterHandOver(TextScreen& screen)
      : screen_(screen), cursor_was_forced_(screen.cursor_forced()) {
    screen_.ForceCursor(true);
    AttachedDisplay().Suspend();
  }
  ~InterpreterHandOver() {
    AttachedDisplay().Resume();
    screen_.ForceCursor(cursor_was_forced_);
  }
  InterpreterHandOver(const InterpreterHandOver&) = delete;
  InterpreterHandOver& operator=(const InterpreterHandOver&) = delete;

 private:
  TextScreen& screen_;
  bool cursor_was_forced_;
};

ProcessRunner*& AttachedProcessRunner() {
  static ProcessRunner* runner = nullptr;
  return runner;
}

}  // namespace

Text& TextTable::operator[](int index) {
  const long long slot = static_cast<long long>(index) - lower;
  if (slot < 0 || slot >= static_cast<long long>(entries.size())) {
    RaiseError(kSubscriptOutOfRange);
  }
  return entries[static_cast<std::size_t>(slot)];
}

void OpenForInput(const Text& name, int file_number) {
  // A zero byte would end the name early at the system and open some other file.
  if (name.empty() || name.bytes().find('\0') != std::string_view::npos) {
    RaiseError(kBadFileNameOrNumber);
  }
  if (file_number < kLowestFileNumber || file_number > kHighestFileNumber) {
    RaiseError(kBadFileNameOrNumber);
  }
  if (FindOpenFile(file_number)) RaiseError(kFileAlreadyOpen);

  const std::string path(name.bytes());
  const FileResult opened = OpenFileForReading(path);
  if (opened.error != 0) {
    const bool folder_missing = opened.error == ENOENT && FolderPartMissing(path);
    RaiseError(FileErrorNumber(FileStep::kOpen, opened.error, folder_missing));
  }
  const int handle = static_cast<int>(opened.value);
  try {
    auto file = std::make_unique<OpenFile>();
    file->number = file_number;
    file->handle = handle;
    file->full_name = FullFileName(path);
    OpenFiles().push_back(std::move(file));
  } catch (const std::bad_alloc&) {
    CloseFileHandle(handle);
    RaiseError(kOutOfMemory);
  }
}

int AtEndOfFile(int file_number) {
  OpenFile& file = OpenFileNumbered(file_number);
  if (!file.DataRemains) return -1;
  if (!ReadChar(file)) return -1;
  PutBack(file);
  return 0;
}

void ReadItem(int file_number, Text& target) {
  OpenFile& file = OpenFileNumbered(file_number);
  std::optional<std::uint8_t> first;
  do {
    first = ReadChar(file);
    if (!first) RaiseError(kInputPastEndOfFile);
  } while (*first == ' ');
  if (*first == kQuote) {
    target = ReadQuotedItem(file);
  } else if (!ReadPlainItemFromBuffer(file, target)) {
    target = ReadUnquotedItem(file, *first);
  }
}

long long SkipItems(int file_number) {
  OpenFile& file = OpenFileNumbered(file_number);
  Text scratch;
  long long items = 0;
  while (ReadChar(file)) {
    PutBack(file);
    const long long before = items;
    const std::uint8_t* const buffer = file.buffer.data();
    file.position = CountPlainItems({buffer, file.count}, file.position, items);
    file.position = static_cast<std::size_t>(
        SkipPlainItems(buffer + file.position, buffer + file.count, items) - buffer);
    if (items > before) continue;  // the next item may begin in the next block
    ReadItem(file_number, scratch);
    ++items;
  }
  return items;
}

void CloseAllFiles() {
  int first_error = 0;
  for (const auto& file : OpenFiles()) {
    const int error = CloseFileHandle(file->handle);
    if (first_error == 0) first_error = error;
  }
  OpenFiles().clear();
  PrinterClose();
  if (first_error != 0) RaiseError(FileErrorNumber(FileStep::kClose, first_error));
}

TextTable CreateTextTable(int lower, int upper) {
  if (upper < lower) RaiseError(kSubscriptOutOfRange);
  const auto size = static_cast<std::size_t>(static_cast<long long>(upper) - lower + 1);
  try {
    return TextTable{lower, std::vector<Text>(size)};
  } catch (const std::bad_alloc&) {
    RaiseError(kOutOfMemory);
  } catch (const std::length_error&) {
    RaiseError(kOutOfMemory);
  }
}

void DiscardTextTable(TextTable& table) { table = TextTable{}; }

void AttachClock(const Clock* clock) { AttachedClock() = clock; }

void AttachProcessRunner(ProcessRunner* runner) { AttachedProcessRunner() = runner; }

Text SystemDate() {
  const CalendarDate date = TheClock().Today();
  // "19" or "20" and two digits of the year after 1900 is the year itself in four digits; from
  // 2100 on, the true year goes on in the same four digits.
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month, date.day, date.year);
  return Text(std::string_view(text));
}

void RunCommand(const Text& command_line) {
  if (TextLength(command_line) > kLongestCommandLine) RaiseError(kIllegalFunctionCall);
  const std::string argument =
      command_line.empty() ? std::string() : "/C " + std::string(command_line.bytes());
  const std::string interpreter = FindInterpreter();

  TextScreen& screen = Screen();
  BeforeWait();
  int start_error = 0;
  {
    const InterpreterHandOver hand_over(screen);
    ProcessRunner* runner = AttachedProcessRunner();
    if (!runner) RaiseError(StartErrorNumber(ENOEXEC));
    start_error = runner->Run(interpreter, argument, [&](std::string_view chunk) {
      for (char byte : chunk) screen.PutConsoleByte(static_cast<std::uint8_t>(byte));
      // Shown at once: the interpreter may be waiting for an answer to what it just wrote.
      BeforeWait();
    });
  }
  // Printing goes on where the interpreter's output ended, but never on the last row.
  if (screen.row() == screen.height()) screen.LineEnd();
  if (start_error != 0) RaiseError(StartErrorNumber(start_error));
}

}  // namespace quorvent
