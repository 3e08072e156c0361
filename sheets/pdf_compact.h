#pragma once
// The PDF as it is sent: the drawing library's file, read back whole and written again compactly.
// The library writes each glyph of its fonts as a stream with its length as one more object, each
// object in the clear and one cross-reference line for each: most of a one-label PDF before
// anything is drawn. Written again, glyphs that draw alike share one procedure, lengths are
// direct, the small objects (fonts, their widths and encodings, resources, the document's
// information) are packed into compressed object streams, and the cross-reference is a
// compressed stream (PDF 1.5). Pages, their tree and the catalogue stay in the clear, where tools
// that read a PDF's bytes look for them. The catalogue also says what the library cannot: that
// viewers and print dialogs must print the pages at their actual size (/ViewerPreferences
// << /PrintScaling /None >>, PDF 1.6, the version the header gives), as labels only land on their
// cells at 100 %.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvent::sheets {

/// Where the PDF's bytes go (the preview's ByteSink): false when they could not be written.
using CompactPdfSink = std::function<bool(const unsigned char* data, std::size_t size)>;

/// The header of the compact PDF, as long as the drawing library's own (whose version differs).
inline constexpr std::string_view kCompactPdfHeader = "%PDF-1.6\n%\xB5\xED\xAE\xFB\n";
/// The largest drawing library PDF written again: reading one back takes some ten times its size
/// in memory, so a larger one (thousands of labels, where what each adds outweighs what all
/// share) is written as the library gives it.
inline constexpr std::size_t kCompactedAtMost = 2 << 20;

/// Writes the compact PDF's header into `sink`, as soon as the job starts: the output then grows
/// from its first page, as one written as it is drawn would. Gives the sink's error.
std::optional<std::string> WriteCompactPdfHeader(const CompactPdfSink& sink);
/// Writes the complete PDF `pdf` compactly into `sink`, after the header. Gives what went wrong:
/// the sink's error or that `pdf` could not be read.
std::optional<std::string> WriteCompactPdf(const std::string& pdf, const CompactPdfSink& sink);

}  // namespace quorvent::sheets
