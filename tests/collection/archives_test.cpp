// Reading images out of archives in memory, and refusing a member larger than any image.

#include "collection/archives.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "collection/disk_reader.h"

namespace catalogue {
namespace {

/// `size` bytes of `fill` as a gzip stream, made without holding the bytes themselves.
std::vector<std::uint8_t> Gzipped(std::size_t size, std::uint8_t fill) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<std::uint8_t> in(1 << 16, fill), out;
  std::uint8_t block[1 << 16];
  for (std::size_t left = size;;) {
    std::size_t n = std::min(left, in.size());
    left -= n;
    stream.next_in = in.data();
    stream.avail_in = static_cast<uInt>(n);
    int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int status = Z_OK;
    do {
      stream.next_out = block;
      stream.avail_out = sizeof block;
      status = deflate(&stream, flush);
      out.insert(out.end(), block, block + (sizeof block - stream.avail_out));
    } while (stream.avail_out == 0);
    if (status == Z_STREAM_END) break;
  }
  deflateEnd(&stream);
  return out;
}

std::vector<std::string> Members(std::span<const std::uint8_t> bytes, const std::string& name) {
  std::vector<std::string> found;
  ReadArchiveBytes(
      bytes, name,
      [&](const std::string& member, std::span<const std::uint8_t> image) {
        found.push_back(member + ":" + std::to_string(image.size()));
      },
      {},
      [&](const std::string& member, const std::string& reason) {
        found.push_back(member + " refused: " + reason);
      });
  return found;
}

TEST(ArchiveInMemory, ALoneCompressedImageIsReadUnlessLargerThanAnyImage) {
  EXPECT_EQ(Members(Gzipped(1474560, 0xF6), "disk.img.gz"),
            std::vector<std::string>{"disk.img:1474560"});
  // Its size is known only once it is read: reading stops at the largest image there can be,
  // and says so.
  EXPECT_EQ(Members(Gzipped(kLargestImage + 1, 0xF6), "bomb.img.gz"),
            std::vector<std::string>{"bomb.img refused: too large for a diskette image (more "
                                     "than 67108864 bytes)"});
  EXPECT_EQ(Members(Gzipped(kLargestImage, 0xF6), "edge.img.gz").size(), 1u);
  // An image that begins with zeros (a wiped diskette) is the image, not an empty tar.
  EXPECT_EQ(Members(Gzipped(737280, 0), "wiped.ima.gz"),
            std::vector<std::string>{"wiped.ima:737280"});
}

TEST(ArchiveInMemory, WhatIsNoArchiveIsRefusedInPlainWords) {
  const std::uint8_t noise[] = {'n', 'o', 't', ' ', 'a', 'n', ' ',
                                'a', 'r', 'c', 'h', 'i', 'v', 'e'};
  EXPECT_THROW(Members(noise, "disks.zip"), std::runtime_error);
  std::vector<std::uint8_t> cut = Gzipped(100000, 1);
  cut.resize(cut.size() / 2);
  EXPECT_THROW(Members(cut, "disk.img.gz"), std::runtime_error);
}

}  // namespace
}  // namespace catalogue
