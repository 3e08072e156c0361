/*
 * Turns a DiskRecord into a flat run of bytes and back. Writer appends numbers of a stated width,
 * texts behind their length and a presence byte for what may be absent; Reader takes them off
 * again, checking each step against the bytes left. The bytes carry no field names or version, so
 * EncodeDisk() and DecodeDisk() must go through the same fields in the same order and widths, as
 * must EncodeFile() and DecodeFile(): a change to one needs the same change in its partner.
 */
#include "collection/disk_message.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "collection/disk_record.h"
#include "collection/hashes.h"
#include "process/little_endian.h"

namespace catalogue {
namespace {

// Appends to a string that the caller owns and that must outlive the Writer; what the string
// already holds stays in front.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void Number(std::uint64_t value, int bytes) { process::AppendLittleEndian(out_, value, bytes); }
  void Bytes(std::span<const std::uint8_t> bytes) {
    out_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  // The length goes first, in four bytes, so a text may hold any byte, zero included: "imd" takes
  // seven bytes, an empty text four.
  void Text(const std::string& text) {
    Number(text.size(), 4);
    out_ += text;
  }
  void OptionalText(const std::optional<std::string>& text) {
    Number(text.has_value(), 1);
    if (text) Text(*text);
  }
  // One byte when absent, 41 when present: the flag, 4 of CRC32, 16 of MD5 and 20 of SHA-1. The
  // digests need no length, their sizes being fixed on both sides.
  void OptionalHashes(const std::optional<Hashes>& hashes) {
    Number(hashes.has_value(), 1);
    if (!hashes) return;
    Number(hashes->crc32, 4);
    Bytes(hashes->md5);
    Bytes(hashes->sha1);
  }

 private:
  std::string& out_;
};

/// Reads what Writer wrote; each call is false once the bytes run out, and stays so.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  // When too few bytes are left, neither `value` nor the position changes. `bytes` must be the
  // width Writer used, whatever the size of T.
  template <typename T>
  bool Number(T& value, int bytes) {
    if (!Have(static_cast<std::size_t>(bytes))) return false;
    value = static_cast<T>(process::LittleEndianAt(bytes_.data() + at_, bytes));
    at_ += static_cast<std::size_t>(bytes);
    return true;
  }
  // A byte other than 0 or 1 is refused, since Writer puts no other there: it shows that the bytes
  // are damaged or read out of step.
  bool Flag(bool& value) {
    std::uint8_t byte = 0;
    if (!Number(byte, 1) || byte > 1) return false;
    value = byte != 0;
    return true;
  }
  bool Bytes(std::span<std::uint8_t> out) {
    if (!Have(out.size())) return false;
    std::memcpy(out.data(), bytes_.data() + at_, out.size());
    at_ += out.size();
    return true;
  }
  bool Text(std::string& text) {
    std::uint32_t size = 0;
    // The length is checked against what is left before anything is copied, so a damaged one
    // cannot cause a huge allocation.
    if (!Number(size, 4) || !Have(size)) return false;
    text.assign(bytes_.substr(at_, size));
    at_ += size;
    return true;
  }
  bool OptionalText(std::optional<std::string>& text) {
    bool present = false;
    if (!Flag(present)) return false;
    if (!present) {
      text.reset();
      return true;
    }
    // The optional is filled before its text is read, so after a failure it may hold an empty
    // string; the caller must drop it.
    return Text(text.emplace());
  }
  bool OptionalHashes(std::optional<Hashes>& hashes) {
    bool present = false;
    if (!Flag(present)) return false;
    if (!present) {
      hashes.reset();
      return true;
    }
    Hashes& h = hashes.emplace();
    return Number(h.crc32, 4) && Bytes(h.md5) && Bytes(h.sha1);
  }
  std::size_t used() const { return at_; }

 private:
  // Compares with what is left rather than adding `count` to the position, a sum that could wrap.
  // The subtraction cannot wrap, as at_ only moves after this check: with 10 bytes and at_ 8, a
  // count of 2 passes and 3 fails.
  bool Have(std::size_t count) const { return bytes_.size() - at_ >= count; }

  std::string_view bytes_;
  std::size_t at_ = 0;
};

// A file takes at least 34 bytes: 29 of fixed fields, the hashes' flag and the long name's length.
void EncodeFile(Writer& out, const FileRecord& file) {
  out.Bytes(file.name);
  // The root's -1 travels as 0xFFFFFFFF; DecodeFile() goes back through a signed 32-bit type to
  // get -1 again.
  out.Number(static_cast<std::uint32_t>(file.parent), 4);
  out.Number(file.attributes, 1);
  out.Number(file.size, 4);
  out.Number(file.dos_date, 2);
  out.Number(file.dos_time, 2);
  out.Number(file.first_cluster, 4);
  out.Number(file.deleted, 1);
  out.OptionalHashes(file.hashes);
  out.Text(file.long_name);
}

bool DecodeFile(Reader& in, FileRecord& file) {
  std::uint32_t parent = 0;
  if (!in.Bytes(file.name) || !in.Number(parent, 4)) return false;
  file.parent = static_cast<std::int32_t>(parent);
  return in.Number(file.attributes, 1) && in.Number(file.size, 4) && in.Number(file.dos_date, 2) &&
         in.Number(file.dos_time, 2) && in.Number(file.first_cluster, 4) && in.Flag(file.deleted) &&
         in.OptionalHashes(file.hashes) && in.Text(file.long_name);
}

}  // namespace

void EncodeDisk(const DiskRecord& disk, std::string& out) {
  Writer put(out);
  put.Text(disk.image);
  put.Text(disk.member);
  put.Text(disk.kind);
  put.Text(disk.format);
  put.Number(static_cast<std::uint64_t>(disk.file_size), 8);
  put.Number(static_cast<std::uint64_t>(disk.mtime_ns), 8);
  // The flag tells a member of size 0 from no member size at all. The number follows in either
  // case, as with the sector CRC32, serial and media below, while an absent digest or failure
  // leaves only its flag.
  put.Number(disk.member_size.has_value(), 1);
  put.Number(static_cast<std::uint64_t>(disk.member_size.value_or(0)), 8);
  put.OptionalHashes(disk.container);
  put.Number(disk.sector_sha1.has_value(), 1);
  if (disk.sector_sha1) put.Bytes(*disk.sector_sha1);
  put.Number(disk.sector_crc32.has_value(), 1);
  put.Number(disk.sector_crc32.value_or(0), 4);
  put.Number(disk.sector_md5.has_value(), 1);
  if (disk.sector_md5) put.Bytes(*disk.sector_md5);
  put.Number(disk.failure.has_value(), 1);
  if (disk.failure) {
    put.Text(disk.failure->message);
    put.Text(disk.failure->reason);
  }
  put.OptionalText(disk.root_label);
  put.OptionalText(disk.boot_label);
  put.Number(disk.serial.has_value(), 1);
  put.Number(disk.serial.value_or(0), 4);
  put.Text(disk.oem);
  put.Number(disk.media.has_value(), 1);
  put.Number(disk.media.value_or(0), 1);
  put.Number(disk.bytes_per_sector, 4);
  put.Number(disk.sectors_per_cluster, 4);
  put.Number(disk.total_sectors, 4);
  put.Number(disk.sectors_per_track, 4);
  put.Number(disk.heads, 4);
  put.Number(disk.free_bytes, 8);
  // The count comes first because nothing marks the end of the list. The order of the files must
  // be kept, since each parent is an index into it.
  put.Number(disk.files.size(), 4);
  for (const FileRecord& file : disk.files) EncodeFile(put, file);
}

// Takes one record off the front, so records written one after another can be read by calling it
// again on the same view.
bool DecodeDisk(std::string_view& bytes, DiskRecord& disk) {
  Reader in(bytes);
  // Filled apart from `disk`, so that a record which breaks off halfway leaves the caller's as it
  // was.
  DiskRecord read;
  bool sector = false, failure = false, serial = false, media = false, member = false;
  std::int64_t member_size = 0;
  std::uint32_t serial_value = 0, files = 0;
  std::uint8_t media_value = 0;
  if (!in.Text(read.image) || !in.Text(read.member) || !in.Text(read.kind) ||
      !in.Text(read.format) || !in.Number(read.file_size, 8) || !in.Number(read.mtime_ns, 8) ||
      !in.Flag(member) || !in.Number(member_size, 8) || !in.OptionalHashes(read.container) ||
      !in.Flag(sector)) {
    return false;
  }
  if (sector && !in.Bytes(read.sector_sha1.emplace())) return false;
  bool sector_crc = false, sector_md5 = false;
  std::uint32_t sector_crc_value = 0;
  // The CRC32's four bytes lie between its flag and the MD5's flag and must be read even when the
  // flag is 0, or all that follows would be out of step.
  if (!in.Flag(sector_crc) || !in.Number(sector_crc_value, 4) || !in.Flag(sector_md5)) return false;
  if (sector_crc) read.sector_crc32 = sector_crc_value;
  if (sector_md5 && !in.Bytes(read.sector_md5.emplace())) return false;
  if (!in.Flag(failure)) return false;
  if (failure) {
    ReadFailure& why = read.failure.emplace();
    if (!in.Text(why.message) || !in.Text(why.reason)) return false;
  }
  if (!in.OptionalText(read.root_label) || !in.OptionalText(read.boot_label) || !in.Flag(serial) ||
      !in.Number(serial_value, 4) || !in.Text(read.oem) || !in.Flag(media) ||
      !in.Number(media_value, 1) || !in.Number(read.bytes_per_sector, 4) ||
      !in.Number(read.sectors_per_cluster, 4) || !in.Number(read.total_sectors, 4) ||
      !in.Number(read.sectors_per_track, 4) || !in.Number(read.heads, 4) ||
      !in.Number(read.free_bytes, 8) || !in.Number(files, 4)) {
    return false;
  }
  if (member) read.member_size = member_size;
  if (serial) read.serial = serial_value;
  if (media) read.media = media_value;
  // The list grows a record at a time, so a count too large for the bytes ends at the first file
  // that does not fit instead of reserving room for them all.
  for (std::uint32_t i = 0; i < files; ++i) {
    if (!DecodeFile(in, read.files.emplace_back())) return false;
  }
  // Reached only when every field was read; `bytes` moves on by just what this record used.
  disk = std::move(read);
  bytes.remove_prefix(in.used());
  return true;
}

}  // namespace catalogue
