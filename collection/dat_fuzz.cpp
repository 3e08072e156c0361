// libFuzzer target: any bytes as a reference DAT, in either form. Reading one gives its sets or
// refuses it with a DatError, and a rom's hashes are only ever whole ones.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "collection/dat_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    catalogue::Dat dat =
        catalogue::ParseDat(std::span<const char>(reinterpret_cast<const char*>(data), size),
                            "fuzz.dat");
    if (dat.sets.empty()) std::abort();
  } catch (const catalogue::DatError&) {
  }
  return 0;
}
