// How the PDF holds a job's labels: each distinct label drawn once, as a form that every copy
// places, on sheets and on continuous paper alike, with its text still found once per copy.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sheets/draw_job.h"
#include "sheets/draw_options.h"
#include "sheets/sample_label.h"
#include "support/run_program.h"

namespace quorvent::sheets {
namespace {

using test::ProgramOptions;
using test::ReadFile;
using test::RunBinary;
using test::TempDir;

int Occurrences(const std::string& text, const std::string& part) {
  int found = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

class PdfForms : public ::testing::Test {
 protected:
  // The PDF of `stream`, drawn as quorvent-preview draws it with `options`.
  std::string Draw(DrawOptions options, const std::string& stream) {
    options.output = (dir_.path() / "labels.pdf").string();
    DrawJob job(options, [](const std::string&) {});
    std::size_t pages = 0;
    std::optional<std::string> error = job.Start();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(stream.data());
    if (!error) error = job.Feed({bytes, stream.size()});
    if (!error) error = job.Finish(pages);
    EXPECT_FALSE(error) << *error;
    return ReadFile(options.output);
  }

  std::string Text() {
    ProgramOptions text;
    text.arguments = {"-c", "pdftotext labels.pdf -"};
    text.directory = dir_.path();
    return RunBinary("/bin/sh", text).out;
  }

  TempDir dir_;
};

std::string SampleLabel(const std::string& name = "ACCOUNTS DISK") {
  const std::vector<std::uint8_t> bytes = testing::SampleLabelStream();
  std::string label(bytes.begin(), bytes.end());
  label.replace(label.find("ACCOUNTS DISK"), 13, name);
  return label;
}

TEST_F(PdfForms, EveryDistinctLabelIsOneFormThatEachCopyPlaces) {
  std::string stream;
  for (int i = 0; i < 7; ++i) stream += SampleLabel();
  stream += SampleLabel("LETTERS DISK ");
  stream += SampleLabel();
  for (const bool sheets : {true, false}) {
    DrawOptions options;
    if (sheets) options.template_name = "Avery 5196";
    const std::string pdf = Draw(options, stream);
    EXPECT_EQ(Occurrences(pdf, "/Subtype /Form"), 2) << (sheets ? "sheets" : "continuous");
    const std::string text = Text();
    EXPECT_EQ(Occurrences(text, "ACCOUNTS DISK"), 8) << text;
    EXPECT_EQ(Occurrences(text, "LETTERS DISK"), 1) << text;
    EXPECT_EQ(Occurrences(text, "KEEP IN THE FILE CABINET"), 9) << text;
  }
}

TEST_F(PdfForms, WithoutTheTextLayerTheDotsHoldNoText) {
  DrawOptions options;
  options.text_layer = false;
  Draw(options, SampleLabel());
  EXPECT_EQ(Text().find("ACCOUNTS"), std::string::npos);
}

// A small PDF is written again compactly; a large one (over 2 MiB as the library writes it) is
// passed on with an update. Either way every label's text is found, the header says 1.6 and
// the catalogue asks for printing at the actual size.
TEST_F(PdfForms, ASmallAndALargePdfAreWholeAndAskForTheActualSize) {
  for (const int copies : {1, 1200}) {
    std::string stream;
    for (int i = 0; i < copies; ++i) stream += SampleLabel();
    const std::string pdf = Draw(DrawOptions{}, stream);
    EXPECT_EQ(pdf.substr(0, 9), "%PDF-1.6\n") << copies;
    EXPECT_NE(pdf.find("/ViewerPreferences << /PrintScaling /None >>"), std::string::npos)
        << copies;
    EXPECT_EQ(Occurrences(Text(), "KEEP IN THE FILE CABINET"), copies);
  }
}

}  // namespace
}  // namespace quorvent::sheets
