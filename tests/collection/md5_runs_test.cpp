#include "collection/md5_runs.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace catalogue {
namespace {

// OpenSSL's MD5 of the pieces one after another.
Md5 OpensslMd5(const Pieces& pieces) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_md5(), nullptr);
  for (const std::span<const std::uint8_t> piece : pieces) {
    EVP_DigestUpdate(context, piece.data(), piece.size());
  }
  Md5 digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest.data(), &length);
  EVP_MD_CTX_free(context);
  return digest;
}

// Runs of every length about the block's and the padding's edges (0, 55, 56, 63, 64, 119,
// 120, 128 ...), some of a large image, each cut into pieces at random places, empty pieces
// among them; one at a time, two, and many, in every order of long and short.
TEST(Md5OfEach, IsOpensslsMd5OfEachRunHoweverItIsCut) {
  std::mt19937 random(11);
  std::vector<std::uint8_t> bytes(1474560);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  std::vector<std::size_t> lengths;
  for (std::size_t length = 0; length <= 200; ++length) lengths.push_back(length);
  for (const std::size_t length : {511u, 512u, 513u, 4096u, 70000u, 1474560u}) {
    lengths.push_back(length);
  }
  for (const std::size_t count : {0u, 1u, 2u, 3u, 17u, 300u}) {
    std::vector<Pieces> runs;
    for (std::size_t r = 0; r < count; ++r) {
      const std::size_t length = lengths[random() % lengths.size()];
      const std::size_t start = random() % (bytes.size() - length + 1);
      Pieces pieces;
      for (std::size_t at = start, end = start + length; at < end || random() % 4 == 0;) {
        const std::size_t size = std::min<std::size_t>(end - at, random() % 700);
        pieces.push_back(std::span(bytes).subspan(at, size));
        at += size;
      }
      runs.push_back(pieces);
    }
    const std::vector<Md5> digests = Md5OfEach(runs);
    ASSERT_EQ(digests.size(), runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
      EXPECT_EQ(digests[r], OpensslMd5(runs[r])) << count << " runs, run " << r;
    }
  }
}

}  // namespace
}  // namespace catalogue
