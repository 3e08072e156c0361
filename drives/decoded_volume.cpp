// The decoded volume: reads that stop at a sector libdsk could not read, the runs of such
// sectors, and the encoding that brings it from the reader child.

#include "drives/decoded_volume.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#include "drives/drive.h"
#include "process/little_endian.h"

namespace drives {
namespace {

[[noreturn]] void Fail(const std::string& why) {
  throw DriveError(DriveFailure::kGeneralFailure, why);
}

}  // namespace

void DecodedVolume::Read(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
    Fail("read past the end of the diskette");
  }
  if (!out.empty()) {
    const std::uint64_t first = offset / sector_bytes_,
                        end = (offset + out.size() - 1) / sector_bytes_ + 1;
    for (const Missing& m : missing_) {
      if (m.first < end && first < m.end) Fail(m.why);
    }
  }
  std::memcpy(out.data(), bytes_.data() + offset, out.size());
}

std::uint64_t DecodedVolume::missing_sectors() const {
  std::uint64_t count = 0;
  for (const Missing& m : missing_) count += m.end - m.first;
  return count;
}

void DecodedVolume::Start(std::uint64_t size, std::uint32_t sector_bytes) {
  // Room for what Encode() puts after the bytes, so that they are sent where they are.
  bytes_.reserve(size + 4096);
  bytes_.assign(size, 0);
  sector_bytes_ = sector_bytes;
  missing_.clear();
  // Until a sector is put, it is missing: a volume decoded only as far as it was read holds
  // nothing else.
  const std::uint64_t sectors = (size + sector_bytes - 1) / sector_bytes;
  if (sectors > 0) missing_.push_back({0, sectors, "read past what was decoded"});
}

void DecodedVolume::Put(std::uint64_t sector, std::span<const std::uint8_t> bytes) {
  const std::uint64_t at = sector * sector_bytes_;
  if (at >= bytes_.size()) return;
  std::memcpy(bytes_.data() + at, bytes.data(),
              std::min<std::uint64_t>(std::min<std::uint64_t>(bytes.size(), sector_bytes_),
                                      bytes_.size() - at));
  Carve(sector, "");
}

void DecodedVolume::Miss(std::uint64_t sector, const std::string& why) { Carve(sector, why); }

void DecodedVolume::Carve(std::uint64_t sector, const std::string& why) {
  // Takes `sector` out of the run that holds it, then (with a reason) makes it a run of its own
  // or the end of the run before it.
  for (std::size_t i = 0; i < missing_.size(); ++i) {
    Missing m = missing_[i];
    if (sector < m.first || sector >= m.end) continue;
    missing_.erase(missing_.begin() + static_cast<std::ptrdiff_t>(i));
    if (sector + 1 < m.end)
      missing_.insert(missing_.begin() + static_cast<std::ptrdiff_t>(i),
                      {sector + 1, m.end, m.why});
    if (m.first < sector)
      missing_.insert(missing_.begin() + static_cast<std::ptrdiff_t>(i), {m.first, sector, m.why});
    break;
  }
  if (why.empty()) return;
  if (!missing_.empty() && missing_.back().end == sector && missing_.back().why == why) {
    ++missing_.back().end;
    return;
  }
  auto at = std::find_if(missing_.begin(), missing_.end(),
                         [&](const Missing& m) { return m.first > sector; });
  missing_.insert(at, {sector, sector + 1, why});
}

// The volume's bytes come first, its facts after them and their start last, so that the bytes
// never move: [volume bytes][sector size 4][driver 4+n][runs 4][first 8, end 8, why 4+n]...
// [volume size 8], numbers little-endian.
std::vector<std::uint8_t> DecodedVolume::Encode() && {
  std::vector<std::uint8_t> out = std::move(bytes_);
  const std::uint64_t size = out.size();
  auto put = [&](std::uint64_t value, int bytes) {
    process::AppendLittleEndian(out, value, bytes);
  };
  auto put_text = [&](const std::string& text) {
    put(text.size(), 4);
    out.insert(out.end(), text.begin(), text.end());
  };
  put(sector_bytes_, 4);
  put_text(driver_);
  put(missing_.size(), 4);
  for (const Missing& m : missing_) {
    put(m.first, 8);
    put(m.end, 8);
    put_text(m.why);
  }
  put(size, 8);
  bytes_.clear();
  missing_.clear();
  return out;
}

bool DecodedVolume::Decode(std::vector<std::uint8_t>&& bytes) {
  if (bytes.size() < 8) return false;
  const std::uint64_t size = process::LittleEndianAt(bytes.data() + bytes.size() - 8, 8);
  if (size > kLargestLibdskImage || size > bytes.size() - 8) return false;
  const std::size_t end = bytes.size() - 8;
  std::size_t at = static_cast<std::size_t>(size);
  auto get = [&](std::uint64_t& value, int n) {
    if (end - at < static_cast<std::size_t>(n)) return false;
    value = process::LittleEndianAt(bytes.data() + at, n);
    at += static_cast<std::size_t>(n);
    return true;
  };
  auto get_text = [&](std::string& text, std::uint64_t most) {
    std::uint64_t length = 0;
    if (!get(length, 4) || length > most || end - at < length) return false;
    text.assign(reinterpret_cast<const char*>(bytes.data()) + at, static_cast<std::size_t>(length));
    at += static_cast<std::size_t>(length);
    return true;
  };
  std::uint64_t sector_bytes = 0, runs = 0;
  std::string driver_name;
  if (!get(sector_bytes, 4) || sector_bytes < 128 || sector_bytes > 8192 ||
      (sector_bytes & (sector_bytes - 1)) != 0 || !get_text(driver_name, 64) || !get(runs, 4)) {
    return false;
  }
  const std::uint64_t sectors = (size + sector_bytes - 1) / sector_bytes;
  std::vector<Missing> missing;
  for (std::uint64_t i = 0; i < runs; ++i) {
    Missing m;
    if (!get(m.first, 8) || !get(m.end, 8) || m.first >= m.end || m.end > sectors ||
        !get_text(m.why, end)) {
      return false;
    }
    missing.push_back(std::move(m));
  }
  if (at != end) return false;
  bytes.resize(static_cast<std::size_t>(size));
  bytes_ = std::move(bytes);
  sector_bytes_ = static_cast<std::uint32_t>(sector_bytes);
  missing_ = std::move(missing);
  driver_ = std::move(driver_name);
  return true;
}

}  // namespace drives
