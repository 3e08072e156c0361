// quorvent-catalogue as a user runs it: on images made here with mkfs.fat and mcopy, dsktrans,
// zip and gzip, and on a real catalogue file.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "catalogue/program_run.h"
#include "process/owned_fd.h"

namespace catalogue {
namespace {

using testing::Ran;
using testing::Scratch;
using testing::Slurp;

class CatalogueProgram : public ::testing::Test {
 protected:
  /// Runs `command` with sh in the scratch folder, the catalogue there.
  Ran Sh(const std::string& command) { return testing::RunIn(scratch_, Catalogue(), command); }
  Ran Catalogue(const std::string& words) {
    return Sh(std::string(QUORVENT_CATALOGUE_BINARY) + " " + words);
  }
  std::string Catalogue() const { return scratch_ / "c.sqlite"; }
  /// Removes the catalogue with its log, which a new catalogue of the same name would otherwise
  /// take for its own.
  void RemoveCatalogue() const {
    for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(Catalogue() + end);
  }

  /// A 1.44 MB diskette labelled WORKDISK with a few files, one in a subfolder.
  void MakeImage(const std::string& name, const std::string& extra = "") {
    // The fixed serial, label and file times give later tests exact text to expect; mcopy -m
    // carries the 1993 time onto the image. `extra` is glued to the end of the && chain, so it
    // must start with its own operator, and a failing step in it fails the assertion too.
    ASSERT_EQ(Sh("mkdir -p col && printf 'hello\\n' >readme.txt && printf 'some data\\n' >"
                 "data.dat && touch -d '1993-06-14 09:12' readme.txt data.dat && "
                 "mkfs.fat -C -i 12345678 " +
                 name +
                 " 1440 -n WORKDISK && "
                 "mcopy -m -i " +
                 name + " readme.txt data.dat :: && mmd -i " + name + " ::SUB && mcopy -m -i " +
                 name + " data.dat ::SUB/INNER.DAT" + extra)
                  .status,
              0);
  }

  Scratch scratch_;
};

TEST_F(CatalogueProgram, OneDisketteInFourContainersAndADamagedImage) {
  MakeImage("col/work.img");
  // disk1.img stays outside col, so the scan meets that copy only inside work.zip. broken.img is
  // 5000 bytes of 'x', which gives the scan one file it cannot read as a disk.
  ASSERT_EQ(Sh("dsktrans -itype raw -otype imd col/work.img col/work.imd >/dev/null 2>&1 && "
               "dsktrans -itype raw -otype tele col/work.img col/work.td0 >/dev/null 2>&1 && cp "
               "col/work.img "
               "disk1.img && zip -q col/work.zip disk1.img && head -c 5000 /dev/zero | tr "
               "'\\0' 'x' >col/broken.img")
                .status,
            0);
  // One unreadable image makes the exit status 1, yet the scan goes on and records the others.
  Ran scan = Catalogue("scan col");
  EXPECT_EQ(scan.status, 1) << scan.err;
  EXPECT_NE(scan.err.find("broken.img"), std::string::npos) << scan.err;
  // count(*) counts rows and count(reason) counts those whose reason is not NULL: four readable
  // containers plus broken.img give 5, with one reason.
  Ran disks = Sh("sqlite3 c.sqlite 'SELECT count(*), count(reason) FROM disk'");
  EXPECT_EQ(disks.out, "5|1\n");

  Ran found = Catalogue("find readme");
  EXPECT_EQ(found.status, 0);
  // The two trailing spaces are the gap between place and path in a find line, so they pin the end
  // of the place. A member of an archive is written as archive//member.
  for (const char* place :
       {"col/work.img  ", "col/work.imd  ", "col/work.td0  ", "col/work.zip//disk1.img  "}) {
    EXPECT_NE(found.out.find(place), std::string::npos) << place << "\n" << found.out;
  }
  // One group of three: the same sectors, whatever the container.
  Ran dupes = Catalogue("dupes");
  // The first group ends at the first blank line. Without one, find gives npos and the whole
  // output is taken.
  std::string group = dupes.out.substr(0, dupes.out.find("\n\n"));
  for (const char* place :
       {"col/work.img\n", "col/work.imd\n", "col/work.td0\n", "col/work.zip//disk1.img\n"}) {
    EXPECT_NE(group.find(place), std::string::npos) << place << "\n" << dupes.out;
  }
  // Four of the six newlines end the places checked above, so an exact count exposes any further
  // image in the group.
  EXPECT_EQ(std::count(group.begin(), group.end(), '\n'), 1 + 1 + 4) << dupes.out;

  std::string dump = "sqlite3 c.sqlite 'SELECT * FROM disk; SELECT * FROM entry'";
  std::string before = Sh(dump).out;
  // The damaged image is reported again, hence status 1 once more, while the dump must match to
  // the byte: rows written again under new ids would show up as a difference.
  EXPECT_EQ(Catalogue("scan col").status, 1);
  EXPECT_EQ(Sh(dump).out, before) << "a second scan changed the catalogue";
}

TEST_F(CatalogueProgram, FolderDrivesHoldingOneFileAreDupes) {
  // Folders have no sectors: each is a diskette of its own, never one with every other folder.
  ASSERT_EQ(Sh("mkdir -p one two && printf 'same bytes\\n' >one/SAME.TXT && cp one/SAME.TXT "
               "two/SAME.TXT")
                .status,
            0);
  ASSERT_EQ(Catalogue("scan --drive one two").status, 0);
  Ran dupes = Catalogue("dupes");
  EXPECT_EQ(dupes.status, 0) << dupes.err;
  for (const char* place : {"one  \\SAME.TXT", "two  \\SAME.TXT"}) {
    EXPECT_NE(dupes.out.find(place), std::string::npos) << place << "\n" << dupes.out;
  }
}

TEST_F(CatalogueProgram, FindsByPrefixInfixShortTermWildcardCaseAndCp437Name) {
  MakeImage("col/work.img",
            " && printf x >g.txt && mcopy -i col/work.img g.txt ::LONGNAME.EXE && "
            "mcopy -i col/work.img g.txt ::SUB/FOOBAR.EXE && mcopy -i col/work.img g.txt "
            "::ÄRGER.TXT && mcopy -i col/work.img g.txt ::XY && mcopy -i col/work.img g.txt "
            "::BAR.XY && mcopy -i col/work.img g.txt ::OLDNOTES.TXT && "
            "mdel -i col/work.img ::OLDNOTES.TXT");
  ASSERT_EQ(Catalogue("scan col").status, 0);
  const struct {
    const char* pattern;
    const char* finds;
    std::size_t hits;
  } cases[] = {
      {"LONG", "\\LONGNAME.EXE", 1},        // a prefix
      {"NAME.E", "\\LONGNAME.EXE", 1},      // within, with the dot
      {"DA", "\\SUB\\INNER.DAT", 2},        // two letters, in a subfolder too
      {"xy", "\\XY  1  ", 2},               // two letters that are the whole name, or end it
      {"'*.E?E'", "\\SUB\\FOOBAR.EXE", 2},  // DOS wildcards
      {"'FOO*.*'", "\\SUB\\FOOBAR.EXE", 1},
      {"'LONG*.*'", "\\LONGNAME.EXE", 1},
      {"'*ME.TXT'", "\\README.TXT", 3},  // '*' takes the rest of the name: "ME" asks nothing
      {"'SUB.*'", "\\SUB  <DIR>", 1},    // a name without an extension
      {"readme", "\\README.TXT", 1},     // lower case
      {"ärger", "\\ÄRGER.TXT", 1},       // code page 437, typed in UTF-8
      {"'?RGER.TXT'", "\\ÄRGER.TXT", 1},
      {"'data.da?'", "\\DATA.DAT", 1},
      {"ldnotes", "\\?LDNOTES.TXT  1  ", 1},  // a deleted entry, its first letter lost
      {"nothing", "", 0},
  };
  for (const auto& c : cases) {
    Ran found = Catalogue(std::string("find ") + c.pattern);
    std::size_t lines = 0;
    for (char ch : found.out) lines += ch == '\n';
    EXPECT_EQ(lines, c.hits) << c.pattern << "\n" << found.out << found.err;
    if (c.hits) {
      EXPECT_NE(found.out.find(c.finds), std::string::npos) << c.pattern << found.out;
    }
  }
  EXPECT_NE(Catalogue("find ldnotes").out.find("(deleted)"), std::string::npos);
  // By the hashes of "hello\n", on one disk or on none.
  for (const char* hash : {"363a3020", "b1946ac92492d2347c6235b4d2611184",
                           "f572d396fae9206628714fb2ce00f72e94f2258f"}) {
    Ran by_hash = Catalogue(std::string("find --hash ") + hash);
    EXPECT_EQ(by_hash.out.substr(by_hash.out.find("  \\")), "  \\README.TXT  6  1993-06-14 09:12\n")
        << hash << by_hash.out << by_hash.err;
  }
  EXPECT_EQ(Catalogue("find --disk 1 readme").status, 0);
  EXPECT_EQ(Catalogue("find --disk 2 readme").status, 1);
  Ran json = Catalogue("find --json foobar");
  EXPECT_NE(json.out.find("\"path\":\"\\\\SUB\\\\FOOBAR.EXE\""), std::string::npos) << json.out;
}

TEST_F(CatalogueProgram, ShowGivesTheListingThatDirPrints) {
  MakeImage("col/work.img");
  ASSERT_EQ(Catalogue("scan col").status, 0);
  // The interpreter reads the image directly as drive A, so its output is an independent reference
  // for the listing rebuilt from the catalogue.
  Ran dir = Sh("QUORVENT_DRIVE_A=col/work.img " QUORVENT_COMMAND_BINARY " '/C DIR A:\\*.*'");
  Ran show = Catalogue("show --listing WORKDISK");
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_EQ(show.out, dir.out);
  Ran facts = Catalogue("show col/work.img");
  EXPECT_NE(facts.out.find("1234-5678"), std::string::npos) << facts.out;
  // Without --listing the facts come first and the same listing closes the output, so the tail of
  // that length must equal it.
  EXPECT_EQ(facts.out.substr(facts.out.size() - dir.out.size()), dir.out);
}

TEST_F(CatalogueProgram, AChangedImageIsUpdatedInPlace) {
  MakeImage("col/work.img");
  ASSERT_EQ(Catalogue("scan col").status, 0);
  // The file is added to the same image, so its path stays the same while its contents change.
  ASSERT_EQ(Sh("printf new >new.txt && mcopy -i col/work.img new.txt ::ADDED.TXT").status, 0);
  ASSERT_EQ(Catalogue("scan col").status, 0);
  // group_concat would give "1,2" for a second row and "2" for a replaced one; "1" means the row
  // kept its id.
  EXPECT_EQ(Sh("sqlite3 c.sqlite 'SELECT group_concat(id) FROM disk'").out, "1\n");
  EXPECT_NE(Catalogue("find added").out.find("\\ADDED.TXT"), std::string::npos);
}

// An image that could not be read is read again even though its size and time are as they were:
// what kept it from being read need not have been the image.
TEST_F(CatalogueProgram, AnImageThatCouldNotBeReadIsReadAgain) {
  MakeImage("model.img");
  ASSERT_EQ(Sh("head -c 1474560 /dev/zero >col/late.img && touch -r col/late.img when").status, 0);
  EXPECT_EQ(Catalogue("scan col").status, 1);
  ASSERT_EQ(Sh("cp model.img col/late.img && touch -r when col/late.img").status, 0);
  Ran again = Catalogue("scan col");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Sh("sqlite3 c.sqlite 'SELECT count(*), count(reason) FROM disk'").out, "1|0\n");
}

TEST_F(CatalogueProgram, AnImagesHashesAreThoseOfItsWholeFileAndOfEachFileOnIt) {
  // A file in two pieces (its first clusters freed by a file deleted before it was written),
  // and bytes past the end of the volume.
  MakeImage("col/work.img");
  ASSERT_EQ(Sh("head -c 3000 /dev/urandom >a.bin && head -c 9000 /dev/urandom >c.bin && "
               "mcopy -i col/work.img a.bin ::A.BIN && printf x >b.txt && "
               "mcopy -i col/work.img b.txt ::B.TXT && mdel -i col/work.img ::A.BIN && "
               "mcopy -i col/work.img c.bin ::C.BIN && printf tail >>col/work.img")
                .status,
            0);
  ASSERT_EQ(Catalogue("scan col").status, 0);
  auto crc_of = [&](const std::string& name) {
    std::string bytes = Slurp(scratch_ / name);
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08lx",
                  crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
    return std::string(hex) + "\n";
  };
  EXPECT_EQ(Sh("sqlite3 c.sqlite \"SELECT printf('%08x', crc32) FROM disk\"").out,
            crc_of("col/work.img"));
  EXPECT_EQ(Sh("sqlite3 c.sqlite \"SELECT lower(hex(md5)) || '  col/work.img' FROM disk\"").out,
            Sh("md5sum col/work.img").out);
  EXPECT_EQ(Sh("sqlite3 c.sqlite \"SELECT lower(hex(sha1)) || '  col/work.img' FROM disk\"").out,
            Sh("sha1sum col/work.img").out);
  EXPECT_EQ(
      Sh("sqlite3 c.sqlite \"SELECT printf('%08x', crc32) FROM entry WHERE key = 'C.BIN'\"").out,
      crc_of("c.bin"));
  EXPECT_EQ(
      Sh("sqlite3 c.sqlite \"SELECT lower(hex(sha1)) || '  c.bin' FROM entry WHERE key = 'C.BIN'\"")
          .out,
      Sh("sha1sum c.bin").out);
}

TEST_F(CatalogueProgram, ExportsADatThatXmllintTakesAndACsvRowPerFile) {
  MakeImage("col/work.img");
  // gzip -k keeps work.img, so col holds two images with the same contents in different
  // containers.
  ASSERT_EQ(Sh("gzip -k col/work.img && mv col/work.img.gz col/other.img.gz").status, 0);
  ASSERT_EQ(Catalogue("scan col").status, 0);
  Ran dat = Catalogue("export --format dat");
  ASSERT_EQ(dat.status, 0);
  // The temporary stream closes at the end of this statement, so the file is complete before
  // xmllint opens it.
  std::ofstream(scratch_ / "d.dat") << dat.out;
  EXPECT_EQ(Sh("xmllint --noout d.dat").status, 0) << dat.out;
  // "hello\n": its CRC32 and SHA-1 as any hashing tool gives them.
  EXPECT_NE(dat.out.find("<rom name=\"README.TXT\" size=\"6\" crc=\"363a3020\""), std::string::npos)
      << dat.out;
  EXPECT_NE(dat.out.find("sha1=\"f572d396fae9206628714fb2ce00f72e94f2258f\""), std::string::npos);
  Ran csv = Catalogue("export --format csv");
  std::size_t rows = 0;
  for (char c : csv.out) rows += c == '\n';
  // README.TXT, DATA.DAT and SUB\INNER.DAT on each of two disks make 6 rows, and the header makes
  // 7; the folder SUB gets no row.
  EXPECT_EQ(rows, 1u + 2 * 3) << csv.out;  // the header, then three files a disk
  Ran dfxml = Catalogue("export --format dfxml");
  std::ofstream(scratch_ / "d.xml") << dfxml.out;
  EXPECT_EQ(Sh("xmllint --noout d.xml").status, 0) << dfxml.out;
}

TEST_F(CatalogueProgram, ASignalMidScanLeavesEveryFinishedDiskAndNoHalfOne) {
  MakeImage("col/a0.img");
  // Every third one as IMD, which the workers' libdsk readers decode.
  ASSERT_EQ(Sh("for i in $(seq 1 60); do cp col/a0.img col/a$i.img; printf $i >n.txt; "
               "mcopy -i col/a$i.img n.txt ::N$i.TXT; if [ $((i % 3)) = 0 ]; then "
               "dsktrans -itype raw -otype imd col/a$i.img col/a$i.imd >/dev/null 2>&1 && "
               "rm col/a$i.img; fi; done")
                .status,
            0);
  for (int signal_number : {SIGKILL, SIGTERM, SIGINT}) {
    RemoveCatalogue();
    // What a SIGKILL leaves is not looked at.
    std::filesystem::remove_all(scratch_ / "tmp");
    std::filesystem::create_directory(scratch_ / "tmp");
    int lines[2];
    ASSERT_EQ(pipe(lines), 0);
    pid_t pid = fork();
    if (pid == 0) {
      std::string catalogue = Catalogue(), col = scratch_ / "col", tmp = scratch_ / "tmp";
      setenv("QUORVENT_CATALOGUE", catalogue.c_str(), 1);
      setenv("TMPDIR", tmp.c_str(), 1);
      dup2(lines[1], 2);
      process::CloseUnowned(lines[0]);
      process::CloseUnowned(lines[1]);
      execl(QUORVENT_CATALOGUE_BINARY, "quorvent-catalogue", "scan", "--jobs", "2", col.c_str(),
            nullptr);
      _exit(127);
    }
    process::CloseUnowned(lines[1]);  // the scan's end
    // The signal comes once a few disks are recorded, with most still to come.
    FILE* progress = fdopen(lines[0], "r");
    char line[4096];
    std::string said;  // what the scan said before the signal
    for (int recorded = 0; recorded < 5 && std::fgets(line, sizeof line, progress);) {
      said += line;
      if (std::string(line).rfind("recorded ", 0) == 0) ++recorded;
    }
    kill(pid, signal_number);
    std::fclose(progress);
    int status = 0;
    waitpid(pid, &status, 0);
    if (signal_number != SIGKILL) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal_number)
          << signal_number << ": " << status;
      // Nothing the workers kept aside is left behind.
      EXPECT_TRUE(std::filesystem::is_empty(scratch_ / "tmp")) << signal_number;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the workers follow it
    EXPECT_EQ(Sh("sqlite3 c.sqlite 'PRAGMA integrity_check'").out, "ok\n") << signal_number;
    // Every disk kept is whole: its root's files are all there.
    EXPECT_EQ(Sh("sqlite3 c.sqlite \"SELECT count(*) FROM disk WHERE (SELECT count(*) FROM entry "
                 "WHERE entry.disk = disk.id) <> 4 + (image NOT LIKE '%/a0.img')\"")
                  .out,
              "0\n")
        << signal_number;
    // The scan built its indexes at its end, which it did not reach: a search finds every
    // file all the same.
    EXPECT_EQ(Sh(std::string(QUORVENT_CATALOGUE_BINARY) + " find N1 </dev/null | wc -l").out,
              Sh("sqlite3 c.sqlite \"SELECT count(*) FROM entry WHERE key LIKE '%N1%'\"").out)
        << signal_number;
    Ran again = Catalogue("scan col");
    EXPECT_EQ(again.status, 0) << signal_number << "\nbefore the signal:\n"
                               << said << "scanned again:\n"
                               << again.err;
    EXPECT_EQ(Sh("sqlite3 c.sqlite 'SELECT count(*) FROM disk'").out, "61\n") << signal_number;
    // And the next writer built them, each once.
    EXPECT_EQ(Sh("sqlite3 c.sqlite \"SELECT (SELECT count(*) FROM deferred_index) + (SELECT "
                 "count(*) FROM text_pending); INSERT INTO entry_text(entry_text) VALUES "
                 "('integrity-check')\"")
                  .out,
              "0\n")
        << signal_number;
  }
}

// A full scan that finds every disk as it was writes nothing: it reads many disks but adds none,
// so it leaves the indexes as they are rather than building them again.
TEST_F(CatalogueProgram, AFullScanOfWhatIsUnchangedLeavesTheCatalogueAsItWas) {
  MakeImage("col/a0.img");
  ASSERT_EQ(Sh("for i in $(seq 1 20); do cp col/a0.img col/a$i.img; printf $i >n.txt; "
               "mcopy -i col/a$i.img n.txt ::N$i.TXT; done")
                .status,
            0);
  ASSERT_EQ(Catalogue("scan col").status, 0);
  const std::string before = Slurp(Catalogue());
  Ran full = Catalogue("scan --full col");
  EXPECT_EQ(full.status, 0) << full.err;
  EXPECT_NE(full.err.find("0 disks recorded, 21 unchanged"), std::string::npos) << full.err;
  EXPECT_TRUE(Slurp(Catalogue()) == before);
}

// Disks are committed several at a time; an ending signal still leaves every one the scan said
// it recorded, those of the batch not yet committed too.
TEST_F(CatalogueProgram, AnEndingSignalKeepsEveryDiskSaidRecorded) {
  MakeImage("col/a0.img");
  ASSERT_EQ(Sh("for i in $(seq 1 100); do cp col/a0.img col/a$i.img; printf $i >n.txt; "
               "mcopy -i col/a$i.img n.txt ::N$i.TXT; done")
                .status,
            0);
  for (const char* signal_name : {"TERM", "INT"}) {
    const std::string ended_by_signal = std::string(signal_name) == "TERM" ? "143" : "130";
    // On a busy machine the scan may end before the signal reaches it; such a round shows
    // nothing of the signal and is run again.
    std::string status;
    for (int round = 0; round < 5 && status != ended_by_signal; ++round) {
      RemoveCatalogue();
      // err emptied before the scan starts: the scan's own redirection happens in the
      // background, and the loop below must not count the lines of the round before.
      Ran run = Sh(": >err; " + std::string(QUORVENT_CATALOGUE_BINARY) +
                   " scan --jobs 1 col 2>err & pid=$!; "
                   "until [ \"$(grep -c '^recorded ' err)\" -ge 5 ]; do sleep 0.01; done; kill -" +
                   signal_name + " $pid; wait $pid; echo $?; grep -c '^recorded ' err");
      status = run.out.substr(0, run.out.find('\n'));
      ASSERT_TRUE(status == ended_by_signal || status == "0") << run.out;
      const int said = std::stoi(run.out.substr(status.size() + 1));
      const int kept = std::stoi(Sh("sqlite3 c.sqlite 'SELECT count(*) FROM disk'").out);
      EXPECT_GE(kept, said) << signal_name;
      if (status == ended_by_signal) {
        EXPECT_LT(kept, 101) << signal_name;
      }
    }
    EXPECT_EQ(status, ended_by_signal) << "the scan ended before every signal, five times";
  }
}

TEST_F(CatalogueProgram, NoteRefusesWhatTheDialogueWouldNotTake) {
  MakeImage("col/work.img");
  ASSERT_EQ(Catalogue("scan col").status, 0);
  // The cases share one catalogue and run in order. They put the length limit at 255 bytes, and
  // refuse a name that has both a comma and double quotes although a comment may have both.
  const struct {
    std::string words;
    bool taken;
  } cases[] = {
      {"--name 'Work disk' --comment ' first, \"as typed\" '", true},
      {"--name 'Letters, 1993'", true},
      {"--name '" + std::string(255, 'N') + "'", true},
      {"--name '" + std::string(256, 'N') + "'", false},
      {"--name 'A, \"quoted\" B'", false},
      {"--name 'x' --comment '" + std::string(256, 'c') + "'", false},
      {"--name 'emoji 😀'", false},
  };
  for (const auto& c : cases) {
    std::string before = Sh("sqlite3 c.sqlite 'SELECT name, comment1 FROM disk'").out;
    Ran note = Catalogue("note 1 " + c.words);
    EXPECT_EQ(note.status == 0, c.taken) << c.words << "\n" << note.err;
    if (!c.taken) {
      EXPECT_NE(note.err.find("refused"), std::string::npos) << note.err;
      // A refusal must leave the record as it was, including in the case whose name is acceptable
      // and only the comment too long.
      EXPECT_EQ(Sh("sqlite3 c.sqlite 'SELECT name, comment1 FROM disk'").out, before);
    }
  }
  // The comment comes from the first case. Later accepted notes give just a name and must leave it
  // alone, outer spaces included.
  EXPECT_EQ(Sh("sqlite3 c.sqlite 'SELECT comment1 FROM disk'").out, " first, \"as typed\" \n");
}

}  // namespace
}  // namespace catalogue

namespace catalogue {
namespace {

TEST_F(CatalogueProgram, TheInterpreterRecordsEachDriveItListsAndNeverChangesItsListing) {
  MakeImage("col/work.img");
  std::string dir = "QUORVENT_DRIVE_A=col/work.img " QUORVENT_COMMAND_BINARY " '/C DIR A:\\*.*'";
  // With the variable unset the interpreter records nothing, which gives the plain listing that
  // the later runs must match.
  Ran plain = Sh("unset QUORVENT_CATALOGUE; " + dir);
  Ran recorded = Sh(dir);
  EXPECT_EQ(recorded.out, plain.out);
  EXPECT_EQ(recorded.status, 0) << recorded.err;
  // No scan has run in this test, so the entry can only have come from the DIR command.
  EXPECT_NE(Catalogue("find readme").out.find("col/work.img  \\README.TXT"), std::string::npos);
  // A catalogue that is no catalogue: the same listing, and a note on standard error only.
  Ran refused = Sh("printf 'not a catalogue' >c.sqlite; " + dir);
  EXPECT_EQ(refused.out, plain.out);
  EXPECT_EQ(refused.status, 0);
  EXPECT_NE(refused.err.find("not a catalogue"), std::string::npos) << refused.err;
  // The file keeps its bytes: it is neither replaced by a new catalogue nor added to.
  EXPECT_EQ(Slurp(Catalogue()), "not a catalogue");
}

}  // namespace
}  // namespace catalogue
