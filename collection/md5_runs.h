#pragma once
// MD5 of many runs of bytes at once: the files of a diskette and the image that holds them. One
// MD5 is a chain of steps each waiting for the one before, which leaves most of a core idle; two
// chains interleaved run in little more than the time of one. No library hashes independent
// runs together, so the compression is this file's own (RFC 1321), checked against OpenSSL's by
// its tests.

#include <cstdint>
#include <span>
#include <vector>

#include "collection/hashes.h"

namespace catalogue {

/// A run of bytes given as its pieces, in order.
using Pieces = std::vector<std::span<const std::uint8_t>>;

/// The MD5 of each of `runs`, two at a time: a run takes the place of the last one ended, so a
/// long run first (an image) is hashed beside the short ones after it (its files).
std::vector<Md5> Md5OfEach(std::span<const Pieces> runs);

}  // namespace catalogue
