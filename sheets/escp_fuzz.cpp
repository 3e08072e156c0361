// libFuzzer target: any bytes as a printer stream. The reader must take any split of the stream
// into pieces as the stream whole (the same characters at the same places, the same state after
// it, the same runs of characters), and put no more characters on paper than the stream has
// bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "sheets/interpreter.h"

using quorvent::sheets::EscpInterpreter;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the pieces' length; the rest is the stream.
  const std::size_t piece = 1 + data[0] % 16;
  const std::span<const std::uint8_t> stream(data + 1, size - 1);

  EscpInterpreter whole;
  whole.Feed(stream);
  EscpInterpreter pieces;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    pieces.Feed(stream.subspan(at, std::min(piece, stream.size() - at)));
  }
  if (pieces.glyphs() != whole.glyphs() || pieces.run_starts() != whole.run_starts() ||
      !(pieces.state() == whole.state())) {
    std::abort();
  }
  if (whole.glyphs().size() > stream.size()) std::abort();
  return 0;
}
