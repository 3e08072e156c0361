// libFuzzer target: any bytes as what a terminal sends. However the bytes are split into reads,
// the decoder must give the same keys as for one read of them all, and hold nothing once the
// ESC delay has passed. The first byte chooses UTF-8 or not and how the rest is split.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "codes/key_decoder.h"

namespace {

using quorvent::Key;
using quorvent::KeyDecoder;
using quorvent::KeyTime;

constexpr KeyTime kStart{1000};
constexpr KeyTime kLater = kStart + 10 * quorvent::kEscapeDelay;

KeyDecoder MakeDecoder(bool utf8) {
  KeyDecoder decoder(utf8);
  // As a terminal description adds them: one that shadows a built-in sequence, one of its own.
  decoder.AddSequence("\033OA", Key{quorvent::KeyId::kUp});
  decoder.AddSequence("\033[99~", Key{quorvent::KeyId::kFunction, 12, 0});
  return decoder;
}

void TakeKeys(KeyDecoder& decoder, KeyTime now, std::vector<Key>& keys) {
  while (const auto key = decoder.Next(now)) keys.push_back(*key);
}

// Every key of `bytes`: fed in one piece (`seed` 0) or in pieces of 1 to 7 bytes whose lengths
// come from `seed`, all at one moment, then asked again once every held byte has waited out
// the ESC delay.
std::vector<Key> Decode(std::string_view bytes, bool utf8, unsigned seed) {
  KeyDecoder decoder = MakeDecoder(utf8);
  std::vector<Key> keys;
  const bool whole = seed == 0;
  while (!bytes.empty()) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t length = whole ? bytes.size() : 1 + (seed >> 16) % 7;
    const std::string_view piece = bytes.substr(0, length);
    bytes.remove_prefix(piece.size());
    decoder.Feed(piece, kStart);
    TakeKeys(decoder, kStart, keys);
  }
  TakeKeys(decoder, kLater, keys);
  if (decoder.Deadline()) std::abort();  // bytes held after their delay
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool utf8 = (data[0] & 0x80) != 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<Key> whole = Decode(bytes, utf8, 0);
  if (Decode(bytes, utf8, data[0] | 1u) != whole) std::abort();
  // Nothing is made from nothing: never more keys than bytes.
  if (whole.size() > bytes.size()) std::abort();
  return 0;
}
