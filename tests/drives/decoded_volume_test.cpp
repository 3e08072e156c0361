// The decoded volume: what a read of a sector libdsk could not read says, and the bytes that
// bring it from the reader child, taken only whole.

#include "drives/decoded_volume.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "drives/drive.h"

namespace drives {
namespace {

TEST(DecodedVolume, ComesFromTheChildWholeOrNotAtAll) {
  DecodedVolume volume;
  volume.Start(8 * 512, 512);
  for (std::uint64_t sector = 0; sector < 8; ++sector) {
    if (sector == 5) {
      volume.Miss(sector, "cannot read sector 5 (libdsk: data error)");
    } else {
      volume.Put(sector, std::vector<std::uint8_t>(512, static_cast<std::uint8_t>(sector + 1)));
    }
  }
  volume.set_driver("imd");
  const std::vector<std::uint8_t> sectors = volume.bytes();
  const std::vector<std::uint8_t> sent = std::move(volume).Encode();

  DecodedVolume received;
  ASSERT_TRUE(received.Decode(std::vector<std::uint8_t>(sent)));
  EXPECT_EQ(received.bytes(), sectors);
  EXPECT_EQ(received.driver(), "imd");
  EXPECT_EQ(received.missing_sectors(), 1u);
  std::vector<std::uint8_t> sector(512);
  EXPECT_THROW(received.Read(5 * 512, sector), DriveError);
  received.Read(4 * 512, sector);
  EXPECT_EQ(sector[0], 5);
  // Cut anywhere, or with a byte more, it is no volume.
  for (std::size_t cut = 0; cut < sent.size(); ++cut) {
    DecodedVolume cut_short;
    EXPECT_FALSE(cut_short.Decode(std::vector<std::uint8_t>(sent.begin(), sent.begin() + cut)))
        << cut;
  }
  std::vector<std::uint8_t> longer = sent;
  longer.insert(longer.begin(), 0);
  EXPECT_FALSE(received.Decode(std::move(longer)));
}

}  // namespace
}  // namespace drives
