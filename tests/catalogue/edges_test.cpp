// The edges a collection meets, each as the user sees it: empty files are no duplicates, a
// closed pipe ends quietly while a full disk is told, a scan counts what it passed over and
// says when it found nothing, images are known by their contents whatever their names, a
// catalogue folder that is missing, a member's own size, and a second writer that waits.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/program_run.h"

namespace catalogue {
namespace {

using testing::Ran;

class Edges : public testing::WithImageTools {
 protected:
  void SetUp() override {
    // Two diskettes holding the same file and an empty one, and copies of a third under names
    // that say nothing of what they are, beside a text file and inside a zip.
    ASSERT_EQ(Sh("mkdir col && printf 'same bytes\\n' >SAME.TXT && : >EMPTY.DAT && "
                 "for n in ONE TWO; do mkfs.fat -C -n $n col/$n.img 1440 >/dev/null && "
                 "mcopy -i col/$n.img SAME.TXT EMPTY.DAT ::; done && "
                 "mkfs.fat -C -n THIRD third 720 >/dev/null && cp third col/third.dmf && "
                 "cp third col/third.bin && cp third col/noname && printf notes >col/notes.txt && "
                 "cp third inner.img && zip -q col/set.zip inner.img && " +
                 Q() + " scan col")
                  .status,
              0);
  }
  static std::string Q() { return Program(); }
};

TEST_F(Edges, EachIsAnsweredAsAUserExpects) {
  const std::string q = Q();
  const struct {
    const char* what;
    std::string command;
    int status;
    std::vector<std::string> says;      // in what it wrote (standard output, then error)
    std::vector<std::string> not_says;  // nowhere in it
  } cases[] = {
      {"dupes leave out empty files", q + " dupes", 0, {"11 bytes\n", "\\SAME.TXT"}, {"EMPTY"}},
      {"dupes --min-size", q + " dupes --min-size 12", 0, {}, {"SAME.TXT"}},
      {"a closed pipe ends quietly",
       "{ " + q + " find '*.*'; echo status $? >&2; } | head -1",
       0,
       {"status 0"},
       {"pipe", "status 1"}},
      {"a full disk is told",
       q + " find '*.*' >/dev/full",
       1,
       {"cannot write to standard output: No space left on device"},
       {}},
      {"a scan counts what it passed over",
       q + " scan col",
       0,
       {"0 disks recorded, 6 unchanged, 0 could not be read; 1 file passed "
        "over as not images"},
       {"notes.txt"}},
      {"--verbose names them",
       q + " scan --verbose col",
       0,
       {"passed over, not an image: " + scratch_.path() + "/col/notes.txt"},
       {}},
      {"images known by their contents",
       "sqlite3 c.sqlite \"SELECT substr(image, -6) || ' ' || member FROM disk ORDER BY image\"",
       0,
       {"noname \n", "et.zip inner.img\n", "rd.bin \n", "rd.dmf \n"},
       {"notes"}},
      {"a scan that finds no image",
       "mkdir empty && " + q + " scan empty",
       1,
       {"no diskette image was found"},
       {}},
      {"nor in a folder of other files",
       "mkdir plain && : >plain/a.txt && " + q + " scan plain",
       1,
       {"1 file passed over as not images\n", "no diskette image was found"},
       {}},
      {"a catalogue folder that is missing",
       q + " --catalogue nowhere/c.sqlite scan col",
       1,
       {"cannot create the catalogue nowhere/c.sqlite: No such file or directory"},
       {}},
      {"the default folder is made",
       "env -u QUORVENT_CATALOGUE XDG_DATA_HOME=\"$PWD/data\" " + q +
           " scan col/ONE.img && ls data/quorvent",
       0,
       {"catalogue.sqlite"},
       {}},
      {"a member's own size", q + " show set.zip", 0, {"size          737,280 bytes"}, {}},
      {"a second writer waits for the first",
       "(echo 'BEGIN IMMEDIATE;'; sleep 1; echo 'COMMIT;') | sqlite3 c.sqlite & sleep 0.3; " + q +
           " find same >/dev/null && echo read && " + q +
           " note ONE.img --tag waited >/dev/null && echo written && " + q + " find --tag waited",
       0,
       {"read\nwritten\n", "ONE.img  \\SAME.TXT"},
       {"locked"}},
  };
  for (const auto& c : cases) {
    Ran ran = Sh(c.command);
    const std::string all = ran.out + ran.err;
    EXPECT_EQ(ran.status, c.status) << c.what << "\n" << all;
    for (const std::string& text : c.says) {
      EXPECT_NE(all.find(text), std::string::npos) << c.what << ": " << text << "\n" << all;
    }
    for (const std::string& text : c.not_says) {
      EXPECT_EQ(all.find(text), std::string::npos) << c.what << ": " << text << "\n" << all;
    }
  }
}

}  // namespace
}  // namespace catalogue
