// The printer channel. Bytes are counted and line-broken one at a time, exactly as they are
// produced, but handed to the device in blocks: when a block is full, at the end of a print
// statement that is followed by a wait (BeforeWait flushes), and at the close. A long label job
// therefore costs one write per block, not one per byte or per item.
//
// Invariant: the first `pending_size` bytes of `pending` are bytes produced but not yet handed
// over, and there are none whenever the device is closed. `pending_column`/`pending_cr` are the
// column and CR flag before the first of them, so that after a failed write the state can be
// brought to the failing byte.
//
// `pending` is a plain buffer with room for a full block and the most one item can add, so
// producing a byte is a store, not a string append with its capacity check.

#include "services/printer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "codes/control_codes.h"
#include "codes/error_numbers.h"
#include "services/errors.h"
#include "services/outside_text.h"
#include "services/platform/printer_device.h"

namespace quorvent {
namespace {

constexpr int kUnlimitedWidth = 255;
constexpr int kInitialWidth = 80;
constexpr std::size_t kBlockSize = 64 * 1024;
// The most one item adds: the fit rule's CR LF, then every byte of the longest text followed by
// the CR LF of a filled line (at width 1), then the line end's CR LF.
constexpr std::size_t kMostPerItem = 2 + 3 * Text::kMaxLength + 2;
constexpr std::size_t kBufferSize = kBlockSize + kMostPerItem;
constexpr std::uint8_t kFirstPrintable = 0x20;

struct PrinterChannel {
  int width = kInitialWidth;
  std::uint8_t column = 0;  // wraps like the 8-bit count it is; only width 255 lets it run on
  bool cr_flag = false;     // the last byte handed over was a CR (with its LF)
  PrinterDeviceFactory* factory = nullptr;
  std::unique_ptr<PrinterDevice> device;
  std::unique_ptr<char[]> pending;  // kBufferSize bytes from the first open on
  std::size_t pending_size = 0;
  std::uint8_t pending_column = 0;
  bool pending_cr = false;
  std::string failure_note;  // set by the last printer error raised
  // While a copy is recorded: where its bytes go, and the first of them still pending.
  std::string* recording = nullptr;
  std::size_t recorded_from = 0;
};

// The one channel of the run. A plain object at namespace scope: it needs nothing else to be
// built, and the label job reaches it on every item.
PrinterChannel the_channel;

PrinterChannel& Channel() { return the_channel; }

// The high bit of every byte of `word` that is below 0x20; bytes from 0x80 up never set one.
// Only the lowest set bit is exact (a borrow can set bits above it), which is all callers use.
constexpr std::uint64_t BytesBelowSpace(std::uint64_t word) {
  constexpr std::uint64_t kSpaces = 0x0101010101010101u * kFirstPrintable;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  return (word - kSpaces) & ~word & kHighBits;
}

// Whether a text item must start on a new line. Unlike the screen, a column beyond the width
// (left by a narrower width set since) also starts one.
bool ItemStartsNewLine(const PrinterChannel& channel, int length) {
  return channel.width != kUnlimitedWidth &&
         (ItemNeedsNewLine(channel.column, channel.width, length) ||
          channel.column > channel.width);
}

std::uint8_t ColumnAfter(std::uint8_t column, std::uint8_t byte) {
  if (byte >= kFirstPrintable) return static_cast<std::uint8_t>(column + 1);
  if (byte == kCarriageReturn) return 0;
  if (byte == kBackspace && column > 0) return static_cast<std::uint8_t>(column - 1);
  return column;
}

// Raises the error for a device report, keeping a note of the destination and of what the
// system said for the copy of the report on standard error.
[[noreturn]] void RaiseDeviceError(PrinterChannel& channel, const DeviceReport& report) {
  // The setting's value and the print system's words come from outside: cleaned, as they go
  // to the terminal.
  channel.failure_note = "printer: ";
  channel.failure_note +=
      channel.factory ? CleanOutsideText(channel.factory->Describe()) : std::string();
  channel.failure_note += '\n';
  // The system's own words: the print system's, or what the error code stands for.
  const std::string said = CleanOutsideText(
      report.detail.empty() && report.error != 0 ? std::strerror(report.error) : report.detail);
  if (!said.empty()) {
    channel.failure_note += said;
    if (!said.ends_with('\n')) channel.failure_note += '\n';
  }
  RaiseError(PrinterErrorNumber(report));
}

void OpenDevice(PrinterChannel& channel) {
  if (!channel.pending) channel.pending = std::make_unique<char[]>(kBufferSize);
  DeviceReport report;
  if (channel.factory) channel.device = channel.factory->Open(report);
  if (!channel.device) {
    report.at_open = true;
    RaiseDeviceError(channel, report);
  }
}

// The column count and the device's share of one byte; a CR takes its LF along.
void Emit(PrinterChannel& channel, std::uint8_t byte) {
  channel.column = ColumnAfter(channel.column, byte);
  channel.pending[channel.pending_size++] = static_cast<char>(byte);
  channel.cr_flag = byte == kCarriageReturn;
  if (channel.cr_flag) channel.pending[channel.pending_size++] = static_cast<char>(kLineFeed);
}

// One byte of an item, with the line break after the byte that fills the line.
void SendByte(PrinterChannel& channel, std::uint8_t byte) {
  if (!channel.device) OpenDevice(channel);
  Emit(channel, byte);
  if (byte >= kFirstPrintable && channel.width != kUnlimitedWidth &&
      channel.column >= channel.width) {
    Emit(channel, kCarriageReturn);
  }
}

void SendLineEnd(PrinterChannel& channel) { SendByte(channel, kCarriageReturn); }

// Columns a run of printable bytes may take before the line fills (at least one: a column
// beyond a narrower width breaks after its next byte).
std::size_t RoomOnLine(const PrinterChannel& channel) {
  return channel.column < channel.width ? channel.width - channel.column : 1;
}

// A run of printable bytes at a limited width: the same counting and line breaks as byte by
// byte, appended a line's share at a time.
template <class Append>
void SendPrintableRun(PrinterChannel& channel, std::size_t count, Append&& append) {
  while (count > 0) {
    const std::size_t run = std::min(count, RoomOnLine(channel));
    append(run);
    channel.column = static_cast<std::uint8_t>(channel.column + run);
    channel.cr_flag = false;
    if (channel.column >= channel.width) Emit(channel, kCarriageReturn);
    count -= run;
  }
}

// Where the run of bytes from 0x20 up that starts at `from` ends. Looks at eight bytes at a
// time, since a label is almost all printable text and spaces.
std::size_t EndOfPrintableRun(std::string_view bytes, std::size_t from) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  std::size_t at = from;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    if (const std::uint64_t below = BytesBelowSpace(word)) {
      return at + static_cast<std::size_t>(std::countr_zero(below)) / 8;
    }
  }
  if (at == bytes.size()) return at;
  std::uint64_t word = 0x0101010101010101u * kFirstPrintable;  // the short last word, padded
  std::memcpy(&word, bytes.data() + at, bytes.size() - at);
  const std::uint64_t below = BytesBelowSpace(word);
  return below ? at + static_cast<std::size_t>(std::countr_zero(below)) / 8 : bytes.size();
}

// Copies `count` bytes to `out` and says whether they are all from 0x20 up, a word at a time as
// EndOfPrintableRun does. From eight bytes up the last word overlaps the one before, so that no
// count needs a tail of single bytes and nothing past the item is read.
bool CopyPrintable(char* out, const char* from, std::size_t count) {
  if (count < 8) {
    bool printable = true;
    for (std::size_t i = 0; i < count; ++i) {
      out[i] = from[i];
      printable &= static_cast<std::uint8_t>(from[i]) >= kFirstPrintable;
    }
    return printable;
  }
  std::uint64_t below = 0;
  const auto take = [&](std::size_t at) {
    std::uint64_t word;
    std::memcpy(&word, from + at, sizeof word);
    std::memcpy(out + at, &word, sizeof word);
    below |= BytesBelowSpace(word);
  };
  for (std::size_t at = 0; at + 8 < count; at += 8) take(at);
  take(count - 8);
  return below == 0;
}

// Nearly every label item is printable text that ends on or before the line's last column.
// For such an item the rules come down to a copy: the fit rule's CR LF, the bytes, the CR LF of
// a filled line, the line end's CR LF. Anything else (a control byte, a run over the line end,
// width 255, a device still to open) is left to the byte rules and gives false.
bool WriteWithinLine(PrinterChannel& channel, std::string_view bytes, LineEnd line_end) {
  const int width = channel.width;
  if (!channel.device || width == kUnlimitedWidth) return false;
  const int length = static_cast<int>(bytes.size());
  const bool new_line = ItemStartsNewLine(channel, length);
  const int start = new_line ? 0 : channel.column;
  if (length > width - start) return false;
  char* out = channel.pending.get() + channel.pending_size;
  char* const text = new_line ? out + 2 : out;
  // A refused copy does no harm: the bytes past `pending_size` are free.
  if (!CopyPrintable(text, bytes.data(), bytes.size())) return false;
  if (new_line) {
    out[0] = static_cast<char>(kCarriageReturn);
    out[1] = static_cast<char>(kLineFeed);
    channel.cr_flag = true;
  }
  out = text + bytes.size();
  channel.column = static_cast<std::uint8_t>(start + length);
  if (length > 0) channel.cr_flag = false;
  const auto line_break = [&] {
    *out++ = static_cast<char>(kCarriageReturn);
    *out++ = static_cast<char>(kLineFeed);
    channel.column = 0;
    channel.cr_flag = true;
  };
  if (length > 0 && start + length == width) line_break();
  if (line_end == kLineEnd) line_break();
  channel.pending_size = static_cast<std::size_t>(out - channel.pending.get());
  return true;
}

void SendText(PrinterChannel& channel, std::string_view bytes) {
  if (bytes.empty()) return;
  if (!channel.device) OpenDevice(channel);
  std::size_t next = 0;
  while (next < bytes.size()) {
    const auto byte = static_cast<std::uint8_t>(bytes[next]);
    if (byte < kFirstPrintable || channel.width == kUnlimitedWidth) {
      SendByte(channel, byte);
      ++next;
      continue;
    }
    const std::size_t end = EndOfPrintableRun(bytes, next);
    SendPrintableRun(channel, end - next, [&](std::size_t run) {
      std::memcpy(channel.pending.get() + channel.pending_size, bytes.data() + next, run);
      channel.pending_size += run;
      next += run;
    });
  }
}

// Any text item, by the byte rules.
void WriteByBytes(PrinterChannel& channel, std::string_view bytes, LineEnd line_end) {
  if (ItemStartsNewLine(channel, static_cast<int>(bytes.size()))) SendLineEnd(channel);
  SendText(channel, bytes);
  if (line_end == kLineEnd) SendLineEnd(channel);
}

void SendSpaces(PrinterChannel& channel, int count) {
  if (count <= 0) return;
  if (channel.width == kUnlimitedWidth) {
    for (int i = 0; i < count; ++i) SendByte(channel, ' ');
    return;
  }
  if (!channel.device) OpenDevice(channel);
  SendPrintableRun(channel, static_cast<std::size_t>(count), [&](std::size_t run) {
    std::memset(channel.pending.get() + channel.pending_size, ' ', run);
    channel.pending_size += run;
  });
}

// After a write that failed at pending byte `failed`: the column and flag count every byte up
// to the failing one (a byte is counted before it is handed over), and nothing after it.
void RewindTo(PrinterChannel& channel, std::size_t failed) {
  std::uint8_t column = channel.pending_column;
  bool cr = channel.pending_cr;
  for (std::size_t i = 0; i <= failed && i < channel.pending_size; ++i) {
    const auto byte = static_cast<std::uint8_t>(channel.pending[i]);
    column = ColumnAfter(column, byte);
    // The LF right after a CR is that CR's own and leaves the flag set.
    const bool own_lf = byte == kLineFeed && i > 0 &&
                        static_cast<std::uint8_t>(channel.pending[i - 1]) == kCarriageReturn;
    if (!own_lf) cr = byte == kCarriageReturn;
  }
  channel.column = column;
  channel.cr_flag = cr;
}

// No bytes pending any more: the next ones start from the state as it stands.
void ClearPending(PrinterChannel& channel) {
  channel.pending_size = 0;
  channel.pending_column = channel.column;
  channel.pending_cr = channel.cr_flag;
}

void HandOver(PrinterChannel& channel) {
  if (channel.pending_size == 0) return;
  if (channel.recording) {
    channel.recording->append(channel.pending.get() + channel.recorded_from,
                              channel.pending_size - channel.recorded_from);
    channel.recorded_from = 0;
  }
  const WriteResult result =
      channel.device->Write(std::as_bytes(std::span(channel.pending.get(), channel.pending_size)));
  if (!result.ok) RewindTo(channel, result.taken);
  ClearPending(channel);
  if (!result.ok) RaiseDeviceError(channel, result.report);
}

void HandOverFullBlock(PrinterChannel& channel) {
  if (channel.pending_size >= kBlockSize) HandOver(channel);
}

// Hands the last bytes over and closes the device; the close may still report a failure (a
// print command that did not take the job). A failing last block abandons the device: what
// it has is not the whole stream.
void CloseDevice(PrinterChannel& channel) {
  try {
    HandOver(channel);
  } catch (const RaisedError&) {
    channel.device->Abandon();
    channel.device.reset();
    throw;
  }
  const std::optional<DeviceReport> report = channel.device->CloseAndReport();
  channel.device.reset();
  if (report) RaiseDeviceError(channel, *report);
}

// The bytes `compose` produces, from the state the channel is in, as the device gets them.
std::string RecordedCopy(PrinterChannel& channel, const std::function<void()>& compose) {
  std::string bytes;
  channel.recording = &bytes;
  channel.recorded_from = channel.pending_size;
  struct RecordingEnd {
    PrinterChannel& channel;
    ~RecordingEnd() { channel.recording = nullptr; }
  } end{channel};
  compose();
  if (channel.pending_size > channel.recorded_from) {
    bytes.append(channel.pending.get() + channel.recorded_from,
                 channel.pending_size - channel.recorded_from);
  }
  return bytes;
}

// One more copy of `bytes`, which the channel produced from the column it is at and which left
// it there, with the CR flag `cr_after`; like an item, it fits the buffer after less than a block.
void RepeatCopy(PrinterChannel& channel, std::string_view bytes, bool cr_after) {
  std::memcpy(channel.pending.get() + channel.pending_size, bytes.data(), bytes.size());
  channel.pending_size += bytes.size();
  channel.cr_flag = cr_after;
  HandOverFullBlock(channel);
}

}  // namespace

void PrinterCopies(int copies, const std::function<void()>& compose) {
  PrinterChannel& channel = Channel();
  if (copies < 1) return;
  // Copies are recorded until one is the same as the one before and left the channel as it found
  // it: from then on composing would give those bytes again.
  std::string previous = RecordedCopy(channel, compose);
  int copy = 2;
  for (; copy <= copies; ++copy) {
    const std::uint8_t column = channel.column;
    const int width = channel.width;
    std::string bytes = RecordedCopy(channel, compose);
    const bool repeats =
        bytes == previous && channel.column == column && channel.width == width && channel.device;
    previous = std::move(bytes);
    if (repeats) break;
  }
  const bool cr_after = channel.cr_flag;
  for (++copy; copy <= copies; ++copy) {
    if (previous.size() <= kMostPerItem) {
      RepeatCopy(channel, previous, cr_after);
    } else {
      compose();
    }
  }
}

void AttachPrinter(PrinterDeviceFactory& factory) { Channel().factory = &factory; }

int PrinterWidth() { return Channel().width; }
int PrinterColumn() { return Channel().column; }

void SetPrinterWidth(int columns) {
  if (columns < 1 || columns > kUnlimitedWidth) RaiseError(kIllegalFunctionCall);
  Channel().width = columns;
}

void PrinterWrite(const Text& text, LineEnd line_end) {
  PrinterChannel& channel = Channel();
  if (!WriteWithinLine(channel, text.bytes(), line_end)) {
    WriteByBytes(channel, text.bytes(), line_end);
  }
  HandOverFullBlock(channel);
}

void PrinterSpaces(int count) {
  PrinterChannel& channel = Channel();
  SendSpaces(channel, SpaceItemCount(count, channel.width));
  HandOverFullBlock(channel);
}

void FlushPrinter() {
  PrinterChannel& channel = Channel();
  if (channel.device) HandOver(channel);
}

void PrinterClose() {
  PrinterChannel& channel = Channel();
  if (!channel.device) return;
  // A print job goes on across the close of the files: it ends at the menu's key wait.
  if (channel.device->MakesJobs()) {
    HandOver(channel);
    return;
  }
  CloseDevice(channel);
}

void EndPrintJob() {
  PrinterChannel& channel = Channel();
  if (channel.device && channel.device->MakesJobs()) CloseDevice(channel);
}

void AbandonPrintJob() {
  PrinterChannel& channel = Channel();
  if (!channel.device || !channel.device->MakesJobs()) return;
  channel.device->Abandon();
  channel.device.reset();
  ClearPending(channel);
}

const std::string& PrinterFailureNote() { return Channel().failure_note; }

void ResetPrinterForTest() {
  PrinterChannel& channel = Channel();
  if (channel.device) channel.device->Abandon();
  channel = PrinterChannel{};
}

}  // namespace quorvent
