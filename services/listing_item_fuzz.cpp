// libFuzzer target: any bytes as the listing file TEMP. The items that the files service reads
// from it (AtEndOfFile, then ReadItem while that gives 0, as every reader of a listing does) must
// be the items of a small, separate model of the reading rules: Ctrl-Z ends the data; spaces
// before an item are skipped; a quoted item runs to the next quote, then spaces, then a comma or
// a line end is taken; an unquoted item runs to a comma or a CR (with its LF), drops zero bytes,
// LFs and a CR right after dropped LFs, and loses its leading blanks and trailing spaces; nothing
// left before an item is error 62.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process/owned_fd.h"
#include "services/errors.h"
#include "services/files.h"

namespace {

// What a reader gets: an item's text, or the number of the error a ReadItem raised.
struct Result {
  std::string text;
  int error = 0;
  bool operator==(const Result&) const = default;
};

// The reading rules over the bytes in memory, one character at a time with one put back.
class Model {
 public:
  explicit Model(std::string_view bytes) : data_(bytes.substr(0, bytes.find('\x1A'))) {}

  bool AtEnd() const { return at_ >= data_.size(); }

  Result ReadItem() {
    while (!AtEnd() && data_[at_] == ' ') ++at_;
    if (AtEnd()) return {"", 62};
    if (data_[at_] == '"') {
      ++at_;
      return Quoted();
    }
    return Unquoted();
  }

 private:
  Result Quoted() {
    std::string text;
    while (!AtEnd() && data_[at_] != '"') {
      if (data_[at_] != '\0') text += data_[at_];
      ++at_;
    }
    if (AtEnd()) return Checked(text);
    ++at_;  // the closing quote
    while (!AtEnd() && data_[at_] == ' ') ++at_;
    if (!AtEnd() && data_[at_] == ',') {
      ++at_;
    } else if (!AtEnd() && data_[at_] == '\r') {
      ++at_;
      if (!AtEnd() && data_[at_] == '\n') ++at_;
    }
    return Checked(text);
  }

  Result Unquoted() {
    std::string collected;
    bool after_dropped_lf = false;
    while (!AtEnd()) {
      const char c = data_[at_++];
      if (c == ',') break;
      if (c == '\0') continue;
      if (c == '\n') {
        after_dropped_lf = true;
        continue;
      }
      if (c == '\r' && after_dropped_lf) {
        after_dropped_lf = false;
        continue;
      }
      if (c == '\r') {
        if (!AtEnd() && data_[at_] == '\n') ++at_;
        break;
      }
      after_dropped_lf = false;
      collected += c;
    }
    std::string_view text = collected;
    text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
    text.remove_suffix(text.size() - (text.find_last_not_of(' ') + 1));
    if (!text.empty() && text[0] == '"') {
      text.remove_prefix(1);
      text = text.substr(0, text.find('"'));
    }
    return Checked(std::string(text));
  }

  // A text holds at most 32767 bytes: a longer item is error 5.
  static Result Checked(std::string text) {
    if (text.size() > quorvent::Text::kMaxLength) return {"", 5};
    return {std::move(text), 0};
  }

  std::string_view data_;
  std::size_t at_ = 0;
};

// The files service reading the same bytes from a file.
std::vector<Result> ServiceItems(std::string_view bytes) {
  const process::OwnedFd file(memfd_create("TEMP", MFD_CLOEXEC));
  const int fd = file.get();
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::abort();
  }
  std::vector<Result> items;
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  quorvent::OpenForInput(quorvent::Text(name), 1);
  while (quorvent::AtEndOfFile(1) == 0) {
    quorvent::Text item = "unchanged";
    try {
      quorvent::ReadItem(1, item);
      items.push_back({std::string(item.bytes()), 0});
    } catch (const quorvent::RaisedError& error) {
      items.push_back({"", error.number});
      if (error.number != 62) break;  // cut short inside an item: where it stopped is no rule
    }
  }
  quorvent::CloseAllFiles();
  return items;
}

std::vector<Result> ModelItems(std::string_view bytes) {
  Model model(bytes);
  std::vector<Result> items;
  while (!model.AtEnd()) {
    items.push_back(model.ReadItem());
    if (items.back().error != 0 && items.back().error != 62) break;
  }
  return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (ServiceItems(bytes) != ModelItems(bytes)) std::abort();
  return 0;
}
