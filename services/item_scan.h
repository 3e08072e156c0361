#pragma once
// Counting the items of a listing file in bulk: a stretch of bytes that holds only plain items
// (no quote, no zero byte, no Ctrl-Z, every LF right after a CR) has as many items as it has
// commas and CRs, so a large listing is counted 64 bytes at a time without splitting each item.

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvent {

/// The first byte in [from, limit) that ends an unquoted item or needs the byte-by-byte rules (a
/// comma, CR, LF, zero byte or Ctrl-Z), or limit.
const std::uint8_t* FindItemStop(const std::uint8_t* from, const std::uint8_t* limit);

/// Passes over the unquoted items that lie whole in [at, limit), as the item-by-item reading
/// would read them, adding each to `items`, and gives where the first item that needs the
/// byte-by-byte rules begins (a quote first, a stop other than a comma or CR, the end of the
/// bytes, a CR whose LF may be past them, or a length that may pass a text's).
const std::uint8_t* SkipPlainItems(const std::uint8_t* at, const std::uint8_t* limit,
                                   long long& items);

/// Counts the plain items of `bytes` from `at` on, adding them to `items`, and gives where the
/// first item not counted begins: at the first block that holds a byte needing the
/// item-by-item rules, before an item that may pass the longest text, or near the end of
/// `bytes`. Every item counted is one the item-by-item reading would read without error, from
/// an item's beginning (not the LF of a CR before `at`).
std::size_t CountPlainItems(std::span<const std::uint8_t> bytes, std::size_t at, long long& items);

}  // namespace quorvent
