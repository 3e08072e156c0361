// quorvent-preview: reads a printer stream and draws the paper a 9-pin printer would give.
#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "preview/interpreter.h"
#include "preview/render.h"

namespace {

using quorvent::preview::PaperSize;

constexpr int kUsageError = 2;
constexpr const char* kDefaultOutput = "preview.pdf";

constexpr const char* kUsage =
    "usage: quorvent-preview [-o OUT.png|OUT.pdf] [options] [FILE]\n"
    "Reads the printer stream in FILE (or standard input, read to its end) and draws it as a\n"
    "9-pin dot-matrix printer would print it on continuous paper.\n"
    "\n"
    "  -o, --output PATH          write PATH; .pdf gives one page per sheet, .png one picture\n"
    "                             of all sheets (default preview.pdf)\n"
    "  --width-inches W           paper width, 1 to 30 (default 8.5)\n"
    "  --page-length-inches L     sheet length, 1 to 100 (default 11)\n"
    "  --margin-inches M          left margin and first line of each sheet (default 0.25)\n"
    "  --dpi N                    PNG resolution, 30 to 1200 (default 300)\n"
    "  -h, --help                 show this help\n"
    "\n"
    "A stream that prints nothing leaves the output as it was.\n"
    "As a print destination: QUORVENT_LPT1='|quorvent-preview -o label.pdf'\n";

int UsageError(const std::string& message) {
  std::cerr << "quorvent-preview: " << message << "\n" << kUsage;
  return kUsageError;
}

std::optional<double> ParseNumber(const char* text, double low, double high) {
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (errno != 0 || end == text || *end != '\0' || !std::isfinite(value)) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  if (text.size() < tail.size()) return false;
  std::string end = text.substr(text.size() - tail.size());
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == tail;
}

// Thousands of labels; a larger stream is not a label job, and its characters alone would take
// gigabytes to place.
constexpr std::size_t kMaxStreamBytes = 16 << 20;

// Reads `file` to its end; on failure errno says why (EFBIG for a stream over the limit).
bool ReadAll(std::FILE* file, std::vector<std::uint8_t>& bytes) {
  std::uint8_t buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    if (bytes.size() + got > kMaxStreamBytes) {
      errno = EFBIG;
      return false;
    }
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return !std::ferror(file);
}

}  // namespace

int main(int argc, char** argv) {
  enum Option { kWidth = 256, kLength, kMargin, kDpi };
  const option options[] = {{"output", required_argument, nullptr, 'o'},
                            {"help", no_argument, nullptr, 'h'},
                            {"width-inches", required_argument, nullptr, kWidth},
                            {"page-length-inches", required_argument, nullptr, kLength},
                            {"margin-inches", required_argument, nullptr, kMargin},
                            {"dpi", required_argument, nullptr, kDpi},
                            {nullptr, 0, nullptr, 0}};
  std::string output = kDefaultOutput;
  PaperSize paper;
  double dpi = 300;
  opterr = 0;
  int option;
  while ((option = getopt_long(argc, argv, ":o:h", options, nullptr)) != -1) {
    std::optional<double> number;
    switch (option) {
      case 'o':
        output = optarg;
        break;
      case 'h':
        std::cout << kUsage;
        return 0;
      case kWidth:
        if (!(number = ParseNumber(optarg, 1, 30))) return UsageError("bad --width-inches");
        paper.width = *number;
        break;
      case kLength:
        if (!(number = ParseNumber(optarg, 1, 100))) return UsageError("bad --page-length-inches");
        paper.page_length = *number;
        break;
      case kMargin:
        if (!(number = ParseNumber(optarg, 0, 10))) return UsageError("bad --margin-inches");
        paper.margin = *number;
        break;
      case kDpi:
        if (!(number = ParseNumber(optarg, 30, 1200))) return UsageError("bad --dpi");
        dpi = *number;
        break;
      case ':':
        return UsageError(std::string("option needs a value: ") + argv[optind - 1]);
      default:
        return UsageError(std::string("unknown option: ") + argv[optind - 1]);
    }
  }
  if (argc - optind > 1) return UsageError("give at most one input file");
  const bool png = EndsWith(output, ".png");
  if (!png && !EndsWith(output, ".pdf"))
    return UsageError("the output name must end in .png or .pdf: " + output);
  // At least half an inch of line, and the first line of a sheet on that sheet.
  if (paper.width - 2 * paper.margin < 0.5 || paper.margin >= paper.page_length / 2)
    return UsageError("the margin leaves no room to print");

  std::vector<std::uint8_t> stream;
  if (optind < argc) {
    std::FILE* file = std::fopen(argv[optind], "rb");
    errno = 0;
    const bool read = file != nullptr && ReadAll(file, stream);
    const int error = errno;
    if (file != nullptr) std::fclose(file);
    if (!read) {
      std::cerr << "quorvent-preview: cannot read " << argv[optind] << ": " << std::strerror(error)
                << "\n";
      return 1;
    }
  } else if (!ReadAll(stdin, stream)) {
    std::cerr << "quorvent-preview: cannot read standard input: " << std::strerror(errno) << "\n";
    return 1;
  }

  quorvent::preview::EscpInterpreter printer(quorvent::preview::GeometryFor(paper));
  printer.Feed(stream);
  const auto printed = quorvent::preview::PrintedPaperFrom(paper, printer);
  // The program's closing reset comes as a print job of its own; drawing it would replace the
  // label just previewed with a blank sheet.
  if (printed.glyphs.empty()) {
    std::cerr << "quorvent-preview: the stream prints nothing; " << output
              << " is left as it was\n";
    return 0;
  }
  const std::string error = png ? quorvent::preview::WritePng(printed, dpi, output)
                                : quorvent::preview::WritePdf(printed, output);
  if (!error.empty()) {
    std::cerr << "quorvent-preview: cannot write " << output << ": " << error << "\n";
    return 1;
  }
  return 0;
}
