#include "collection/md5_runs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>

namespace catalogue {
namespace {

using State = std::array<std::uint32_t, 4>;

constexpr State kStart = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

constexpr std::uint32_t F(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return d ^ (b & (c ^ d));
}
constexpr std::uint32_t G(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return c ^ (d & (b ^ c));
}
constexpr std::uint32_t H(std::uint32_t b, std::uint32_t c, std::uint32_t d) { return b ^ c ^ d; }
constexpr std::uint32_t I(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return c ^ (b | ~d);
}

/// Compresses one 64-byte block into each of `lanes` states, the lanes' steps side by side.
template <int kLanes>
void Compress(State* const* states, const std::uint8_t* const* blocks) {
  std::uint32_t x[kLanes][16];
  std::uint32_t a[kLanes], b[kLanes], c[kLanes], d[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    for (int i = 0; i < 16; ++i) {
      const std::uint8_t* p = blocks[l] + 4 * i;
      x[l][i] = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    }
    a[l] = (*states[l])[0];
    b[l] = (*states[l])[1];
    c[l] = (*states[l])[2];
    d[l] = (*states[l])[3];
  }
#define STEP(f, a, b, c, d, k, t, s) \
  for (int l = 0; l < kLanes; ++l)   \
  a[l] = b[l] + std::rotl(a[l] + f(b[l], c[l], d[l]) + x[l][k] + t, s)
  STEP(F, a, b, c, d, 0, 0xd76aa478, 7);
  STEP(F, d, a, b, c, 1, 0xe8c7b756, 12);
  STEP(F, c, d, a, b, 2, 0x242070db, 17);
  STEP(F, b, c, d, a, 3, 0xc1bdceee, 22);
  STEP(F, a, b, c, d, 4, 0xf57c0faf, 7);
  STEP(F, d, a, b, c, 5, 0x4787c62a, 12);
  STEP(F, c, d, a, b, 6, 0xa8304613, 17);
  STEP(F, b, c, d, a, 7, 0xfd469501, 22);
  STEP(F, a, b, c, d, 8, 0x698098d8, 7);
  STEP(F, d, a, b, c, 9, 0x8b44f7af, 12);
  STEP(F, c, d, a, b, 10, 0xffff5bb1, 17);
  STEP(F, b, c, d, a, 11, 0x895cd7be, 22);
  STEP(F, a, b, c, d, 12, 0x6b901122, 7);
  STEP(F, d, a, b, c, 13, 0xfd987193, 12);
  STEP(F, c, d, a, b, 14, 0xa679438e, 17);
  STEP(F, b, c, d, a, 15, 0x49b40821, 22);
  STEP(G, a, b, c, d, 1, 0xf61e2562, 5);
  STEP(G, d, a, b, c, 6, 0xc040b340, 9);
  STEP(G, c, d, a, b, 11, 0x265e5a51, 14);
  STEP(G, b, c, d, a, 0, 0xe9b6c7aa, 20);
  STEP(G, a, b, c, d, 5, 0xd62f105d, 5);
  STEP(G, d, a, b, c, 10, 0x02441453, 9);
  STEP(G, c, d, a, b, 15, 0xd8a1e681, 14);
  STEP(G, b, c, d, a, 4, 0xe7d3fbc8, 20);
  STEP(G, a, b, c, d, 9, 0x21e1cde6, 5);
  STEP(G, d, a, b, c, 14, 0xc33707d6, 9);
  STEP(G, c, d, a, b, 3, 0xf4d50d87, 14);
  STEP(G, b, c, d, a, 8, 0x455a14ed, 20);
  STEP(G, a, b, c, d, 13, 0xa9e3e905, 5);
  STEP(G, d, a, b, c, 2, 0xfcefa3f8, 9);
  STEP(G, c, d, a, b, 7, 0x676f02d9, 14);
  STEP(G, b, c, d, a, 12, 0x8d2a4c8a, 20);
  STEP(H, a, b, c, d, 5, 0xfffa3942, 4);
  STEP(H, d, a, b, c, 8, 0x8771f681, 11);
  STEP(H, c, d, a, b, 11, 0x6d9d6122, 16);
  STEP(H, b, c, d, a, 14, 0xfde5380c, 23);
  STEP(H, a, b, c, d, 1, 0xa4beea44, 4);
  STEP(H, d, a, b, c, 4, 0x4bdecfa9, 11);
  STEP(H, c, d, a, b, 7, 0xf6bb4b60, 16);
  STEP(H, b, c, d, a, 10, 0xbebfbc70, 23);
  STEP(H, a, b, c, d, 13, 0x289b7ec6, 4);
  STEP(H, d, a, b, c, 0, 0xeaa127fa, 11);
  STEP(H, c, d, a, b, 3, 0xd4ef3085, 16);
  STEP(H, b, c, d, a, 6, 0x04881d05, 23);
  STEP(H, a, b, c, d, 9, 0xd9d4d039, 4);
  STEP(H, d, a, b, c, 12, 0xe6db99e5, 11);
  STEP(H, c, d, a, b, 15, 0x1fa27cf8, 16);
  STEP(H, b, c, d, a, 2, 0xc4ac5665, 23);
  STEP(I, a, b, c, d, 0, 0xf4292244, 6);
  STEP(I, d, a, b, c, 7, 0x432aff97, 10);
  STEP(I, c, d, a, b, 14, 0xab9423a7, 15);
  STEP(I, b, c, d, a, 5, 0xfc93a039, 21);
  STEP(I, a, b, c, d, 12, 0x655b59c3, 6);
  STEP(I, d, a, b, c, 3, 0x8f0ccc92, 10);
  STEP(I, c, d, a, b, 10, 0xffeff47d, 15);
  STEP(I, b, c, d, a, 1, 0x85845dd1, 21);
  STEP(I, a, b, c, d, 8, 0x6fa87e4f, 6);
  STEP(I, d, a, b, c, 15, 0xfe2ce6e0, 10);
  STEP(I, c, d, a, b, 6, 0xa3014314, 15);
  STEP(I, b, c, d, a, 13, 0x4e0811a1, 21);
  STEP(I, a, b, c, d, 4, 0xf7537e82, 6);
  STEP(I, d, a, b, c, 11, 0xbd3af235, 10);
  STEP(I, c, d, a, b, 2, 0x2ad7d2bb, 15);
  STEP(I, b, c, d, a, 9, 0xeb86d391, 21);
#undef STEP
  for (int l = 0; l < kLanes; ++l) {
    (*states[l])[0] += a[l];
    (*states[l])[1] += b[l];
    (*states[l])[2] += c[l];
    (*states[l])[3] += d[l];
  }
}

/// One run being hashed: its blocks in turn, the padding and length after its bytes.
class Run {
 public:
  explicit Run(const Pieces& pieces) : pieces_(&pieces) {}

  /// The next block to compress into state(); nullptr once the run is hashed. A block given is
  /// good until the next call.
  const std::uint8_t* Next() {
    if (padding_ > 0) {
      if (padding_left_ == 0) return nullptr;
      --padding_left_;
      return tail_.data() + 64 * (padding_ - padding_left_ - 1);
    }
    while (piece_ < pieces_->size()) {
      const std::span<const std::uint8_t> piece = (*pieces_)[piece_];
      const std::size_t left = piece.size() - at_;
      if (held_ == 0 && left >= 64) {
        const std::uint8_t* block = piece.data() + at_;
        Advance(64);
        return block;
      }
      const std::size_t taken = std::min(left, 64 - held_);
      if (taken > 0) std::memcpy(tail_.data() + held_, piece.data() + at_, taken);
      held_ += taken;
      Advance(taken);
      if (held_ == 64) {
        held_ = 0;
        return tail_.data();
      }
    }
    // The bytes end: a one bit, zeros up to 8 bytes before a block's end, and the length in bits.
    tail_[held_++] = 0x80;
    const std::size_t end = held_ <= 56 ? 64 : 128;
    std::memset(tail_.data() + held_, 0, end - held_);
    const std::uint64_t bits = length_ * 8;
    for (int i = 0; i < 8; ++i) tail_[end - 8 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    padding_ = end / 64;
    padding_left_ = padding_ - 1;
    return tail_.data();
  }

  State& state() { return state_; }

  Md5 Digest() const {
    Md5 digest;
    for (int i = 0; i < 16; ++i)
      digest[i] = static_cast<std::uint8_t>(state_[i / 4] >> (8 * (i % 4)));
    return digest;
  }

 private:
  void Advance(std::size_t bytes) {
    at_ += bytes;
    length_ += bytes;
    if (at_ == (*pieces_)[piece_].size()) {
      ++piece_;
      at_ = 0;
    }
  }

  const Pieces* pieces_;
  State state_ = kStart;
  std::size_t piece_ = 0;                 // the piece read now
  std::size_t at_ = 0;                    // where in it
  std::uint64_t length_ = 0;              // bytes taken so far
  std::array<std::uint8_t, 128> tail_{};  // a block that spans pieces, or the padding
  std::size_t held_ = 0;                  // bytes of the block in tail_
  std::size_t padding_ = 0;               // blocks of padding, once the bytes have ended
  std::size_t padding_left_ = 0;          // of them still to give
};

}  // namespace

std::vector<Md5> Md5OfEach(std::span<const Pieces> runs) {
  std::vector<Md5> digests(runs.size());
  struct Lane {
    std::optional<Run> run;
    std::size_t index = 0;                // of its run
    const std::uint8_t* block = nullptr;  // to compress next
  };
  Lane lanes[2];
  std::size_t next = 0;  // the first run not yet taken up
  // Gives `lane` its next block, from the next run when its own has ended; false when no run is
  // left for it.
  const auto fill = [&](Lane& lane) {
    for (;;) {
      if (lane.run && (lane.block = lane.run->Next()) != nullptr) return true;
      if (lane.run) digests[lane.index] = lane.run->Digest();
      lane.run.reset();
      if (next == runs.size()) return false;
      lane.run.emplace(runs[next]);
      lane.index = next++;
    }
  };
  bool open[2] = {fill(lanes[0]), false};
  open[1] = fill(lanes[1]);
  while (open[0] && open[1]) {
    State* states[2] = {&lanes[0].run->state(), &lanes[1].run->state()};
    const std::uint8_t* blocks[2] = {lanes[0].block, lanes[1].block};
    Compress<2>(states, blocks);
    open[0] = fill(lanes[0]);
    open[1] = fill(lanes[1]);
  }
  // The lane still open goes on alone.
  for (int l = 0; l < 2; ++l) {
    while (open[l]) {
      State* states[1] = {&lanes[l].run->state()};
      const std::uint8_t* blocks[1] = {lanes[l].block};
      Compress<1>(states, blocks);
      open[l] = fill(lanes[l]);
    }
  }
  return digests;
}

}  // namespace catalogue
