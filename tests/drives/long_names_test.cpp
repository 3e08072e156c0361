// Long names as the slots before a short entry give them: whole runs taken, and every kind of
// orphan (a part missing, parts out of order, a checksum of another name, a deleted part)
// passed over so that the entry keeps its 8.3 name alone.

#include "drives/long_names.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace drives {
namespace {

using Slot = std::array<std::uint8_t, 32>;

Slot ShortEntry(const char (&name11)[12]) {
  Slot slot{};
  for (int i = 0; i < 11; ++i)
    slot[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(name11[i]);
  slot[0x0B] = 0x20;
  return slot;
}

/// Part `number` (from 1) of `name` (ASCII) for `entry`, marked last when `last`.
Slot Part(const std::u16string& name, int number, bool last, const Slot& entry) {
  static const std::size_t kUnits[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  Slot slot{};
  slot[0] = static_cast<std::uint8_t>(number | (last ? 0x40 : 0));
  slot[0x0B] = 0x0F;
  slot[13] = ShortNameChecksum(std::span<const std::uint8_t, 11>(entry.data(), 11));
  for (std::size_t k = 0; k < 13; ++k) {
    const std::size_t at = static_cast<std::size_t>(number - 1) * 13 + k;
    const std::uint16_t unit = at < name.size() ? name[at] : at == name.size() ? 0 : 0xFFFF;
    slot[kUnits[k]] = unit & 0xFF;
    slot[kUnits[k] + 1] = unit >> 8;
  }
  return slot;
}

std::string LongNameOf(const std::vector<Slot>& slots) {
  LongNameChain chain;
  std::string name;
  for (const Slot& slot : slots) {
    if (slot[0x0B] == 0x0F) {
      chain.TakeSlot(slot);
    } else {
      name = chain.TakeShortEntry(slot);
    }
  }
  return name;
}

TEST(LongNames, TakesWholeRunsAndPassesOverOrphans) {
  const Slot entry = ShortEntry("QUARTE~1DOC");
  const Slot other = ShortEntry("OTHER   TXT");
  const std::u16string name = u"Quarterly report.doc";  // two parts
  Slot deleted = Part(name, 1, false, entry);
  deleted[0] = 0xE5;
  Slot deleted_entry = entry;
  deleted_entry[0] = 0xE5;
  const struct {
    const char* what;
    std::vector<Slot> slots;
    std::string expected;
  } cases[] = {
      {"whole",
       {Part(name, 2, true, entry), Part(name, 1, false, entry), entry},
       "Quarterly report.doc"},
      {"one part, 13 units without an end",
       {Part(u"Thirteen char", 1, true, entry), entry},
       "Thirteen char"},
      {"non-ASCII and a surrogate pair",
       {Part(u"\u00c4rger \U0001F4BE", 1, true, entry), entry},
       "\xC3\x84rger \xF0\x9F\x92\xBE"},
      {"a part missing", {Part(name, 2, true, entry), entry}, ""},
      {"no last part", {Part(name, 1, false, entry), entry}, ""},
      {"parts out of order", {Part(name, 1, true, entry), Part(name, 2, false, entry), entry}, ""},
      {"the checksum of another name",
       {Part(name, 2, true, other), Part(name, 1, false, other), entry},
       ""},
      {"a deleted part", {Part(name, 2, true, entry), deleted, entry}, ""},
      {"a deleted entry",
       {Part(name, 2, true, entry), Part(name, 1, false, entry), deleted_entry},
       ""},
      {"the run before belongs to the entry before",
       {Part(u"a", 1, true, other), other, entry},
       ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LongNameOf(c.slots), c.expected) << c.what;
}

}  // namespace
}  // namespace drives
