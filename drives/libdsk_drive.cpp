// Decoding a DOS diskette through libdsk: its geometry told from the boot sector or the media
// byte, its sectors in logical order, libdsk's errors in plain words, and the child process and
// private copy that every read goes through.

#include "drives/libdsk_drive.h"

// clang-format off
#include <stddef.h>  // libdsk.h uses size_t without including what defines it
#include <libdsk.h>
// clang-format on
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "drives/contained_read.h"
#include "drives/drive.h"
#include "drives/drive_errors.h"
#include "drives/fat_volume.h"
#include "drives/image_kinds.h"
#include "process/owned_fd.h"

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

std::string CannotRead(std::uint64_t sector, dsk_err_t err) {
  return "cannot read sector " + std::to_string(sector) + " (" + LibdskSays(err) + ")";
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

/// The sizes of raw images of the standard diskettes, 160K to 2.88M.
bool IsDisketteSize(std::uint64_t size) {
  static constexpr std::uint64_t kSizes[] = {163840, 184320,  327680,  368640,
                                             737280, 1228800, 1474560, 2949120};
  return std::find(std::begin(kSizes), std::end(kSizes), size) != std::end(kSizes);
}

/// The size of the file libdsk was given, or 0.
std::uint64_t FileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)
             ? static_cast<std::uint64_t>(info.st_size)
             : 0;
}

/// The driver that the first bytes of the image at `path` name beyond doubt (their signature in
/// the table of image kinds), or null. libdsk asks its drivers in turn whether a file is
/// theirs, and one asked early may take a file another's signature names.
const char* DriverByContent(const std::string& path) {
  std::uint8_t start[kImageStartBytes] = {};
  const process::OwnedFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return nullptr;
  const ssize_t got = pread(fd.get(), start, sizeof start, 0);
  if (got <= 0) return nullptr;
  const ImageKind* kind = ImageKindOf(
      std::span<const std::uint8_t>(start, static_cast<std::size_t>(got)), FileSize(path));
  // A string_view of the table's literals: each ends with its NUL.
  return kind && !kind->format.empty() && kind->format != "raw" ? kind->format.data() : nullptr;
}

/// A file that no driver recognised: a raw diskette whose boot sector was lost (the size of one
/// tells it), else an image in a format libdsk cannot detect, which must then be named.
[[noreturn]] void NotDetected(const std::string& path) {
  if (IsDisketteSize(FileSize(path))) {
    Fail(DriveFailure::kGeneralFailure, kDamagedBootSector);
  }
  throw DriveError(DriveFailure::kGeneralFailure, kNotDetected, DiskKind::kUndetected);
}

/// Why dsk_open failed. A floppy device's system errors are real ones; for an image libdsk
/// leaves errno as some earlier call left it, so it says nothing.
[[noreturn]] void OpenFailed(dsk_err_t err, bool device, const std::string& path) {
  switch (err) {
    case DSK_ERR_NOTME:
    case DSK_ERR_NODRVR:
      NotDetected(path);
    case DSK_ERR_NOTRDY:
      Fail(DriveFailure::kNotReady, "no diskette in the drive");
    case DSK_ERR_SYSERR:
      if (!device) Fail(DriveFailure::kGeneralFailure, "damaged disk image: libdsk cannot open it");
      if (errno == ENXIO || errno == ENODEV) Fail(DriveFailure::kNotReady, "no such floppy drive");
      ThrowFor(errno, true);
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

/// The diskette's logical sectors in the order of `geometry`, as one run of bytes; every sector
/// loaded is kept when `keep` is given, for a volume decoded only as far as it was read.
class LibdskSource : public ByteSource {
 public:
  LibdskSource(DSK_PDRIVER drive, const DSK_GEOMETRY& geometry, DecodedVolume* keep = nullptr)
      : drive_(drive), geometry_(geometry), sector_(kSectorBuffer), keep_(keep) {
    bool sane = geometry.dg_secsize >= 128 && geometry.dg_secsize <= kLargestSector &&
                geometry.dg_cylinders > 0 && geometry.dg_cylinders <= 1024 &&
                geometry.dg_heads > 0 && geometry.dg_heads <= 255 && geometry.dg_sectors > 0 &&
                geometry.dg_sectors <= 255;
    if (!sane) Fail(DriveFailure::kGeneralFailure, "libdsk finds no sensible geometry in it");
    sectors_ = std::uint64_t{geometry.dg_cylinders} * geometry.dg_heads * geometry.dg_sectors;
  }
  std::uint64_t Size() const override { return sectors_ * geometry_.dg_secsize; }
  std::uint64_t sectors() const { return sectors_; }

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

  /// Loads `sector`; libdsk's error when it cannot (a missing diskette is thrown at once).
  dsk_err_t TryLoad(std::uint64_t sector) {
    if (loaded_ && loaded_sector_ == sector) return DSK_ERR_OK;
    loaded_ = false;
    dsk_err_t err = dsk_lread(drive_, &geometry_, sector_.data(), static_cast<dsk_lsect_t>(sector));
    if (err == DSK_ERR_NOTRDY) Fail(DriveFailure::kNotReady, "no diskette in the drive");
    if (err != DSK_ERR_OK) return err;
    loaded_ = true;
    loaded_sector_ = sector;
    if (keep_) keep_->Put(sector, Sector());
    return err;
  }
  std::span<const std::uint8_t> Sector() const {
    return std::span<const std::uint8_t>(sector_).first(geometry_.dg_secsize);
  }

 private:
  void Load(std::uint64_t sector) {
    dsk_err_t err = TryLoad(sector);
    if (err != DSK_ERR_OK) Fail(DriveFailure::kGeneralFailure, CannotRead(sector, err));
  }

  DSK_PDRIVER drive_;  // owned by the caller's OpenDisk, which outlives the source
  DSK_GEOMETRY geometry_;
  std::vector<std::uint8_t> sector_;
  DecodedVolume* keep_;
  std::uint64_t sectors_ = 0;
  bool loaded_ = false;
  std::uint64_t loaded_sector_ = 0;
};

/// Whether every byte of `sector` is the same: a boot sector wiped or never written.
bool Uniform(std::span<const std::uint8_t> sector) {
  return std::all_of(sector.begin(), sector.end(), [&](std::uint8_t b) { return b == sector[0]; });
}

/// Whether the diskette has the sector numbers of the Amstrad CP/M formats: system from 0x41,
/// data from 0xC1.
bool IsAmstrad(const DSK_GEOMETRY& geometry) {
  return geometry.dg_secbase == 0x41 || geometry.dg_secbase == 0xC1;
}

/// Whether libdsk reads `boot` as a CP/M boot sector (PCW and +3, or CP/M-86).
bool IsCpmBootSector(std::span<const std::uint8_t> boot) {
  if (boot.size() < 512) return false;
  DSK_GEOMETRY ignored{};
  std::vector<unsigned char> copy(boot.begin(), boot.end());
  return dg_pcwgeom(&ignored, copy.data()) == DSK_ERR_OK ||
         dg_cpm86geom(&ignored, copy.data()) == DSK_ERR_OK;
}

[[noreturn]] void CpmDiskette() {
  throw DriveError(DriveFailure::kGeneralFailure, kCpmDiskette, DiskKind::kCpm);
}

/// `geometry` laid out as the FAT layout `fat` says, with the sides alternating as on every DOS
/// volume, whatever the driver reported.
void SetDosGeometry(DSK_GEOMETRY& geometry, const FatGeometry& fat) {
  geometry.dg_sidedness = SIDES_ALT;
  if (fat.sectors_per_track == 0 || fat.sectors_per_track > 255 || fat.heads == 0 ||
      fat.heads > 255) {
    return;  // the boot sector says nothing of its tracks: the driver's figures stand
  }
  geometry.dg_secsize = fat.bytes_per_sector;
  geometry.dg_sectors = fat.sectors_per_track;
  geometry.dg_heads = fat.heads;
  const std::uint64_t per_cylinder = std::uint64_t{fat.sectors_per_track} * fat.heads;
  geometry.dg_cylinders =
      static_cast<dsk_pcyl_t>((fat.total_sectors + per_cylinder - 1) / per_cylinder);
}

/// The layout of a diskette of a later format without parameter block (F9: 720K or 1.2M, F0:
/// 1.44M or 2.88M) whose size libdsk did not tell: the largest format whose last sector the
/// diskette holds.
std::optional<FatGeometry> SizeByLastSector(DSK_PDRIVER drive,
                                            std::span<const std::uint8_t> fat_start) {
  struct Candidate {
    std::uint8_t media;
    dsk_format_t format;
    bool doubled;  ///< 2.88M: the 1.44M format with twice the sectors, at extra density
  };
  static constexpr Candidate kCandidates[] = {{0xF0, FMT_1440K, true},
                                              {0xF0, FMT_1440K, false},
                                              {0xF9, FMT_1200K, false},
                                              {0xF9, FMT_720K, false}};
  for (const Candidate& c : kCandidates) {
    if (c.media != fat_start[0]) continue;
    DSK_GEOMETRY geometry{};
    dg_stdformat(&geometry, c.format, nullptr, nullptr);
    if (c.doubled) {
      geometry.dg_sectors *= 2;
      geometry.dg_datarate = RATE_ED;
    }
    LibdskSource source(drive, geometry);
    if (source.TryLoad(source.sectors() - 1) != DSK_ERR_OK) continue;
    if (auto fat = GeometryFromMediaByte(fat_start, source.Size())) return fat;
  }
  return std::nullopt;
}

/// The FAT layout of the open diskette, with `geometry` set to read it: from the boot sector
/// libdsk found, or from the media byte, trying the DOS 1.x layout when libdsk found none.
FatGeometry FindLayout(DSK_PDRIVER drive, DSK_GEOMETRY& geometry) {
  dsk_err_t err = dsk_getgeom(drive, &geometry);
  if (err == DSK_ERR_NOTRDY) Fail(DriveFailure::kNotReady, "no diskette in the drive");
  const bool found = err == DSK_ERR_OK;
  // Without a parameter block, libdsk finds no geometry: the first sectors of a DOS 1.x
  // diskette lie where they lie on every DOS format.
  if (!found) dg_stdformat(&geometry, FMT_160K, nullptr, nullptr);
  LibdskSource probe(drive, geometry);
  if (probe.TryLoad(0) != DSK_ERR_OK) {
    for (dsk_format_t cpc : {FMT_CPCDATA, FMT_CPCSYS}) {
      DSK_GEOMETRY amstrad{};
      dg_stdformat(&amstrad, cpc, nullptr, nullptr);
      if (LibdskSource(drive, amstrad).TryLoad(0) == DSK_ERR_OK) CpmDiskette();
    }
    Fail(DriveFailure::kGeneralFailure,
         "holds no DOS diskette: libdsk finds no DOS boot sector (" + LibdskSays(err) + ")");
  }
  std::vector<std::uint8_t> boot(probe.Sector().begin(), probe.Sector().end());
  const BootSectorKind kind = ClassifyBootSector(boot);
  if (kind == BootSectorKind::kFat && boot.size() >= kBootSectorBytes) {
    FatGeometry fat = ParseBootSector(boot, kLargestLibdskImage);
    SetDosGeometry(geometry, fat);
    return fat;
  }
  if (kind != BootSectorKind::kUnknown) Fail(DriveFailure::kGeneralFailure, WhyNoDiskette(kind));
  if (IsAmstrad(geometry)) CpmDiskette();
  // The media byte before the CP/M boot sectors: CP/M-86's test takes a DOS 1.x boot sector,
  // and a wiped one, for its own.
  std::uint8_t fat_start[3] = {};
  if (boot.size() == 512 && probe.TryLoad(1) == DSK_ERR_OK) {
    std::copy_n(probe.Sector().begin(), 3, fat_start);
    // The driver's guess of the size tells 720K from 1.2M; a DOS 1.x media byte needs none
    // (libdsk takes every such diskette for a 160K one).
    std::optional<FatGeometry> fat = GeometryFromMediaByte(fat_start, probe.Size());
    if (!fat) fat = GeometryFromMediaByte(fat_start, kLargestLibdskImage);
    if (!fat) fat = SizeByLastSector(drive, fat_start);
    if (fat) {
      SetDosGeometry(geometry, *fat);
      return *fat;
    }
  }
  if (Uniform(boot)) Fail(DriveFailure::kGeneralFailure, kDamagedBootSector);
  if (IsCpmBootSector(boot)) CpmDiskette();
  Fail(DriveFailure::kGeneralFailure, WhyNoDiskette(kind));
}

/// The scratch folder of the read under way, for RemoveScratchFolder(); empty when none is.
std::string& ScratchInUse() {
  static std::string path;
  return path;
}

/// A folder of its own for what libdsk unpacks while it reads (a compressed image goes to a
/// temporary file), removed with all in it afterwards, even when the reader was killed, and by
/// RemoveScratchFolder() when a signal ends the interpreter.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvent-dskXXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
    ScratchInUse() = path_;
  }
  ~ScratchFolder() {
    ScratchInUse().clear();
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

/// Decodes, in a child process, the image that `copy` puts in memory there, as `type`.
DecodedVolume Contained(const std::function<int()>& copy, const std::string& type,
                        const DecodeScope& scope, std::chrono::milliseconds limit,
                        const std::vector<int>& keep = {}) {
  ScratchFolder scratch;
  ContainedBytes bytes = ReadContained(
      [&] {
        if (!scratch.path().empty()) setenv("TMPDIR", scratch.path().c_str(), 1);
        const int image = copy();
        return DecodeThroughLibdsk("/proc/self/fd/" + std::to_string(image), type, scope).Encode();
      },
      limit, "libdsk", kLargestLibdskImage + (1 << 20), keep);
  DecodedVolume volume;
  if (!volume.Decode(std::move(bytes))) {
    Fail(DriveFailure::kGeneralFailure, "libdsk's reader sent no whole volume");
  }
  return volume;
}

/// Decodes, in the reader child, the image in the file `image` as the request says: the type and
/// the scratch folder, split by a NUL.
ContainedBytes DecodeRequested(int image, const std::string& request) {
  // What TMPDIR was when the child started: a request without a folder of its own has it again.
  static const std::optional<std::string> started_with =
      getenv("TMPDIR") ? std::optional<std::string>(getenv("TMPDIR")) : std::nullopt;
  const std::size_t split = std::min(request.find('\0'), request.size());
  const std::string type = request.substr(0, split);
  const std::string scratch = split < request.size() ? request.substr(split + 1) : "";
  if (!scratch.empty()) {
    setenv("TMPDIR", scratch.c_str(), 1);
  } else if (started_with) {
    setenv("TMPDIR", started_with->c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  return DecodeThroughLibdsk("/proc/self/fd/" + std::to_string(image), type, {}).Encode();
}

/// The reader child of this thread for images held in memory, when one was started, with the
/// process it belongs to.
struct MemoryImageReaderOf {
  pid_t owner = 0;
  ContainedReader* reader = nullptr;
};
thread_local MemoryImageReaderOf memory_image_reader;

/// The reader child of this thread for images held in memory: a program that reads them reads
/// many (the catalogue's scan, a collection of archived images). A forked copy of the program
/// starts one of its own and leaves the one it was copied with alone: that is its parent's. None
/// is destroyed at the program's end, so that no destructor then meets the child table gone; the
/// child ends with its thread all the same, or with EndMemoryImageReader().
ContainedReader& MemoryImageReader() {
  MemoryImageReaderOf& of = memory_image_reader;
  if (of.owner != getpid()) {
    of.owner = getpid();
    of.reader = new ContainedReader(DecodeRequested, std::chrono::seconds(kLibdskImageSeconds),
                                    "libdsk", kLargestLibdskImage + (1 << 20));
  }
  return *of.reader;
}

}  // namespace

DecodedVolume DecodeThroughLibdsk(const std::string& path, const std::string& type,
                                  const DecodeScope& scope) {
  dsk_reportfunc_set(Quiet, QuietEnd);
  OpenDisk disk;
  const char* named = type.empty() ? DriverByContent(path) : type.c_str();
  dsk_err_t err = dsk_open(&disk.drive, path.c_str(), named, nullptr);
  if (err != DSK_ERR_OK && type.empty() && named) {
    // Whatever the driver found amiss, the search through them all says it as before.
    disk.drive = nullptr;
    err = dsk_open(&disk.drive, path.c_str(), nullptr, nullptr);
  }
  if (err != DSK_ERR_OK) {
    disk.drive = nullptr;
    OpenFailed(err, type == "floppy", path);
  }
  if (type.empty() && TakesAnything(dsk_drvname(disk.drive))) NotDetected(path);
  DSK_GEOMETRY geometry{};
  const FatGeometry fat = FindLayout(disk.drive, geometry);
  if (fat.volume_bytes() > kLargestLibdskImage) {
    Fail(DriveFailure::kGeneralFailure,
         "too large for a diskette (" + std::to_string(fat.volume_bytes() >> 20) + " MB)");
  }
  DecodedVolume volume;
  volume.Start(fat.volume_bytes(), fat.bytes_per_sector);
  volume.set_driver(dsk_drvname(disk.drive));
  if (!scope.whole) {
    // Only what the FAT reader touches, kept as it loads; its failures are the read's.
    LibdskSource source(disk.drive, geometry, &volume);
    // The boot sector and the FAT's start, which the reader of what is sent looks at first.
    std::vector<std::uint8_t> start(std::min<std::uint64_t>(fat.volume_bytes(), 512 + 3));
    source.Read(0, start);
    ReadFatVolume(source, fat, scope.options);
    return volume;
  }
  LibdskSource source(disk.drive, geometry);
  if (source.Size() < fat.volume_bytes()) {
    Fail(DriveFailure::kGeneralFailure,
         "not a readable FAT12/FAT16 volume: shorter than its boot sector says (" +
             std::to_string(fat.total_sectors) + " sectors)");
  }
  for (std::uint64_t sector = 0; sector < fat.total_sectors; ++sector) {
    err = source.TryLoad(sector);
    if (err == DSK_ERR_OK) {
      volume.Put(sector, source.Sector());
    } else {
      volume.Miss(sector, CannotRead(sector, err));
    }
  }
  return volume;
}

DecodedVolume DecodeImageThroughLibdsk(int fd, std::uint64_t size, const std::string& type) {
  if (size > kLargestLibdskImage) {
    Fail(DriveFailure::kGeneralFailure,
         "too large for a diskette image (" + std::to_string(size >> 20) + " MB)");
  }
  return Contained([&] { return CopyToMemory(fd, size); }, type, {},
                   std::chrono::seconds(kLibdskImageSeconds), {fd});
}

DecodedVolume DecodeImageThroughLibdsk(std::span<const std::uint8_t> image,
                                       const std::string& type) {
  if (image.size() > kLargestLibdskImage) {
    Fail(DriveFailure::kGeneralFailure,
         "too large for a diskette image (" + std::to_string(image.size() >> 20) + " MB)");
  }
  ScratchFolder scratch;
  DecodedVolume volume;
  if (!volume.Decode(MemoryImageReader().Read(image, type + '\0' + scratch.path()))) {
    Fail(DriveFailure::kGeneralFailure, "libdsk's reader sent no whole volume");
  }
  return volume;
}

DecodedVolume DecodeFloppyThroughLibdsk(const std::string& path, const DecodeScope& scope) {
  DecodedVolume volume;
  ContainedBytes bytes = ReadContained(
      [&] { return DecodeThroughLibdsk(path, "floppy", scope).Encode(); },
      std::chrono::seconds(kLibdskFloppySeconds), "libdsk", kLargestLibdskImage + (1 << 20));
  if (!volume.Decode(std::move(bytes)))
    Fail(DriveFailure::kGeneralFailure, "libdsk's reader sent no whole volume");
  return volume;
}

bool IsImageType(const std::string& type) {
  static const char* const kNoImage[] = {"floppy", "remote", "rcpmfs"};
  if (std::any_of(std::begin(kNoImage), std::end(kNoImage),
                  [&](const char* name) { return type == name; })) {
    return false;
  }
  char* name = nullptr;
  for (int i = 0; dsk_type_enum(i, &name) == DSK_ERR_OK && name; ++i) {
    if (type == name) return true;
  }
  return false;
}

void EndMemoryImageReader() {
  MemoryImageReaderOf& of = memory_image_reader;
  if (of.owner != getpid()) return;  // none, or the one of the process this was forked from
  delete of.reader;
  of = {};
}

void RemoveScratchFolder() {
  std::error_code ignored;
  if (!ScratchInUse().empty()) std::filesystem::remove_all(ScratchInUse(), ignored);
}

}  // namespace drives
