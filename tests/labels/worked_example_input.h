#pragma once
// What the worked example's label job is given: the listing file of nine items (four of them
// files) and the three answers typed for the name and the comments.

namespace quorvent::test {

inline constexpr char kWorkedExampleTemp[] =
    "\r\n\r\n 4 File(s)    1024 bytes free\r\n Directory of  A:\\\r\n"
    " Volume in drive A has no label\r\n"
    "LETTER1  TXT      948   6-14-93   9:12a\r\n"
    "LETTER2  TXT      512   6-14-93   9:20a\r\n"
    "NOTES    DOC      640   6-10-93   4:05p\r\n"
    "REPORT   WK1      896   6-02-93  11:47a\r\n";

inline constexpr char kWorkedExampleAnswers[] =
    "ACCOUNTS DISK\rSPREADSHEETS AND LETTERS.\rKEEP IN THE FILE CABINET\r";

}  // namespace quorvent::test
