// The printer channel. Bytes are counted and line-broken one at a time, exactly as they are
// produced, but handed to the device in blocks: when a block is full, at the end of a print
// statement that is followed by a wait (BeforeWait flushes), and at the close. A long label job
// therefore costs one write per block, not one per byte or per item.
//
// Invariant: `pending` holds bytes produced but not yet handed over, and is empty whenever the
// device is closed. `pending_column`/`pending_cr` are the column and CR flag before its first
// byte, so that after a failed write the state can be brought to the failing byte.

#include "services/printer.h"

#include <cstdint>
#include <span>
#include <string>

#include "services/errors.h"

namespace quorvent {
namespace {

constexpr int kUnlimitedWidth = 255;
constexpr int kInitialWidth = 80;
constexpr std::size_t kBlockSize = 8192;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr int kIllegalFunctionCall = 5;

struct PrinterChannel {
  int width = kInitialWidth;
  std::uint8_t column = 0;  // wraps like the 8-bit count it is; only width 255 lets it run on
  bool cr_flag = false;     // the last byte handed over was a CR (with its LF)
  PrinterDeviceFactory* factory = nullptr;
  std::unique_ptr<PrinterDevice> device;
  std::string pending;
  std::uint8_t pending_column = 0;
  bool pending_cr = false;
};

PrinterChannel& Channel() {
  static PrinterChannel channel;
  return channel;
}

std::uint8_t ColumnAfter(std::uint8_t column, std::uint8_t byte) {
  if (byte >= kFirstPrintable) return static_cast<std::uint8_t>(column + 1);
  if (byte == kCarriageReturn) return 0;
  if (byte == kBackspace && column > 0) return static_cast<std::uint8_t>(column - 1);
  return column;
}

void OpenDevice(PrinterChannel& channel) {
  DeviceReport report;
  if (channel.factory) channel.device = channel.factory->Open(report);
  if (!channel.device) {
    report.at_open = true;
    RaiseError(PrinterErrorNumber(report));
  }
}

// The column count and the device's share of one byte; a CR takes its LF along.
void Emit(PrinterChannel& channel, std::uint8_t byte) {
  channel.column = ColumnAfter(channel.column, byte);
  channel.pending.push_back(static_cast<char>(byte));
  channel.cr_flag = byte == kCarriageReturn;
  if (channel.cr_flag) channel.pending.push_back(static_cast<char>(kLineFeed));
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

// After a write that failed at pending byte `failed`: the column and flag count every byte up
// to the failing one (a byte is counted before it is handed over), and nothing after it.
void RewindTo(PrinterChannel& channel, std::size_t failed) {
  std::uint8_t column = channel.pending_column;
  bool cr = channel.pending_cr;
  for (std::size_t i = 0; i <= failed && i < channel.pending.size(); ++i) {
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

void HandOver(PrinterChannel& channel) {
  if (channel.pending.empty()) return;
  const WriteResult result = channel.device->Write(std::as_bytes(std::span(channel.pending)));
  if (!result.ok) {
    RewindTo(channel, result.taken);
    channel.pending.clear();
    channel.pending_column = channel.column;
    channel.pending_cr = channel.cr_flag;
    RaiseError(PrinterErrorNumber(result.report));
  }
  channel.pending.clear();
  channel.pending_column = channel.column;
  channel.pending_cr = channel.cr_flag;
}

void HandOverFullBlock(PrinterChannel& channel) {
  if (channel.pending.size() >= kBlockSize) HandOver(channel);
}

}  // namespace

void AttachPrinter(PrinterDeviceFactory& factory) { Channel().factory = &factory; }

int PrinterWidth() { return Channel().width; }
int PrinterColumn() { return Channel().column; }

void SetPrinterWidth(int columns) {
  if (columns < 1 || columns > kUnlimitedWidth) RaiseError(kIllegalFunctionCall);
  Channel().width = columns;
}

void PrinterWrite(const Text& text, LineEnd line_end) {
  PrinterChannel& channel = Channel();
  // Unlike the screen, a column beyond the width (left by a narrower width set since) also
  // starts a new line.
  if (channel.width != kUnlimitedWidth &&
      (ItemNeedsNewLine(channel.column, channel.width, static_cast<int>(text.size())) ||
       channel.column > channel.width)) {
    SendLineEnd(channel);
  }
  for (std::size_t i = 0; i < text.size(); ++i) SendByte(channel, text[i]);
  if (line_end == kLineEnd) SendLineEnd(channel);
  HandOverFullBlock(channel);
}

void PrinterSpaces(int count) {
  PrinterChannel& channel = Channel();
  const int spaces = SpaceItemCount(count, channel.width);
  for (int i = 0; i < spaces; ++i) SendByte(channel, ' ');
  HandOverFullBlock(channel);
}

void FlushPrinter() {
  PrinterChannel& channel = Channel();
  if (channel.device) HandOver(channel);
}

void PrinterClose() {
  PrinterChannel& channel = Channel();
  if (!channel.device) return;
  try {
    HandOver(channel);
  } catch (const RaisedError&) {
    channel.device->Close();
    channel.device.reset();
    throw;
  }
  const std::optional<DeviceReport> report = channel.device->CloseAndReport();
  channel.device.reset();
  if (report) RaiseError(PrinterErrorNumber(*report));
}

void ResetPrinterForTest() {
  PrinterChannel& channel = Channel();
  if (channel.device) channel.device->Close();
  channel = PrinterChannel{};
}

}  // namespace quorvent
