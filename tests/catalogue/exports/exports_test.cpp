// The export formats as one table: the manual names every one of them and export writes every
// one; and the rows of CSV and JSON lines, field by field, for names and notes that hold the
// characters those formats must quote.

#include <gtest/gtest.h>

#include <string>

#include "catalogue/exports/export_formats.h"
#include "catalogue/program_run.h"

namespace catalogue {
namespace {

using testing::Ran;
using testing::Slurp;

TEST(ExportFormats, TheManualNamesEveryFormatOfTheTable) {
  const std::string page =
      Slurp(std::string(QUORVENT_SOURCE_DIR) + "/docs/man/quorvent-catalogue.1");
  ASSERT_FALSE(page.empty());
  // The synopsis: the formats written to standard output, then the site.
  for (const bool into_folder : {false, true}) {
    const std::string synopsis = ".Fl \\-format Cm " + ExportFormatNames(into_folder, " | ") + "\n";
    EXPECT_NE(page.find(synopsis), std::string::npos) << synopsis;
  }
  // The description of each: the site has an item of its own, the rest are told in one.
  for (const ExportFormat* format = kExportFormats; format->name; ++format) {
    const std::string named = format->into_folder
                                  ? ".It Cm export Fl \\-format Cm " + std::string(format->name)
                                  : "\n.Cm " + std::string(format->name) + "\n";
    EXPECT_NE(page.find(named), std::string::npos) << named;
  }
}

// A diskette image whose file has a long name with a comma, a folder drive whose file's name
// holds quotes, a comma and a line end, and a note of where the image is kept with quotes and
// a comma.
class Exports : public testing::WithImageTools {
 protected:
  void SetUp() override {
    ASSERT_EQ(Sh("printf abc >a.txt && touch -d '1993-06-14 09:12' a.txt && "
                 "mkfs.fat -C -i 12345678 -n WORK d.img 1440 >/dev/null && "
                 "mcopy -m -i d.img a.txt '::Report, final.doc' && mkdir fd && "
                 "cp -p a.txt \"fd/$(printf 'two\\nlines, \"q\".txt')\" && " +
                 Program() + " scan d.img && " + Program() + " scan --drive fd && " + Program() +
                 " note d.img --location 'Shelf \"A\", row 2' --tag 'x\"y' --tag old")
                  .status,
              0);
  }
  Ran Export(const std::string& format) { return Sh(Program() + " export --format " + format); }

  static constexpr const char* kHashes =
      "352441c2,900150983cd24fb0d6963f7d28e17f72,a9993e364706816aba3e25717850c26c9cd0d89d";
};

TEST_F(Exports, EveryFormatOfTheTableIsWritten) {
  for (const ExportFormat* format = kExportFormats; format->name; ++format) {
    const Ran ran = Export(std::string(format->name) + (format->into_folder ? " -o site" : ""));
    EXPECT_EQ(ran.status, 0) << format->name << "\n" << ran.err;
    EXPECT_FALSE((format->into_folder ? Slurp(scratch_ / "site/index.html") : ran.out).empty())
        << format->name;
  }
}

TEST_F(Exports, CsvQuotesAFieldHoldingCommasOrQuotesAndShowsALineEnd) {
  const Ran csv = Export("csv");
  ASSERT_EQ(csv.status, 0) << csv.err;
  const std::string image = scratch_ / "d.img", folder = scratch_ / "fd";
  // One record a line: a line end inside a name is shown, never written.
  EXPECT_EQ(csv.out,
            "disk,label,image,member,path,size,date,attributes,deleted,crc32,md5,sha1,long_name,"
            "location,tags\r\n"
            "1,WORK," +
                image + ",,\\REPORT~1.DOC,3,1993-06-14 09:12:00,32,0," + kHashes +
                ",\"Report, final.doc\",\"Shelf \"\"A\"\", row 2\",\"old, x\"\"y\"\r\n"
                "2,," +
                folder + ",,\\TWO_LI~1.TXT,3,1993-06-14 09:12:00,32,0," + kHashes +
                ",\"two\\x0Alines, \"\"q\"\".txt\",,\r\n");
}

TEST_F(Exports, JsonLinesGiveEveryFieldOfAFileOnALineOfItsOwn) {
  const Ran jsonl = Export("jsonl");
  ASSERT_EQ(jsonl.status, 0) << jsonl.err;
  const std::string image = scratch_ / "d.img", folder = scratch_ / "fd";
  const std::string hashes =
      "\"crc32\":\"352441c2\",\"md5\":\"900150983cd24fb0d6963f7d28e17f72\","
      "\"sha1\":\"a9993e364706816aba3e25717850c26c9cd0d89d\"";
  EXPECT_EQ(jsonl.out,
            "{\"disk\":1,\"label\":\"WORK\",\"image\":\"" + image +
                "\",\"member\":\"\",\"path\":\"\\\\REPORT~1.DOC\",\"long_name\":\"Report, "
                "final.doc\",\"size\":3,\"date\":\"1993-06-14 09:12:00\",\"attributes\":32,"
                "\"deleted\":false," +
                hashes +
                ",\"location\":\"Shelf \\\"A\\\", row 2\",\"tags\":[\"old\",\"x\\\"y\"]}\n" +
                "{\"disk\":2,\"label\":\"\",\"image\":\"" + folder +
                "\",\"member\":\"\",\"path\":\"\\\\TWO_LI~1.TXT\",\"long_name\":\"two\\u000alines, "
                "\\\"q\\\".txt\",\"size\":3,\"date\":\"1993-06-14 09:12:00\",\"attributes\":32,"
                "\"deleted\":false," +
                hashes + ",\"location\":\"\",\"tags\":[]}\n");
}

}  // namespace
}  // namespace catalogue
