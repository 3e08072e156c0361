#pragma once
// How hashes are kept in the catalogue's rows: a CRC32 as an integer column, MD5 and SHA-1 as
// blobs in the two columns after it. Shared by the store, the history and the DAT check.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "collection/hashes.h"
#include "collection/sqlite_db.h"

namespace catalogue {

/// Binds `hashes` to the parameters `first` (CRC32), `first + 1` (MD5) and `first + 2` (SHA-1);
/// nothing binds three NULLs.
void BindHashes(Statement& statement, int first, const std::optional<Hashes>& hashes);

/// The hashes in the columns from `first`; nothing when the CRC32 is NULL.
std::optional<Hashes> ReadHashes(const Statement& statement, int first);

/// A blob of N bytes as an array (zeros when it has another size).
template <std::size_t N>
std::array<std::uint8_t, N> BlobArray(std::span<const std::uint8_t> blob) {
  std::array<std::uint8_t, N> out{};
  if (blob.size() == N) std::copy(blob.begin(), blob.end(), out.begin());
  return out;
}

}  // namespace catalogue
