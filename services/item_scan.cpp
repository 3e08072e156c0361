#include "services/item_scan.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>

#include "codes/control_codes.h"
#include "services/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvent {
namespace {

constexpr std::size_t kBlock = 64;
constexpr std::uint8_t kQuote = '"';

// The bytes that end an unquoted item or need the byte-by-byte rules.
constexpr std::array<bool, 256> kItemStops = [] {
  std::array<bool, 256> stops{};
  for (const std::uint8_t byte :
       {std::uint8_t{','}, kCarriageReturn, kLineFeed, std::uint8_t{0}, kEndOfText}) {
    stops[byte] = true;
  }
  return stops;
}();

bool IsStop(std::uint8_t byte) { return byte == ',' || byte == kCarriageReturn; }

// What one block of 64 bytes holds.
struct BlockScan {
  int stops = 0;          // commas and CRs: each ends an item
  bool troubled = false;  // a quote, a zero byte, a Ctrl-Z or an LF not right after a CR
};

// The byte before `block` must be readable: it tells whether an LF first in the block follows
// a CR.
#if defined(__SSE2__)
BlockScan ScanBlock(const std::uint8_t* block) {
  const __m128i commas = _mm_set1_epi8(',');
  const __m128i returns = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
  const __m128i line_feeds = _mm_set1_epi8(static_cast<char>(kLineFeed));
  const __m128i quotes = _mm_set1_epi8(static_cast<char>(kQuote));
  const __m128i ends = _mm_set1_epi8(static_cast<char>(kEndOfText));
  const __m128i zeros = _mm_setzero_si128();
  __m128i stops = zeros;  // in each byte, how many of its four lanes hold a stop there
  __m128i troubles = zeros;
  for (std::size_t lane = 0; lane < kBlock; lane += 16) {
    const auto* at = reinterpret_cast<const __m128i*>(block + lane);
    const __m128i bytes = _mm_loadu_si128(at);
    const __m128i before = _mm_loadu_si128(
        reinterpret_cast<const __m128i*>(block + lane - 1));  // the same bytes one earlier
    const __m128i stop =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, returns), _mm_cmpeq_epi8(bytes, commas));
    stops = _mm_sub_epi8(stops, stop);
    const __m128i lone_line_feed =
        _mm_andnot_si128(_mm_cmpeq_epi8(before, returns), _mm_cmpeq_epi8(bytes, line_feeds));
    troubles = _mm_or_si128(troubles, _mm_or_si128(lone_line_feed, _mm_cmpeq_epi8(bytes, quotes)));
    troubles = _mm_or_si128(
        troubles, _mm_or_si128(_mm_cmpeq_epi8(bytes, zeros), _mm_cmpeq_epi8(bytes, ends)));
  }
  const __m128i sums = _mm_sad_epu8(stops, zeros);
  return {_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)),
          _mm_movemask_epi8(troubles) != 0};
}
#else
BlockScan ScanBlock(const std::uint8_t* block) {
  BlockScan scan;
  for (std::size_t i = 0; i < kBlock; ++i) {
    const std::uint8_t byte = block[i];
    if (IsStop(byte)) ++scan.stops;
    if (byte == kQuote || byte == 0 || byte == kEndOfText ||
        (byte == kLineFeed && block[i - 1] != kCarriageReturn)) {
      scan.troubled = true;
    }
  }
  return scan;
}
#endif

// Where the item after the last stop of `block` begins: past the stop, and past an LF right
// after a CR. The byte after the block must be readable.
std::size_t AfterLastStop(std::span<const std::uint8_t> bytes, std::size_t block) {
  std::size_t stop = block + kBlock - 1;
  while (!IsStop(bytes[stop])) --stop;
  return bytes[stop] == kCarriageReturn && bytes[stop + 1] == kLineFeed ? stop + 2 : stop + 1;
}

}  // namespace

// Eight bytes at a time: every stop is a comma or a byte below 32, and the lowest byte of a word
// flagged as either is truly one (a borrow runs only upwards), so a word is passed over whole or
// the search goes straight to its candidate.
const std::uint8_t* FindItemStop(const std::uint8_t* from, const std::uint8_t* limit) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  constexpr std::uint64_t kCommas = kOnes * ',';
  constexpr std::uint64_t kBelowSpace = kOnes * ' ';
  while (limit - from >= 8) {
    std::uint64_t word;
    std::memcpy(&word, from, sizeof word);
    const std::uint64_t comma = word ^ kCommas;
    const std::uint64_t flagged =
        (((word - kBelowSpace) & ~word) | ((comma - kOnes) & ~comma)) & kHighBits;
    if (flagged == 0) {
      from += 8;
      continue;
    }
    const int bit = std::endian::native == std::endian::little ? std::countr_zero(flagged)
                                                               : std::countl_zero(flagged);
    from += bit / 8;
    if (kItemStops[*from]) return from;
    ++from;  // a tab or another control byte inside the item
  }
  while (from < limit && !kItemStops[*from]) ++from;
  return from;
}

const std::uint8_t* SkipPlainItems(const std::uint8_t* at, const std::uint8_t* limit,
                                   long long& items) {
  for (;; ++items) {
    const std::uint8_t* from = at;
    while (from < limit && (*from == ' ' || *from == '\t')) ++from;
    if (from == limit || *from == kQuote) return at;
    const std::uint8_t* const end = FindItemStop(from, limit);
    if (end == limit || static_cast<std::size_t>(end - from) > Text::kMaxLength) return at;
    if (*end == ',') {
      at = end + 1;
    } else if (*end == kCarriageReturn && end + 1 < limit) {
      at = end[1] == kLineFeed ? end + 2 : end + 1;
    } else {
      return at;
    }
  }
}

std::size_t CountPlainItems(std::span<const std::uint8_t> bytes, std::size_t at, long long& items) {
  if (at >= bytes.size() || bytes[at] == kLineFeed) return at;
  // The first block starts after `at` when there is no byte before it; that first byte must
  // then be one inside an item.
  std::size_t first_block = at;
  if (at == 0) {
    const std::uint8_t byte = bytes[0];
    if (IsStop(byte) || byte == kQuote || byte == 0 || byte == kEndOfText) return at;
    first_block = 1;
  }
  // A block is taken only with a byte after it, where the LF of a CR at its end would be. An
  // item begins at or after the last block with a stop (or `at`), which bounds its length.
  std::size_t item_bound = at;
  std::size_t last_block_with_stop = bytes.size();  // none yet
  for (std::size_t block = first_block; bytes.size() - block > kBlock; block += kBlock) {
    if (block + kBlock - item_bound > Text::kMaxLength) break;
    const BlockScan scan = ScanBlock(bytes.data() + block);
    if (scan.troubled) break;
    if (scan.stops == 0) continue;
    items += scan.stops;
    last_block_with_stop = block;
    item_bound = block;
  }
  return last_block_with_stop == bytes.size() ? at : AfterLastStop(bytes, last_block_with_stop);
}

}  // namespace quorvent
