/*
 * Checks how Linux names become DOS 8.3 names. AsShortName takes one name and gives nothing when
 * it does not fit, while AssignShortNames takes a whole folder's names, because a numbered name
 * depends on which others are in use. Its results stand in the order of the input, which the tests
 * rely on when they compare by index.
 */
#include "drives/short_names.h"

#include <gtest/gtest.h>

namespace drives {
namespace {

// Lower case is accepted and raised. A stem over eight characters, an extension over three, a
// second dot, a trailing dot, a space, a plus sign or a non-ASCII byte each rule a name out.
TEST(ShortNames, RecognisesNamesThatAre83Already) {
  const struct {
    const char* linux_name;
    std::optional<ShortName> expected;
  } cases[] = {
      {"LETTER1.TXT", ShortName{"LETTER1", "TXT"}},
      {"letter1.txt", ShortName{"LETTER1", "TXT"}},
      {"README", ShortName{"README", ""}},
      {"A.B", ShortName{"A", "B"}},
      {"$$~!{}.@#", ShortName{"$$~!{}", "@#"}},
      {"TOOLONGNAME.TXT", std::nullopt},
      {"NAME.TEXT", std::nullopt},
      {"TWO.DOTS.TXT", std::nullopt},
      {"SPACE .TXT", std::nullopt},
      {"PLUS+.TXT", std::nullopt},
      {"NAME.", std::nullopt},
      {"caf\xc3\xa9.txt", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(AsShortName(c.linux_name), c.expected) << c.linux_name;
}

std::vector<std::string> Joined(const std::vector<ShortName>& names) {
  std::vector<std::string> out;
  for (const ShortName& n : names)
    out.push_back(n.extension.empty() ? n.name : n.name + "." + n.extension);
  return out;
}

TEST(ShortNames, ShortensLongNamesUniquelyWithinTheFolder) {
  std::vector<std::string> names = {"Annual Report 1993.doc",
                                    "AnnualReport1994.document",
                                    "annual-summary.txt",
                                    "annual.txt",
                                    "README.TXT",
                                    "readme.txt",
                                    "caf\xc3\xa9 list.md",
                                    "a+b=c.tar.gz",
                                    "x",
                                    " .txt",
                                    "ANNUAL~1.DOC"};
  // Spaces, dashes and inner dots are dropped, while "+", "=" and the two-byte é each become one
  // underscore. A stem left empty, as in " .txt", becomes "_". Numbers run separately per
  // extension, hence both ANNUAL~2.DOC and ANNUAL~1.TXT.
  std::vector<std::string> expected = {
      "ANNUAL~2.DOC",  // ANNUAL~1.DOC is a real name in the folder and keeps it
      "ANNUAL~3.DOC", "ANNUAL~1.TXT", "ANNUAL.TXT", "README.TXT",
      "README~1.TXT",  // the same name in another case cannot share README.TXT
      "CAF_LI~1.MD",  "A_B_CT~1.GZ",  "X",          "_~1.TXT",    "ANNUAL~1.DOC"};
  EXPECT_EQ(Joined(AssignShortNames(names)), expected);
}

TEST(ShortNames, CountsPastNineWithAShorterStem) {
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) names.push_back("longfilename" + std::to_string(i) + ".text");
  std::vector<std::string> got = Joined(AssignShortNames(names));
  EXPECT_EQ(got[0], "LONGFI~1.TEX");
  EXPECT_EQ(got[8], "LONGFI~9.TEX");
  // "~10" takes three of the eight characters, so the stem drops from six to five.
  EXPECT_EQ(got[9], "LONGF~10.TEX");
  EXPECT_EQ(got[11], "LONGF~12.TEX");
}

TEST(ShortNames, ANumberTakenByAnyNameIsPassedOver) {
  // Names of other stems meet in the same shortened stem once the number has two digits, and a
  // real 8.3 name may hold a number in the middle of the run.
  std::vector<std::string> names = {"LONGF~11.TEX"};
  for (int i = 0; i < 10; ++i) names.push_back("longfilename" + std::to_string(i) + ".text");
  for (int i = 0; i < 10; ++i) names.push_back("longfxyz" + std::to_string(i) + ".text");
  std::vector<std::string> got = Joined(AssignShortNames(names));
  EXPECT_EQ(got[10], "LONGF~10.TEX");
  EXPECT_EQ(got[11], "LONGFX~1.TEX");
  EXPECT_EQ(got[19], "LONGFX~9.TEX");
  // The tenth "longfxyz" name also shortens to LONGF: 10 went to the other stem's tenth name and
  // 11 is the real file, so it gets 12.
  EXPECT_EQ(got[20], "LONGF~12.TEX");
}

}  // namespace
}  // namespace drives
