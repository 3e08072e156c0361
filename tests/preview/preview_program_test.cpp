// Whole runs of quorvent-preview, as a user or the label job's print pipe starts it.
#include <gtest/gtest.h>

#include <string>

#include "sheets/sample_label.h"
#include "support/run_program.h"

namespace quorvent::preview {
namespace {

using test::ProgramOptions;
using test::ReadFile;
using test::RunBinary;
using test::TempDir;

std::string SampleStream() {
  const std::vector<std::uint8_t> bytes = sheets::testing::SampleLabelStream();
  return {bytes.begin(), bytes.end()};
}

// Each page object of the PDF is a "/Type /Page"; the page tree is a "/Type /Pages".
int PdfPages(const std::string& pdf) {
  const std::string page = "/Type /Page";
  int pages = 0;
  for (std::size_t at = pdf.find(page); at != std::string::npos; at = pdf.find(page, at + 1))
    pages += at + page.size() < pdf.size() && pdf[at + page.size()] != 's';
  return pages;
}

TEST(PreviewProgram, DrawsStandardInputAsAPicture) {
  TempDir dir;
  ProgramOptions options;
  options.arguments = {"-o", "label.png", "--width-inches", "3", "--dpi", "100"};
  options.input = SampleStream();
  options.directory = dir.path();
  const auto run = RunBinary(QUORVENT_PREVIEW_BINARY, options);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string png = ReadFile(dir / "label.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1A\n");
  // The header's width: 3 inches at 100 dpi.
  EXPECT_EQ(static_cast<unsigned char>(png[18]) * 256 + static_cast<unsigned char>(png[19]), 300);
}

TEST(PreviewProgram, WritesOnePdfPagePerSheetFromAFileOrAPipe) {
  TempDir dir;
  // Three labels on 4-inch sheets: each label is 3 inches long, so they take three sheets.
  test::WriteFile(dir / "stream.prn", SampleStream() + SampleStream() + SampleStream());
  ProgramOptions options;
  options.arguments = {"--page-length-inches", "4", "-o", "labels.pdf", "stream.prn"};
  options.directory = dir.path();
  auto run = RunBinary(QUORVENT_PREVIEW_BINARY, options);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(PdfPages(ReadFile(dir / "labels.pdf")), 3);

  // As the print destination '|quorvent-preview -o label.pdf', the stream comes on a pipe.
  ProgramOptions pipe;
  pipe.arguments = {"-c", std::string("cat stream.prn | '") + QUORVENT_PREVIEW_BINARY +
                              "' --page-length-inches 4 -o piped.pdf"};
  pipe.directory = dir.path();
  run = RunBinary("/bin/sh", pipe);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "piped.pdf").size() > 0, true);
  EXPECT_EQ(PdfPages(ReadFile(dir / "piped.pdf")), 3);
}

TEST(PreviewProgram, WithoutAnOutputNameWritesPreviewPdf) {
  TempDir dir;
  ProgramOptions options;
  options.input = "HELLO\r\n\f\f\n\n";
  options.directory = dir.path();
  const auto run = RunBinary(QUORVENT_PREVIEW_BINARY, options);
  ASSERT_EQ(run.status, 0) << run.err;
  // Paper fed on past the last ink gives no empty pages.
  EXPECT_EQ(PdfPages(ReadFile(dir / "preview.pdf")), 1);
  // A failed job keeps the previous preview: nothing half written takes its name.
  options.arguments = {"missing.prn"};
  EXPECT_EQ(RunBinary(QUORVENT_PREVIEW_BINARY, options).status, 1);
  EXPECT_EQ(PdfPages(ReadFile(dir / "preview.pdf")), 1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(PreviewProgram, AStreamThatPrintsNothingKeepsThePreviousPreview) {
  // The program ends by sending its reset as a print job of its own, through the same command.
  TempDir dir;
  test::WriteFile(dir / "label.pdf", "the label job's preview");
  ProgramOptions options;
  options.arguments = {"-o", "label.pdf"};
  const std::vector<std::uint8_t> reset = sheets::testing::ResetSequence();
  options.input.assign(reset.begin(), reset.end());
  options.directory = dir.path();
  const auto run = RunBinary(QUORVENT_PREVIEW_BINARY, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("prints nothing"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(dir / "label.pdf"), "the label job's preview");
}

TEST(PreviewProgram, RefusesBadUseWithAMessageAndNoOutput) {
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  } cases[] = {
      {{"-o", "label.txt"}, 2, "must end in .png or .pdf"},
      {{"-o"}, 2, "needs a value"},
      {{"--bogus"}, 2, "unknown option: --bogus"},
      {{"--width-inches", "wide"}, 2, "bad --width-inches"},
      {{"--dpi", "0"}, 2, "bad --dpi"},
      {{"--format", "gif"}, 2, "bad --format"},
      {{"--margin-inches", "4.2"}, 2, "no room"},
      {{"--label-pitch", "0"}, 2, "bad --label-pitch"},
      {{"--label-pitch", "647/0"}, 2, "bad --label-pitch"},
      {{"--first-cell", "3"}, 2, "--first-cell needs --template"},
      {{"--template", "Avery 5196", "--first-cell", "0"}, 2, "bad --first-cell"},
      {{"--template", "Avery 5196", "--first-cell", "2.5"}, 2, "bad --first-cell"},
      {{"--template", "Avery 5196", "--width-inches", "3"}, 2, "leave out --width-inches"},
      {{"--outlines"}, 2, "--outlines needs --template"},
      {{"--list-templates", "some"}, 2, "takes only all"},
      {{"a.prn", "b.prn"}, 2, "at most one input"},
      {{"--template", "Avery 9999"},
       1,
       "no label template named \"Avery 9999\"; quorvent-preview --list-templates"},
      {{"--template", "Avery 5196", "--first-cell", "10"}, 1, "Avery 5196 has 9 labels on a sheet"},
      {{"--templates", "none", "--template", "Avery 5196"},
       1,
       "no label templates in none (No such file or directory); Debian's glabels-data package"},
      {{"--templates", "none", "--list-templates"}, 1, "no label templates in none"},
      {{"-o", "x.pdf", "missing.prn"}, 1, "cannot read missing.prn: No such file or directory"},
      {{"-o", "x.pdf", "."}, 1, "cannot read .: Is a directory"},
      {{"-o", "no/such/dir/x.pdf"}, 1, "cannot write no/such/dir/x.pdf: No such file"},
      {{"-o", "no/such/dir/x.png"}, 1, "cannot write no/such/dir/x.png"},
      {{"-o", "long.png", "--page-length-inches", "100", "--dpi", "400"}, 1, "too large for a PNG"},
      {{"-o", "x.pdf", "--print-command", "cat"}, 2, "either -o or --print-command"},
      {{"--print-command", ""}, 2, "--print-command needs a command"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ProgramOptions options;
    options.arguments = c.arguments;
    options.input = "TEXT\r\n";
    options.directory = dir.path();
    const auto run = RunBinary(QUORVENT_PREVIEW_BINARY, options);
    EXPECT_EQ(run.status, c.status) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("usage:") != std::string::npos, c.status == 2) << c.message;
    EXPECT_TRUE(run.out.empty()) << c.message;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.message;
  }
}

TEST(PreviewProgram, HelpListsEveryOptionAndVersionNamesTheProgram) {
  ProgramOptions options;
  options.arguments = {"--help"};
  auto run = RunBinary(QUORVENT_PREVIEW_BINARY, options);
  EXPECT_EQ(run.status, 0);
  for (const char* name :
       {"--output", "--print-command", "--format", "--template", "--first-cell", "--outlines",
        "--label-pitch", "--list-templates", "--templates", "--width-inches",
        "--page-length-inches", "--margin-inches", "--dpi", "--help", "--version"})
    EXPECT_NE(run.out.find(name), std::string::npos) << name;
  options.arguments = {"--version"};
  run = RunBinary(QUORVENT_PREVIEW_BINARY, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("quorvent-preview ", 0), 0u) << run.out;
}

TEST(PreviewProgram, WritesStandardOutputForAPrintCommand) {
  ProgramOptions options;
  options.arguments = {"-o", "-"};
  options.input = SampleStream();
  auto run = RunBinary(QUORVENT_PREVIEW_BINARY, options);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, 5), "%PDF-");
  EXPECT_EQ(PdfPages(run.out), 1);
  options.arguments = {"-o", "-", "--format", "png", "--dpi", "50"};
  run = RunBinary(QUORVENT_PREVIEW_BINARY, options);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, 8), "\x89PNG\r\n\x1A\n");
  // A print command that goes away is reported, not a silent end by SIGPIPE.
  ProgramOptions pipe;
  pipe.arguments = {"-c", std::string("'") + QUORVENT_PREVIEW_BINARY + "' -o - | true"};
  pipe.input = SampleStream();
  run = RunBinary("/bin/sh", pipe);
  EXPECT_NE(run.err.find("cannot write standard output: Broken pipe"), std::string::npos)
      << run.err;
}

// The print command gets the finished drawing, runs only for a stream that prints something
// (the program's closing reset is a job of its own, and a spooler refuses an empty one), and
// its failure is the preview's.
TEST(PreviewProgram, GivesTheDrawingToAPrintCommand) {
  const std::vector<std::uint8_t> reset = sheets::testing::ResetSequence();
  const struct {
    const char* name;
    std::string input;
    std::string command;
    int status;
    bool drawn;
    const char* message;
  } cases[] = {
      {"label", SampleStream(), "cat > got.pdf", 0, true, ""},
      {"reset only",
       {reset.begin(), reset.end()},
       "cat > got.pdf",
       0,
       false,
       "the print command 'cat > got.pdf' is not run"},
      {"command fails", SampleStream(), "cat > got.pdf; exit 3", 1, true,
       "cannot write the print command 'cat > got.pdf; exit 3': it ended with status 3"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ProgramOptions options;
    options.arguments = {"--print-command", c.command};
    options.input = c.input;
    options.directory = dir.path();
    const auto run = RunBinary(QUORVENT_PREVIEW_BINARY, options);
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(std::filesystem::exists(dir / "got.pdf"), c.drawn) << c.name;
    if (c.drawn) {
      EXPECT_EQ(ReadFile(dir / "got.pdf").substr(0, 5), "%PDF-") << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "preview.pdf")) << c.name;
  }
}

// A signal while the drawing is still being read (the preview waits in a read of its input for
// the rest) ends the preview before any print command has seen a byte of it; one while the
// command runs ends the command's whole group, not just its shell (`filter | lp`).
TEST(PreviewProgram, ASignalLeavesNoCommandAndNoTruncatedDrawing) {
  TempDir dir;
  test::WriteFile(dir / "two.prn", SampleStream() + SampleStream());
  ProgramOptions options;
  const std::string preview = std::string("'") + QUORVENT_PREVIEW_BINARY + "'";
  options.arguments = {
      "-c", "mkfifo held; (cat two.prn; cat held) | " + preview +
                " --print-command 'touch started' & preview=$!; "
                "for i in $(seq 1000); do grep -q pipe_read /proc/$preview/wchan && break; "
                "sleep 0.01; done; "
                "kill -TERM $preview; : > held; wait $preview; echo status $?; " +
                preview +
                " --print-command 'cat > got.pdf; sh -c \"echo \\$\\$ > lp; exec sleep 30\" | cat' "
                "<two.prn & preview=$!; "
                "for i in $(seq 1000); do [ -s lp ] && break; sleep 0.01; done; "
                "kill -TERM $preview; wait $preview; echo status $?; "
                "for i in $(seq 200); do kill -0 $(cat lp) 2>/dev/null || break; sleep 0.01; done; "
                "kill -0 $(cat lp) 2>/dev/null && echo the filter outlived the preview"};
  options.directory = dir.path();
  const auto run = RunBinary("/bin/sh", options);
  EXPECT_EQ(run.out, "status 143\nstatus 143\n") << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "started")) << "a command saw an unfinished drawing";
  EXPECT_GT(PdfPages(ReadFile(dir / "got.pdf")), 0) << "the command had the whole drawing";
}

// A drawing cut short by SIGINT, SIGTERM or SIGHUP leaves no temporary file beside the output,
// and the output as it was.
TEST(PreviewProgram, ASignalLeavesNoTemporaryFile) {
  for (const char* signal_name : {"INT", "TERM", "HUP"}) {
    TempDir dir;
    test::WriteFile(dir / "two.prn", SampleStream() + SampleStream());
    test::WriteFile(dir / "out.pdf", "before");
    ProgramOptions options;
    // The first page is written to the temporary file; the input then stays open until the
    // preview has ended (released at once, its end would race the signal).
    options.arguments = {
        "-c", "mkfifo held; (cat two.prn; cat held) | '" + std::string(QUORVENT_PREVIEW_BINARY) +
                  "' -o out.pdf & preview=$!; "
                  "for i in $(seq 1000); do ls out.pdf.* >/dev/null 2>&1 && break; sleep 0.01; "
                  "done; kill -" +
                  std::string(signal_name) +
                  " $preview; until grep -q '^State:.*Z' /proc/$preview/status 2>/dev/null || "
                  "[ ! -e /proc/$preview ]; do sleep 0.01; done; : > held; wait $preview; ls"};
    options.directory = dir.path();
    const auto run = RunBinary("/bin/sh", options);
    EXPECT_EQ(run.out, "held\nout.pdf\ntwo.prn\n") << signal_name << run.err;
    EXPECT_EQ(ReadFile(dir / "out.pdf"), "before") << signal_name;
  }
}

TEST(PreviewProgram, WritesOnePngAPage) {
  TempDir dir;
  std::string stream;
  for (int label = 0; label < 5; ++label) stream += SampleStream();
  ProgramOptions options;
  options.arguments = {"-o", "page-%d.png", "--width-inches", "3", "--dpi", "30"};
  options.input = stream;
  options.directory = dir.path();
  const auto run = RunBinary(QUORVENT_PREVIEW_BINARY, options);
  ASSERT_EQ(run.status, 0) << run.err;
  for (int page = 1; page <= 5; ++page) {
    EXPECT_EQ(ReadFile(dir / ("page-" + std::to_string(page) + ".png")).substr(0, 4), "\x89PNG")
        << page;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "page-6.png"));
}

TEST(PreviewProgram, ReadsAStreamOfAnyLength) {
  // Past the 16 MiB that used to be refused: a long stretch of bytes that print nothing, then a
  // label, read as it comes.
  TempDir dir;
  ProgramOptions options;
  options.arguments = {"-o", "long.pdf"};
  options.input = std::string((17 << 20), '\0') + SampleStream();
  options.directory = dir.path();
  const auto run = RunBinary(QUORVENT_PREVIEW_BINARY, options);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(PdfPages(ReadFile(dir / "long.pdf")), 1);
}

}  // namespace
}  // namespace quorvent::preview
