// One catalogue shared: read by other programs while a scan writes it, and made by two scans at
// once. Every disk a scan says it recorded is there at its end, and no reader sees an error.

#include <gtest/gtest.h>

#include <string>

#include "catalogue/program_run.h"

namespace catalogue {
namespace {

using testing::Ran;

class SharedCatalogue : public testing::InScratch {
 protected:
  /// `count` small diskettes in `folder`, each a copy of one with a serial number of its own.
  void MakeImages(const std::string& folder, int count) {
    ASSERT_EQ(Sh("mkdir -p " + folder +
                 " && rm -f one.img && mkfs.fat -C -i 12345678 one.img 160 -n SHARED "
                 ">/dev/null && printf 'hello\\n' >readme.txt && mcopy -i one.img readme.txt :: && "
                 "for i in $(seq 1 " +
                 std::to_string(count) + "); do cp one.img " + folder +
                 "/d$i.img && printf '%04d' $i | dd of=" + folder +
                 "/d$i.img bs=1 seek=39 conv=notrunc status=none; done")
                  .status,
              0);
  }
};

TEST_F(SharedCatalogue, ReadersDuringAScanSeeNoErrorAndLoseItNoDisk) {
  constexpr int kDisks = 400;
  MakeImages("col", kDisks);
  const std::string program = QUORVENT_CATALOGUE_BINARY;
  // The catalogue exists before the readers start, as it does for a collection scanned again.
  ASSERT_EQ(Sh(program + " scan col/d1.img 2>/dev/null").status, 0);
  // Each reader loops until the scan has ended; a failure is written down with what it said.
  const std::string readers[] = {
      program + " export --format csv",
      program + " find README",
      // As any reader should, it waits for a lock held a moment (SQLite's busy timeout).
      "sqlite3 -cmd '.timeout 10000' c.sqlite 'SELECT count(*) FROM disk; SELECT count(*) FROM "
      "entry'",
  };
  std::string loops;
  for (const std::string& reader : readers) {
    loops += "while [ ! -e ended ]; do echo x >>rounds; " + reader +
             " >/dev/null 2>>seen.err </dev/null || echo \"" + reader +
             ": status $?\" >>seen.err; done & ";
  }
  Ran scan = Sh("touch seen.err rounds; " + loops + program +
                " scan col </dev/null; status=$?; touch ended; wait; exit $status");
  EXPECT_EQ(scan.status, 0) << scan.err;
  EXPECT_EQ(testing::Slurp(scratch_ / "seen.err"), "");
  EXPECT_EQ(Sh("sqlite3 c.sqlite 'SELECT count(*) FROM disk; PRAGMA integrity_check'").out,
            std::to_string(kDisks) + "\nok\n");
  EXPECT_EQ(Sh("sqlite3 c.sqlite 'SELECT count(*) FROM entry'").out, std::to_string(kDisks) + "\n");
  // The readers did read while the scan wrote.
  EXPECT_GT(testing::Slurp(scratch_ / "rounds").size(), 2 * 3u);
}

TEST_F(SharedCatalogue, TwoScansMakeOneNewCatalogueTogether) {
  MakeImages("one", 20);
  MakeImages("two", 20);
  const std::string program = QUORVENT_CATALOGUE_BINARY;
  // The race is at the making of the schema, a moment long: a few rounds.
  for (int round = 0; round < 8; ++round) {
    Sh("rm -f c.sqlite c.sqlite-wal c.sqlite-shm");
    Ran both = Sh(program + " scan one </dev/null 2>one.err & " + program +
                  " scan two </dev/null 2>two.err; b=$?; wait $!; a=$?; cat one.err two.err >&2; "
                  "exit $((a + b))");
    ASSERT_EQ(both.status, 0) << "round " << round << ": " << both.err;
    ASSERT_EQ(Sh("sqlite3 c.sqlite 'SELECT count(*) FROM disk'").out, "40\n") << round;
  }
}

}  // namespace
}  // namespace catalogue
