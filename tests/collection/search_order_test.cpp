// The order of a search's hits, by disk and then in on-disk order, whether it keeps few hits as
// it reads them, keeps more by their ids or finds so many that it reads the disks that hold them,
// and whichever order its index gives them in.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "collection/names.h"
#include "collection/search.h"
#include "collection/sqlite_db.h"
#include "collection/store.h"
#include "drives/temp_folder.h"

namespace catalogue {
namespace {

using Scratch = drives::testing::TempFolder;

// Two disks of 70,000 files each, the second disk's files recorded first, so that the entries'
// ids do not follow the disks; names "F<n>.TXT" and, every tenth, "G<n>.DAT".
void MakeCatalogue(const std::string& path) {
  Store store(path, Access::kWrite);
  store.db().Execute("BEGIN");
  Statement disk(store.db().handle(),
                 "INSERT INTO disk(id, image, kind, file_size, mtime_ns, scanned) "
                 "VALUES (?, ?, 'image', 1474560, 0, 0)");
  for (const std::int64_t id : {1, 2}) {
    disk.Reset();
    disk.Bind(1, id).Bind(2, "/disks/" + std::to_string(id) + ".img").Step();
  }
  Statement entry(store.db().handle(),
                  "INSERT INTO entry(disk, name, key, attributes, size, date, time, cluster, "
                  "deleted) VALUES (?, ?, ?, 32, 1, 8909, 19008, 2, 0)");
  for (const std::int64_t on : {2, 1}) {
    for (int i = 0; i < 70000; ++i) {
      std::array<std::uint8_t, 11> name;
      name.fill(' ');
      const std::string stem = (i % 10 ? "F" : "G") + std::to_string(69999 - i);
      std::copy(stem.begin(), stem.end(), name.begin());
      const std::string extension = i % 10 ? "TXT" : "DAT";
      std::copy(extension.begin(), extension.end(), name.begin() + 8);
      entry.Reset();
      entry.Bind(1, on).BindBlob(2, name).Bind(3, SearchKey(name, false)).Step();
    }
  }
  store.db().Execute("INSERT INTO entry_text(rowid, key) SELECT id, key FROM entry");
  store.db().Execute("COMMIT");
}

TEST(SearchOrder, HitsComeByDiskThenInOnDiskOrderHoweverManyTheyAre) {
  Scratch scratch;
  const std::string path = scratch / "c.sqlite";
  MakeCatalogue(path);
  Store store(path, Access::kRead);
  const struct {
    const char* pattern;
    std::size_t hits;
  } cases[] = {
      {"*.*", 140000},     // more than a search keeps the ids of
      {"F*.TXT", 126000},  // more than it keeps whole: their ids kept, their rows read again
      {"G*.DAT", 14000},   // the name index's order, which is not the disks'
      {"G1234", 2},        // G12349 on each disk, through the trigram table
  };
  for (const auto& c : cases) {
    std::vector<Hit> hits;
    SearchEach(store, {c.pattern}, [&](const Hit& hit) { hits.push_back(hit); });
    EXPECT_EQ(hits.size(), c.hits) << c.pattern;
    for (std::size_t i = 1; i < hits.size(); ++i) {
      const Hit& before = hits[i - 1];
      ASSERT_TRUE(before.disk < hits[i].disk ||
                  (before.disk == hits[i].disk && before.entry < hits[i].entry))
          << c.pattern << " at hit " << i;
    }
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.front().disk, 1) << c.pattern;
    EXPECT_EQ(hits.front().image, "/disks/1.img") << c.pattern;
    EXPECT_EQ(hits.back().image, "/disks/2.img") << c.pattern;
  }
}

}  // namespace
}  // namespace catalogue
