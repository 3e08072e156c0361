// Reading a DOS diskette through libdsk: its sectors as a ByteSource for the FAT reader, libdsk's
// errors in plain words, and the child process and private copy that every read goes through.

#include "drives/libdsk_drive.h"

// clang-format off
#include <stddef.h>  // libdsk.h uses size_t without including what defines it
#include <libdsk.h>
// clang-format on
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "drives/contained_read.h"
#include "drives/fat_volume.h"

namespace drives {
namespace {

/// The largest sector libdsk may hand over, with room to spare: a driver that copies a sector as
/// large as its image claims must still land inside the buffer.
constexpr std::size_t kSectorBuffer = 64 * 1024;
constexpr std::size_t kLargestSector = 8192;

[[noreturn]] void Fail(DriveFailure failure, const std::string& why) {
  throw DriveError(failure, why);
}

/// libdsk's own words for `err`, without their full stop.
std::string LibdskSays(dsk_err_t err) {
  std::string text = dsk_strerror(err);
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  return "libdsk: " + text;
}

/// libdsk reports progress ("Loading IMD file into memory") through these; a listing has no room
/// for it.
void Quiet(const char*) {}
void QuietEnd() {}

/// Drivers that take any file at all, as sectors one after another: for them, found from the
/// content means nothing was found.
bool TakesAnything(const char* driver) {
  static const char* const kHeaderless[] = {"raw", "rawoo", "rawob", "logical", "cfi"};
  return std::any_of(std::begin(kHeaderless), std::end(kHeaderless),
                     [&](const char* name) { return std::strcmp(driver, name) == 0; });
}

/// Why dsk_open failed. A floppy device's system errors are real ones; for an image libdsk
/// leaves errno as some earlier call left it, so it says nothing.
[[noreturn]] void OpenFailed(dsk_err_t err, bool device) {
  switch (err) {
    case DSK_ERR_NOTME:
    case DSK_ERR_NODRVR:
      Fail(DriveFailure::kGeneralFailure, "not a disk image libdsk knows");
    case DSK_ERR_NOTRDY:
      Fail(DriveFailure::kNotReady, "no diskette in the drive");
    case DSK_ERR_SYSERR:
      if (!device) Fail(DriveFailure::kGeneralFailure, "damaged disk image: libdsk cannot open it");
      if (errno == EACCES || errno == EPERM) {
        Fail(DriveFailure::kNotReady, "permission denied (add yourself to the group that owns it)");
      }
      if (errno == ENXIO || errno == ENODEV) Fail(DriveFailure::kNotReady, "no such floppy drive");
      Fail(errno == EIO ? DriveFailure::kGeneralFailure : DriveFailure::kNotReady,
           std::strerror(errno));
    default:
      Fail(DriveFailure::kGeneralFailure, "damaged disk image (" + LibdskSays(err) + ")");
  }
}

/// An open libdsk drive, closed on every way out.
struct OpenDisk {
  DSK_PDRIVER drive = nullptr;
  OpenDisk() = default;
  OpenDisk(const OpenDisk&) = delete;
  OpenDisk& operator=(const OpenDisk&) = delete;
  ~OpenDisk() {
    if (drive) dsk_close(&drive);
  }
};

/// The diskette's logical sectors, in the order of the geometry libdsk found from its boot
/// sector, as one run of bytes.
class LibdskSource : public ByteSource {
 public:
  LibdskSource(DSK_PDRIVER drive, const DSK_GEOMETRY& geometry)
      : drive_(drive), geometry_(geometry), sector_(kSectorBuffer) {
    bool sane = geometry.dg_secsize >= 128 && geometry.dg_secsize <= kLargestSector &&
                geometry.dg_cylinders > 0 && geometry.dg_cylinders <= 1024 &&
                geometry.dg_heads > 0 && geometry.dg_heads <= 255 && geometry.dg_sectors > 0 &&
                geometry.dg_sectors <= 255;
    if (!sane) Fail(DriveFailure::kGeneralFailure, "libdsk finds no sensible geometry in it");
    sectors_ = std::uint64_t{geometry.dg_cylinders} * geometry.dg_heads * geometry.dg_sectors;
  }
  std::uint64_t Size() const override { return sectors_ * geometry_.dg_secsize; }

  void Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (offset > Size() || out.size() > Size() - offset) {
      Fail(DriveFailure::kGeneralFailure, "read past the end of the diskette");
    }
    std::size_t done = 0;
    while (done < out.size()) {
      std::uint64_t at = offset + done;
      Load(at / geometry_.dg_secsize);
      std::size_t within = static_cast<std::size_t>(at % geometry_.dg_secsize);
      std::size_t n = std::min(geometry_.dg_secsize - within, out.size() - done);
      std::memcpy(out.data() + done, sector_.data() + within, n);
      done += n;
    }
  }

 private:
  void Load(std::uint64_t sector) {
    if (loaded_ && loaded_sector_ == sector) return;
    loaded_ = false;
    dsk_err_t err = dsk_lread(drive_, &geometry_, sector_.data(), static_cast<dsk_lsect_t>(sector));
    if (err == DSK_ERR_NOTRDY) Fail(DriveFailure::kNotReady, "no diskette in the drive");
    if (err != DSK_ERR_OK) {
      Fail(DriveFailure::kGeneralFailure,
           "cannot read sector " + std::to_string(sector) + " (" + LibdskSays(err) + ")");
    }
    loaded_ = true;
    loaded_sector_ = sector;
  }

  DSK_PDRIVER drive_;  // owned by the caller's OpenDisk, which outlives the source
  DSK_GEOMETRY geometry_;
  std::vector<std::uint8_t> sector_;
  std::uint64_t sectors_ = 0;
  bool loaded_ = false;
  std::uint64_t loaded_sector_ = 0;
};

/// A folder of its own for what libdsk unpacks while it reads (a compressed image goes to a
/// temporary file), removed with all in it afterwards, even when the reader was killed.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvent-dskXXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

/// A copy of the `size` bytes of `fd` in memory, as a file descriptor libdsk may open, and
/// write to if it likes, by its /proc path.
int CopyToMemory(int fd, std::uint64_t size) {
  int copy = memfd_create("diskette-image", 0);
  if (copy < 0)
    Fail(DriveFailure::kGeneralFailure, std::string("cannot copy it: ") + strerror(errno));
  std::vector<char> buffer(1 << 16);
  for (std::uint64_t at = 0; at < size;) {
    ssize_t n = pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(DriveFailure::kGeneralFailure, std::string("cannot read: ") + strerror(errno));
    if (n == 0) break;  // shorter now than when it was measured: libdsk sees what there is
    if (write(copy, buffer.data(), static_cast<std::size_t>(n)) != n) {
      Fail(DriveFailure::kGeneralFailure, std::string("cannot copy it: ") + strerror(errno));
    }
    at += static_cast<std::uint64_t>(n);
  }
  return copy;
}

}  // namespace

RootDirectory ReadRootThroughLibdsk(const std::string& path, const char* type) {
  dsk_reportfunc_set(Quiet, QuietEnd);
  OpenDisk disk;
  dsk_err_t err = dsk_open(&disk.drive, path.c_str(), type, nullptr);
  if (err != DSK_ERR_OK) {
    disk.drive = nullptr;
    OpenFailed(err, type != nullptr);
  }
  if (!type && TakesAnything(dsk_drvname(disk.drive))) {
    Fail(DriveFailure::kGeneralFailure, "not a disk image libdsk knows");
  }
  DSK_GEOMETRY geometry{};
  err = dsk_getgeom(disk.drive, &geometry);
  if (err == DSK_ERR_NOTRDY) Fail(DriveFailure::kNotReady, "no diskette in the drive");
  if (err != DSK_ERR_OK) {
    Fail(DriveFailure::kGeneralFailure,
         "holds no DOS diskette: libdsk finds no DOS boot sector (" + LibdskSays(err) + ")");
  }
  LibdskSource source(disk.drive, geometry);
  std::vector<std::uint8_t> first(std::min<std::uint64_t>(source.Size(), kFirstSectorBytes));
  source.Read(0, first);
  BootSectorKind kind = ClassifyBootSector(first);
  if (kind != BootSectorKind::kFat) Fail(DriveFailure::kGeneralFailure, WhyNoDiskette(kind));
  return ReadFatRoot(source);
}

RootDirectory ReadImageThroughLibdsk(int fd, std::uint64_t size) {
  if (size > kLargestLibdskImage) {
    Fail(DriveFailure::kGeneralFailure,
         "too large for a diskette image (" + std::to_string(size >> 20) + " MB)");
  }
  ScratchFolder scratch;
  return ReadRootContained(
      [&] {
        if (!scratch.path().empty()) setenv("TMPDIR", scratch.path().c_str(), 1);
        int copy = CopyToMemory(fd, size);
        return ReadRootThroughLibdsk("/proc/self/fd/" + std::to_string(copy), nullptr);
      },
      std::chrono::seconds(kLibdskImageSeconds), "libdsk");
}

RootDirectory ReadFloppyThroughLibdsk(const std::string& path) {
  return ReadRootContained([&] { return ReadRootThroughLibdsk(path, "floppy"); },
                           std::chrono::seconds(kLibdskFloppySeconds), "libdsk");
}

}  // namespace drives
