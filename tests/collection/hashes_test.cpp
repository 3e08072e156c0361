/*
 * Checks that the CRC-32 of a whole buffer comes out the same whatever CRCs of its parts are
 * already known. The expected value is zlib's over all 10000 bytes, and each case hands over a
 * different set of pieces.
 */
#include "collection/hashes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

namespace catalogue {
namespace {

TEST(Crc32FromPieces, IsTheWholeCrcWhateverPiecesItIsGiven) {
  std::vector<std::uint8_t> whole(10000);
  std::mt19937 random(7);
  for (std::uint8_t& byte : whole) byte = static_cast<std::uint8_t>(random());
  const auto expected = static_cast<std::uint32_t>(crc32(0, whole.data(), whole.size()));
  auto piece = [&](std::uint64_t offset, std::uint64_t size) {
    return CrcPiece{offset, size, Crc32(std::span(whole).subspan(offset, size))};
  };
  // The pieces past the end carry made-up CRCs: 9990 + 20 reaches 10010, beyond the 10000 bytes,
  // so a result that used 1234 or 99 would not match.
  const struct {
    const char* what;
    std::vector<CrcPiece> pieces;
  } cases[] = {
      {"none", {}},
      {"the whole", {piece(0, 10000)}},
      {"apart, out of order", {piece(9000, 1000), piece(10, 512), piece(2048, 3000)}},
      {"touching", {piece(0, 100), piece(100, 100), piece(200, 9800)}},
      {"overlapping", {piece(100, 1000), piece(500, 1000), piece(1100, 10)}},
      {"empty", {piece(5000, 0)}},
      {"past the end", {CrcPiece{9990, 20, 1234}, CrcPiece{20000, 1, 99}, piece(0, 10)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Crc32FromPieces(whole, c.pieces), expected) << c.what;
  }
  EXPECT_EQ(Crc32FromPieces({}, {}), 0u);
}

}  // namespace
}  // namespace catalogue
