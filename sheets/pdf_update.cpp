/*
 * Watches a PDF go by in pieces, raises its version digit, and builds the text that appends a
 * changed catalogue. Pass hands each piece to NoteBytes, which counts offsets, keeps the last
 * bytes and collects the catalogue across calls. Update reads that state, so it gives a usable
 * result only after the last piece has passed.
 */
#include "sheets/pdf_update.h"

#include <cctype>
#include <cstdio>
#include <string_view>

namespace quorvent::sheets {

namespace {

constexpr std::string_view kCatalogueMark = "<< /Type /Catalog";
constexpr std::string_view kEndObject = "endobj";
// The mark is 17 bytes, so when it is split at most 16 of these 64 belong to it; the rest still
// hold the "N 0 obj" before it.
constexpr std::size_t kWindow = 64;
constexpr std::size_t kTail = 4096;

// The number before `key` in `text` ("/Size 12"), or -1.
std::int64_t NumberAfter(std::string_view text, std::string_view key) {
  const std::size_t at = text.rfind(key);
  if (at == std::string_view::npos) return -1;
  std::size_t i = at + key.size();
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  // Stays -1 when no digit follows the key, so a missing number differs from a real 0.
  std::int64_t value = -1;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    value = (value < 0 ? 0 : value * 10) + (text[i] - '0');
  return value;
}

// The object number of "N 0 obj" that ends just before `at` in `text`, or -1.
std::int64_t ObjectNumberBefore(std::string_view text, std::size_t at) {
  const std::size_t obj = text.rfind(" 0 obj", at);
  if (obj == std::string_view::npos) return -1;
  std::size_t start = obj;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) --start;
  if (start == obj) return -1;
  return std::stoll(std::string(text.substr(start, obj - start)));
}

}  // namespace

std::string_view PdfPrintScalingUpdate::Pass(const unsigned char* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string_view out = bytes;
  // /PrintScaling came with PDF 1.6; the library's header says 1.4 or 1.5, in pieces perhaps.
  constexpr std::int64_t kMinorVersionAt = 7;
  // The digit is at offset 7. With pieces of 5 and 3 bytes, the second call has written_ = 5 and
  // changes its byte 2.
  if (written_ < kMinorVersionAt + 1) {
    start_.append(bytes.substr(0, static_cast<std::size_t>(kMinorVersionAt + 1 - written_)));
    const std::int64_t at = kMinorVersionAt - written_;
    if (at >= 0 && at < static_cast<std::int64_t>(size) && start_.starts_with("%PDF-1.") &&
        (start_[kMinorVersionAt] == '4' || start_[kMinorVersionAt] == '5')) {
      // The returned view points into this member, so it must outlive the call.
      header_ = std::string(bytes);
      header_[static_cast<std::size_t>(at)] = '6';
      out = header_;
    }
  }
  NoteBytes(bytes);
  return out;
}

void PdfPrintScalingUpdate::NoteBytes(std::string_view bytes) {
  written_ += static_cast<std::int64_t>(bytes.size());
  tail_.append(bytes);
  if (tail_.size() > kTail) tail_.erase(0, tail_.size() - kTail);
  // The count and the tail above must go on after the catalogue is complete, since Update needs
  // both.
  if (catalogue_number_ >= 0 && !in_catalogue_) return;
  const std::string seen = window_ + std::string(bytes);
  if (in_catalogue_) {
    // Only the new bytes: those in window_ are already in catalogue_.
    catalogue_.append(bytes);
  } else if (const std::size_t mark = seen.find(kCatalogueMark); mark != std::string::npos) {
    catalogue_number_ = ObjectNumberBefore(seen, mark);
    if (catalogue_number_ < 0) return;
    in_catalogue_ = true;
    catalogue_ = seen.substr(mark);
  }
  if (in_catalogue_) {
    if (const std::size_t end = catalogue_.find(kEndObject); end != std::string::npos) {
      catalogue_.resize(end);
      in_catalogue_ = false;
    }
  }
  window_ = seen.size() > kWindow ? seen.substr(seen.size() - kWindow) : seen;
}

std::optional<std::string> PdfPrintScalingUpdate::Update() const {
  if (catalogue_number_ < 0 || in_catalogue_) return std::nullopt;
  // The last ">>" closes the catalogue itself; nested dictionaries close earlier.
  const std::size_t dict_end = catalogue_.rfind(">>");
  const std::size_t trailer = tail_.rfind("trailer");
  if (dict_end == std::string::npos || trailer == std::string::npos) return std::nullopt;
  const std::string_view end(std::string_view(tail_).substr(trailer));
  const std::int64_t size = NumberAfter(end, "/Size");
  const std::int64_t info = NumberAfter(end, "/Info");
  const std::int64_t previous = NumberAfter(end, "startxref");
  if (size < 0 || previous < 0) return std::nullopt;

  std::string update = "\n";
  // Skips the newline that opens the update: after 1000 bytes the object starts at 1001.
  const std::int64_t object_at = written_ + 1;
  update += std::to_string(catalogue_number_) + " 0 obj\n" + catalogue_.substr(0, dict_end) +
            "   /ViewerPreferences << /PrintScaling /None >>\n>>\nendobj\n";
  // Must be taken before the table is appended, while the update's end is where "xref" will start.
  const std::int64_t xref_at = written_ + static_cast<std::int64_t>(update.size());
  char entry[32];
  // Cross-reference entries are exactly 20 bytes: 1001 gives "0000001001 00000 n ", then a
  // newline.
  std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(object_at));
  update += "xref\n0 1\n0000000000 65535 f \n" + std::to_string(catalogue_number_) + " 1\n" +
            entry + "trailer\n<< /Size " + std::to_string(size) + " /Root " +
            std::to_string(catalogue_number_) + " 0 R";
  if (info >= 0) update += " /Info " + std::to_string(info) + " 0 R";
  // /Prev leads readers to the earlier table for the objects not repeated here.
  update += " /Prev " + std::to_string(previous) + " >>\nstartxref\n" + std::to_string(xref_at) +
            "\n%%EOF\n";
  return update;
}

}  // namespace quorvent::sheets
