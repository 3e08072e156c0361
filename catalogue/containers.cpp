#include "catalogue/containers.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

#include "catalogue/disk_reader.h"

namespace catalogue {
namespace {

std::string LowerExtension(const std::string& name) {
  std::string extension = std::filesystem::path(name).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

[[noreturn]] void Fail(archive* a, const std::string& path) {
  const char* why = archive_error_string(a);
  throw std::runtime_error(std::filesystem::path(path).filename().string() + ": " +
                           (why ? why : "not an archive that can be read"));
}

}  // namespace

bool IsArchiveName(const std::string& name) {
  std::string lower = Lower(name);
  for (const char* end : {".zip", ".7z", ".tar", ".tgz", ".tar.gz", ".tar.bz2", ".tar.xz", ".gz"}) {
    if (EndsWith(lower, end)) return true;
  }
  return false;
}

bool IsImageName(const std::string& name) {
  static const char* const kImages[] = {".img", ".ima",  ".imd", ".td0", ".dsk",  ".cqm", ".sap",
                                        ".vfd", ".flp",  ".dim", ".xdf", ".360",  ".720", ".144",
                                        ".288", ".ldbs", ".cfi", ".jv3", ".qrst", ".dmk"};
  std::string extension = LowerExtension(name);
  return std::find(std::begin(kImages), std::end(kImages), extension) != std::end(kImages);
}

void ReadArchive(const std::string& path, const MemberFn& found) {
  std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
  archive_read_support_filter_all(reader.get());
  archive_read_support_format_all(reader.get());
  // A lone compressed file has no format of its own: its contents are the one member.
  bool lone = EndsWith(Lower(path), ".gz") && !EndsWith(Lower(path), ".tar.gz");
  if (lone) archive_read_support_format_raw(reader.get());
  if (archive_read_open_filename(reader.get(), path.c_str(), 1 << 16) != ARCHIVE_OK) {
    Fail(reader.get(), path);
  }
  std::vector<std::uint8_t> bytes;
  archive_entry* entry = nullptr;
  for (;;) {
    int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) Fail(reader.get(), path);
    std::string member =
        lone ? std::filesystem::path(path).stem().string()
             : std::string(archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "");
    bool regular = lone || archive_entry_filetype(entry) == AE_IFREG;
    if (!regular || !IsImageName(member) ||
        (archive_entry_size_is_set(entry) &&
         static_cast<std::uint64_t>(archive_entry_size(entry)) > kLargestImage)) {
      archive_read_data_skip(reader.get());
      continue;
    }
    bytes.clear();
    std::uint8_t block[1 << 16];
    for (;;) {
      la_ssize_t n = archive_read_data(reader.get(), block, sizeof block);
      if (n < 0) Fail(reader.get(), path);
      if (n == 0) break;
      bytes.insert(bytes.end(), block, block + n);
      if (bytes.size() > kLargestImage) break;
    }
    if (bytes.size() > kLargestImage) continue;
    found(member, bytes);
  }
}

}  // namespace catalogue
