/*
 * Writes and reads a row's hashes as three neighbouring columns; on reading, the CRC32 column
 * alone decides whether there are any.
 */
#include "collection/hash_columns.h"

#include "collection/hashes.h"
#include "collection/sqlite_db.h"

namespace catalogue {

void BindHashes(Statement& statement, int first, const std::optional<Hashes>& hashes) {
  if (!hashes) {
    statement.BindNull(first).BindNull(first + 1).BindNull(first + 2);
    return;
  }
  statement.Bind(first, std::int64_t{hashes->crc32})
      .BindBlob(first + 1, hashes->md5)
      .BindBlob(first + 2, hashes->sha1);
}

std::optional<Hashes> ReadHashes(const Statement& statement, int first) {
  if (statement.IsNull(first)) return std::nullopt;
  Hashes hashes;
  // SQLite's integers are signed 64-bit, so a CRC32 with its top bit set is stored as a positive
  // number and narrows back unchanged.
  hashes.crc32 = static_cast<std::uint32_t>(statement.Int(first));
  hashes.md5 = BlobArray<16>(statement.Blob(first + 1));
  hashes.sha1 = BlobArray<20>(statement.Blob(first + 2));
  return hashes;
}

}  // namespace catalogue
