#include "collection/archives.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "collection/disk_reader.h"
#include "drives/image_kinds.h"
#include "process/owned_fd.h"

namespace catalogue {
namespace {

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

bool IsImageName(const std::string& name) { return drives::IsImageName(name); }

bool IsImageFile(const std::string& path) {
  // Never waits: a FIFO or a device is no image file, and is not opened as one.
  process::OwnedFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat info {};
  if (!fd.valid() || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::uint8_t start[drives::kImageStartBytes];
  const ssize_t got = pread(fd.get(), start, sizeof start, 0);
  return got > 0 &&
         drives::ImageKindOf(std::span<const std::uint8_t>(start, static_cast<std::size_t>(got)),
                             static_cast<std::uint64_t>(info.st_size)) != nullptr;
}

bool IsImageContent(std::span<const std::uint8_t> bytes) {
  return drives::ImageKindOf(bytes.first(std::min(bytes.size(), drives::kImageStartBytes)),
                             bytes.size()) != nullptr;
}

namespace {

/// Where ReadMembers() is: how deep among archives within archives (1: the file itself), the
/// chain of members that led there ("disks/set1.zip//"), and whom it tells.
struct Nesting {
  int depth = 1;
  std::string chain;
  const MemberFn& found;
  const PassedFn& passed;
  const RefusedFn& refused;
  std::size_t& members;  ///< files met so far, at every depth
};

/// A member's size when its header gives it, else nothing: it was found larger as it was read.
std::string TooLarge(std::optional<std::uint64_t> size) {
  return "too large for a diskette image (" +
         (size ? std::to_string(*size) : "more than " + std::to_string(kLargestImage)) + " bytes)";
}

void ReadNested(std::span<const std::uint8_t> bytes, const std::string& member,
                const Nesting& outer);

/// Reads the member at hand into `bytes`, up to kLargestImage: false when it is larger.
bool ReadMemberBytes(archive* reader, const std::string& name, std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> block(1 << 16);
  bytes.clear();
  for (;;) {
    la_ssize_t n = archive_read_data(reader, block.data(), block.size());
    if (n < 0) Fail(reader, name);
    if (n == 0) return true;
    if (bytes.size() + static_cast<std::size_t>(n) > kLargestImage) return false;
    bytes.insert(bytes.end(), block.data(), block.data() + n);
  }
}

/// Lists the images of an archive opened in `reader` (`name` is what an error names; `lone`
/// when it is one compressed file), and those of the archives inside it down to kArchiveDepth.
/// A member is read into memory only up to kLargestImage, so that no archive, however it is
/// made, takes more memory than the largest image at each depth; an image larger is told to
/// `refused`, and past kMostMembers files the whole archive is refused (TooManyMembers). What
/// is no image is told to `passed`, never dropped unsaid.
void ReadMembers(archive* reader, const std::string& name, bool lone, const Nesting& at) {
  std::vector<std::uint8_t> bytes;
  archive_entry* entry = nullptr;
  for (;;) {
    int status = archive_read_next_header(reader, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) Fail(reader, name);
    std::string member =
        lone ? std::filesystem::path(name).stem().string()
             : std::string(archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "");
    if (!lone && archive_entry_filetype(entry) != AE_IFREG) {
      archive_read_data_skip(reader);
      continue;
    }
    if (++at.members > kMostMembers) {
      throw TooManyMembers(std::filesystem::path(name).filename().string() + ": more than " +
                           std::to_string(kMostMembers) +
                           " members, more than any diskette set holds; none was kept");
    }
    const bool named = IsImageName(member), inner = !named && IsArchiveName(member);
    std::string why;
    if (inner && at.depth >= kArchiveDepth) why = "an archive deeper than the archives read";
    bool too_large = false;
    if (why.empty() && archive_entry_size_is_set(entry) &&
        static_cast<std::uint64_t>(archive_entry_size(entry)) > kLargestImage) {
      why = TooLarge(static_cast<std::uint64_t>(archive_entry_size(entry)));
      too_large = true;
    } else if (why.empty() && !ReadMemberBytes(reader, name, bytes)) {
      why = TooLarge(std::nullopt);
      too_large = true;
    }
    // A member of another name is an image when its contents say so.
    const bool image = named || (why.empty() && !inner && IsImageContent(bytes));
    if (why.empty() && !image && !inner) why = "not a diskette image";
    if (!why.empty()) {
      // An image too large is a disk that could not be read; the rest is only named.
      if (named && too_large && at.refused) {
        at.refused(at.chain + member, why);
      } else if (at.passed) {
        at.passed(at.chain + member, why);
      }
      // A lone compressed file holds nothing after its one member: the rest (a bomb's
      // gigabytes) need not be unpacked.
      if (lone) return;
      archive_read_data_skip(reader);
      continue;
    }
    if (image) {
      at.found(at.chain + member, bytes);
    } else {
      ReadNested(bytes, member, at);
    }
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

std::optional<std::string> NotAFile(unsigned mode) {
  if (S_ISREG(mode)) return std::nullopt;
  if (S_ISFIFO(mode)) return "a FIFO, not a file";
  if (S_ISSOCK(mode)) return "a socket, not a file";
  if (S_ISCHR(mode)) return "a character device, not a file or a drive";
  if (S_ISBLK(mode)) return "a block device, read as a drive only when it is named";
  if (S_ISDIR(mode)) return "a folder, not a file";
  return "not a file";
}

void ReadArchive(const std::string& path, const MemberFn& found, const PassedFn& passed,
                 const RefusedFn& refused) {
  const std::string shown = std::filesystem::path(path).filename().string();
  // Without waiting: a FIFO given an archive's name would hold the open for ever.
  process::OwnedFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!fd.valid() || fstat(fd.get(), &info) != 0) {
    throw std::runtime_error(shown + ": " + std::strerror(errno));
  }
  if (std::optional<std::string> why = NotAFile(info.st_mode)) {
    throw std::runtime_error(shown + ": " + *why);
  }
  bool lone = IsLoneCompressed(path);
  // The reader is freed before the descriptor it reads is closed.
  std::unique_ptr<archive, ArchiveCloser> reader = NewReader(path, lone);
  if (archive_read_open_fd(reader.get(), fd.get(), 1 << 16) != ARCHIVE_OK) {
    Fail(reader.get(), path);
  }
  std::size_t members = 0;
  ReadMembers(reader.get(), path, lone, {1, "", found, passed, refused, members});
}

namespace {

void ReadBytes(std::span<const std::uint8_t> bytes, const std::string& name, const Nesting& at) {
  bool lone = IsLoneCompressed(name);
  std::unique_ptr<archive, ArchiveCloser> reader = NewReader(name, lone);
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    Fail(reader.get(), name);
  }
  ReadMembers(reader.get(), name, lone, at);
}

/// An archive inside an archive: its images are found under the chain that leads to it; one
/// that cannot be read is passed over with the reason, the rest of the outer one read on.
void ReadNested(std::span<const std::uint8_t> bytes, const std::string& member,
                const Nesting& outer) {
  Nesting inner{outer.depth + 1, outer.chain + member + "//",
                outer.found,     outer.passed,
                outer.refused,   outer.members};
  try {
    ReadBytes(bytes, member, inner);
  } catch (const TooManyMembers&) {
    throw;  // the outer archive is refused as a whole
  } catch (const std::runtime_error& error) {
    if (outer.passed) outer.passed(outer.chain + member, error.what());
  }
}

}  // namespace

void ReadArchiveBytes(std::span<const std::uint8_t> bytes, const std::string& name,
                      const MemberFn& found, const PassedFn& passed, const RefusedFn& refused) {
  std::size_t members = 0;
  ReadBytes(bytes, name, {1, "", found, passed, refused, members});
}

}  // namespace catalogue
