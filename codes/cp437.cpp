/*
 * Translates between screen bytes and Unicode, and writes code points as UTF-8. Byte look-ups
 * index two 256-entry tables built at compile time, so they need no range check and no set-up
 * call. The reverse look-up searches a sorted copy of the upper half, made on first use. The two
 * directions are not exact inverses: byte 10 gives the glyph U+25D9, while code point 10 gives
 * byte 10 and U+25D9 gives nothing.
 */
#include "codes/cp437.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace quorvent {
namespace {

// Bytes 0 to 31 and 128 to 255; 32 to 126 are ASCII and 127 is the house.
constexpr char32_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};

// Indexed by the byte less 128: byte 0x82 is kHigh[2], U+00E9. The order is the mapping itself,
// and both directions are built from it.
constexpr char32_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

constexpr std::array<char32_t, 256> MakeTable() {
  std::array<char32_t, 256> table{};
  for (int i = 0; i < 32; ++i) table[i] = kLow[i];
  for (int i = 32; i < 127; ++i) table[i] = static_cast<char32_t>(i);
  // The loop above stops at 126 and the one below starts at 128, so without this line the entry
  // would stay 0.
  table[127] = 0x2302;
  for (int i = 0; i < 128; ++i) table[128 + i] = kHigh[i];
  return table;
}

constexpr std::array<char32_t, 256> kGlyphs = MakeTable();

// Box and block glyphs, and the few symbols the VT100 set has.
constexpr std::array<char, 256> MakeLineDrawing() {
  // Zero-filled, so a byte missing from the list below, plain letters and digits included, answers
  // 0.
  std::array<char, 256> table{};
  // Several bytes may share a letter: the double corner 0xC9 and the single corner 0xDA both give
  // 'l'. The table therefore cannot be turned round to find a byte.
  const std::pair<std::uint8_t, char> letters[] = {
      {0x04, '`'}, {0x07, '~'}, {0x18, '-'}, {0x19, '.'}, {0x1A, '+'}, {0x1B, ','}, {0x9C, '}'},
      {0xB0, 'h'}, {0xB1, 'a'}, {0xB2, 'a'}, {0xB3, 'x'}, {0xB4, 'u'}, {0xB5, 'u'}, {0xB6, 'u'},
      {0xB7, 'k'}, {0xB8, 'k'}, {0xB9, 'u'}, {0xBA, 'x'}, {0xBB, 'k'}, {0xBC, 'j'}, {0xBD, 'j'},
      {0xBE, 'j'}, {0xBF, 'k'}, {0xC0, 'm'}, {0xC1, 'v'}, {0xC2, 'w'}, {0xC3, 't'}, {0xC4, 'q'},
      {0xC5, 'n'}, {0xC6, 't'}, {0xC7, 't'}, {0xC8, 'm'}, {0xC9, 'l'}, {0xCA, 'v'}, {0xCB, 'w'},
      {0xCC, 't'}, {0xCD, 'q'}, {0xCE, 'n'}, {0xCF, 'v'}, {0xD0, 'v'}, {0xD1, 'w'}, {0xD2, 'w'},
      {0xD3, 'm'}, {0xD4, 'm'}, {0xD5, 'l'}, {0xD6, 'l'}, {0xD7, 'n'}, {0xD8, 'n'}, {0xD9, 'j'},
      {0xDA, 'l'}, {0xDB, '0'}, {0xDC, '0'}, {0xDD, '0'}, {0xDE, '0'}, {0xDF, '0'}, {0xE3, '{'},
      {0xF1, 'g'}, {0xF2, 'z'}, {0xF3, 'y'}, {0xF8, 'f'}, {0xF9, '~'}, {0xFA, '~'}, {0xFE, '0'},
  };
  for (const auto& [byte, letter] : letters) table[byte] = letter;
  return table;
}

constexpr std::array<char, 256> kLineDrawing = MakeLineDrawing();

// The upper half sorted by code point, for the reverse look-up of typed characters.
std::array<std::pair<char32_t, std::uint8_t>, 128> SortedHighHalf() {
  std::array<std::pair<char32_t, std::uint8_t>, 128> sorted;
  for (int i = 0; i < 128; ++i) sorted[i] = {kHigh[i], static_cast<std::uint8_t>(128 + i)};
  // Pairs compare by code point first, which is the order the binary search in UnicodeToCp437
  // relies on.
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t byte) { return kGlyphs[byte]; }

char Cp437LineDrawing(std::uint8_t byte) { return kLineDrawing[byte]; }

std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point) {
  // ASCII is settled before the search, since the sorted table holds only bytes 128 to 255.
  // Control codes and 127 also come back unchanged here.
  if (code_point < 128) return static_cast<std::uint8_t>(code_point);
  static const auto sorted = SortedHighHalf();
  // The 0 is lower than every stored byte, so the search lands on the entry for `code_point`
  // itself when there is one. U+00E9 finds the pair with byte 130.
  const auto found = std::lower_bound(sorted.begin(), sorted.end(),
                                      std::pair<char32_t, std::uint8_t>{code_point, 0});
  // lower_bound gives the next larger entry when there is no match, or the end when none is
  // larger, so both cases must be ruled out.
  if (found == sorted.end() || found->first != code_point) return std::nullopt;
  return found->second;
}

// The lead byte carries the top bits and the length, and each following byte carries six more bits
// under 0x80. U+00E9 becomes C3 A9, and U+2502 becomes E2 94 82.
void AppendUtf8(std::string& out, char32_t code_point) {
  const auto c = static_cast<std::uint32_t>(code_point);
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace quorvent
