// Names from outside in every output of quorvent-catalogue: a diskette whose file names hold
// escape sequences, control bytes, NUL and bytes from 0x80 up, in an image whose host path and
// archive member name hold an escape sequence too. No output may carry a control sequence raw,
// and the listing kept and shown is the interpreter's DIR, byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "catalogue/program_run.h"

namespace catalogue {
namespace {

using testing::Ran;
using testing::Scratch;
using testing::Slurp;

/// The title sequence that must never reach a terminal raw.
constexpr std::string_view kTitle = "\x1b]0;X\a";
/// The sequence as a terminal shows it, and as a JSON string holds it.
constexpr const char* kShown = "\\x1B]0;X\\x07";
constexpr const char* kJson = "\\u001b]0;X\\u0007";

/// The 11 stored bytes of each hostile name, and the plain name mcopy first gives it.
const struct {
  const char* plain;
  std::string stored;
} kNames[] = {
    {"TITLE   TXT", std::string(kTitle) + "  TXT"},
    {"CLIP    TXT", "\x1b]52;c;\aABC"},
    {"ZERO    TXT", std::string("A\0B\r\n\x1b[2J  ", 11)},
    {"HIGH    TXT", "\x9b\x32J\xe4\xff\x7f  \x85\x9b\xa0"},
};

class OutsideNames : public ::testing::Test {
 protected:
  Ran Sh(const std::string& command) {
    return testing::RunIn(scratch_, scratch_ / "c.sqlite", command);
  }
  Ran Catalogue(const std::string& words) {
    return Sh(std::string(QUORVENT_CATALOGUE_BINARY) + " " + words);
  }

  /// A diskette labelled `=1+2*3` holding the hostile names, at `path`.
  void MakeImage(const std::string& path) {
    std::string copies;
    for (const auto& name : kNames) {
      std::string dos(name.plain, 8);
      dos.erase(dos.find(' '));
      copies += " && mcopy -m -i work.img a.txt ::" + dos + ".TXT";
    }
    ASSERT_EQ(Sh("printf 'x\\n' >a.txt && touch -d '1993-06-14 09:12' a.txt && "
                 "PATH=\"$PATH:/usr/sbin\" mkfs.fat -C -i 12345678 work.img 1440 -n WORKDISK "
                 ">/dev/null" +
                 copies)
                  .status,
              0);
    std::string bytes = Slurp(scratch_ / "work.img");
    Patch(bytes, "WORKDISK   ", "=1+2*3     ");
    for (const auto& name : kNames) Patch(bytes, name.plain, name.stored);
    std::ofstream(scratch_ / path, std::ios::binary) << bytes;
  }

  static void Patch(std::string& bytes, std::string_view from, std::string_view to) {
    std::size_t found = 0;
    for (std::size_t at = 0; (at = bytes.find(from, at)) != std::string::npos; ++found) {
      bytes.replace(at, from.size(), to);
    }
    ASSERT_GT(found, 0u) << from;
  }

  Scratch scratch_;
};

/// Whether `text` holds a byte that a terminal acts on, other than the line ends it may hold.
bool HoldsControl(std::string_view text, std::string_view allowed) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 || byte == 0x7F) && allowed.find(c) == std::string_view::npos) return true;
  }
  return false;
}

TEST_F(OutsideNames, NoOutputCarriesAControlSequenceAndTheListingIsDirs) {
  std::filesystem::create_directory(scratch_ / "col");
  const std::string hostile_image = "col/" + std::string(kTitle) + ".img";
  MakeImage(hostile_image);
  ASSERT_EQ(Sh("cp 'col/" + std::string(kTitle) + ".img' col/copy.img && cd col && zip -q z.zip '" +
               std::string(kTitle) + ".img'")
                .status,
            0);
  const Ran scan = Catalogue("scan col");
  ASSERT_EQ(scan.status, 0) << scan.err;

  // What every command prints: nothing that acts on a terminal, and the image's name visibly.
  const std::string image = "'" + hostile_image + "'";
  const struct {
    std::string command;
    const char* allowed;  // line ends, and the listing's DEL, which DIR keeps as it is
    const char* shown;
  } commands[] = {
      {"find TXT", "\n", kShown},
      {"find --json TXT", "\n", kJson},
      {"show " + image, "\r\n\x7f", kShown},
      {"dupes", "\n", kShown},
      {"export --format csv", "\r\n", kShown},
      {"export --format jsonl", "\n", kJson},
      {"export --format dat", "\n\t", kShown},
      {"export --format dfxml", "\n\t", kShown},
      {"note " + image, "\n", kShown},
  };
  EXPECT_FALSE(HoldsControl(scan.err, "\n")) << scan.err;
  EXPECT_NE(scan.err.find(kShown), std::string::npos) << scan.err;
  for (const auto& c : commands) {
    const Ran ran = Catalogue(c.command);
    EXPECT_FALSE(HoldsControl(ran.out, c.allowed)) << c.command << "\n" << ran.out;
    EXPECT_FALSE(HoldsControl(ran.err, "\n")) << c.command << "\n" << ran.err;
    EXPECT_NE(ran.out.find(c.shown), std::string::npos) << c.command << "\n" << ran.out;
    if (c.command.ends_with("dat") || c.command.ends_with("dfxml")) {
      std::ofstream(scratch_ / "out.xml") << ran.out;
      EXPECT_EQ(Sh("xmllint --noout out.xml").status, 0) << ran.out;
    }
  }
  const Ran extracted = Catalogue("extract " + image + " -o 'out" + std::string(kTitle) + "'");
  EXPECT_FALSE(HoldsControl(extracted.out, "\n")) << extracted.out;
  EXPECT_FALSE(HoldsControl(extracted.err, "\n")) << extracted.err;
  EXPECT_NE(extracted.err.find(kShown), std::string::npos) << extracted.err;
  const Ran refused = Catalogue("show 'nothing-of-that-name" + std::string(kTitle) + "'");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find(kShown), std::string::npos) << refused.err;
  EXPECT_FALSE(HoldsControl(refused.err, "\n")) << refused.err;

  // The volume label is text to a spreadsheet.
  EXPECT_NE(Catalogue("export --format csv").out.find(",'=1+2*3,"), std::string::npos);

  // The listing is DIR's: its '_' for every control byte, the bytes from 0x80 up as they are.
  const Ran dir =
      Sh("QUORVENT_DRIVE_A=col/copy.img " QUORVENT_COMMAND_BINARY " '/C DIR A:\\*.*' </dev/null");
  ASSERT_EQ(dir.status, 0) << dir.err;
  EXPECT_NE(dir.out.find("_]0;X_   TXT"), std::string::npos) << dir.out;
  EXPECT_NE(dir.out.find("A_B___[2 J  "), std::string::npos) << dir.out;
  EXPECT_NE(dir.out.find("\x9b\x32J\xe4\xff\x7f   \x85\x9b\xa0"), std::string::npos) << dir.out;
  for (const char* disk : {"1", "col/copy.img", "'col/z.zip//\x1b]0;X\a.img'"}) {
    const Ran listing = Catalogue(std::string("show --listing ") + disk);
    EXPECT_EQ(listing.out, dir.out) << disk << listing.err;
  }
}

TEST_F(OutsideNames, ABatchLabelIsKeyThreesAndCarriesNoNamesSequence) {
  MakeImage("work.img");
  ASSERT_EQ(Catalogue("scan work.img").status, 0);
  std::ofstream(scratch_ / "answers.csv") << "disk,name,comment1,comment2,count\n1,BOX,,,1\n";
  ASSERT_EQ(Catalogue("labels --answers answers.csv --printer batch.prn").status, 0);
  // Key 1 asks the name, the two comments and the count; key 3 prints; ESC ends the run.
  Sh("printf '13BOX\\r\\r\\r1\\r\\033' | QUORVENT_DRIVE_A=work.img QUORVENT_LPT1=key.prn " +
     std::string(QUORVENT_BINARY) + " >/dev/null");
  std::string key = Slurp(scratch_ / "key.prn");
  const std::string batch = Slurp(scratch_ / "batch.prn");
  ASSERT_GT(batch.size(), 1000u);
  EXPECT_EQ(key.substr(0, batch.size()), batch);
  for (const char* sequence : {"\x1b]0;X", "\x1b]52;", "\x1b[2J"}) {
    EXPECT_EQ(batch.find(sequence), std::string::npos) << sequence;
  }
  EXPECT_NE(batch.find("_]52;C;_ ABC"), std::string::npos);
}

}  // namespace
}  // namespace catalogue
