#include "catalogue/containers.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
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

namespace {

/// Lists the images of an archive opened in `reader` (`name` is what an error names; `lone`
/// when it is one compressed file). A member is read into memory only up to kLargestImage, so
/// that no archive, however it is made, takes more memory than the largest image.
void ReadMembers(archive* reader, const std::string& name, bool lone, const MemberFn& found) {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> block(1 << 16);
  archive_entry* entry = nullptr;
  for (;;) {
    int status = archive_read_next_header(reader, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) Fail(reader, name);
    std::string member =
        lone ? std::filesystem::path(name).stem().string()
             : std::string(archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "");
    bool regular = lone || archive_entry_filetype(entry) == AE_IFREG;
    if (!regular || !IsImageName(member) ||
        (archive_entry_size_is_set(entry) &&
         static_cast<std::uint64_t>(archive_entry_size(entry)) > kLargestImage)) {
      archive_read_data_skip(reader);
      continue;
    }
    bytes.clear();
    bool too_large = false;
    while (!too_large) {
      la_ssize_t n = archive_read_data(reader, block.data(), block.size());
      if (n < 0) Fail(reader, name);
      if (n == 0) break;
      too_large = bytes.size() + static_cast<std::size_t>(n) > kLargestImage;
      if (!too_large) bytes.insert(bytes.end(), block.data(), block.data() + n);
    }
    if (too_large) {
      archive_read_data_skip(reader);
      continue;
    }
    found(member, bytes);
  }
}

/// A reader for the archive called `name`.
std::unique_ptr<archive, ArchiveCloser> NewReader(const std::string& name, bool lone) {
  std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
  if (!reader) throw std::bad_alloc();
  archive_read_support_filter_all(reader.get());
  // A compressed image ("disk.img.gz") is only ever the image: sniffing its contents for a
  // format would take one that begins with zeros for an empty tar, and lose it.
  if (!lone || !IsImageName(std::filesystem::path(name).stem().string())) {
    archive_read_support_format_all(reader.get());
  }
  // A lone compressed file has no format of its own: its contents are the one member.
  if (lone) archive_read_support_format_raw(reader.get());
  return reader;
}

bool IsLoneCompressed(const std::string& name) {
  return EndsWith(Lower(name), ".gz") && !EndsWith(Lower(name), ".tar.gz");
}

}  // namespace

void ReadArchive(const std::string& path, const MemberFn& found) {
  bool lone = IsLoneCompressed(path);
  std::unique_ptr<archive, ArchiveCloser> reader = NewReader(path, lone);
  if (archive_read_open_filename(reader.get(), path.c_str(), 1 << 16) != ARCHIVE_OK) {
    Fail(reader.get(), path);
  }
  ReadMembers(reader.get(), path, lone, found);
}

void ReadArchiveBytes(std::span<const std::uint8_t> bytes, const std::string& name,
                      const MemberFn& found) {
  bool lone = IsLoneCompressed(name);
  std::unique_ptr<archive, ArchiveCloser> reader = NewReader(name, lone);
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    Fail(reader.get(), name);
  }
  ReadMembers(reader.get(), name, lone, found);
}

}  // namespace catalogue
