#pragma once
// What the PDF library cannot say itself: that viewers and print dialogs must print the pages at
// their actual size (/ViewerPreferences << /PrintScaling /None >>), as labels only land on their
// cells at 100 %. The PDF is passed through as it is written, its catalogue noted on the way, and
// an incremental update at its end gives the catalogue again with the preference, the standard
// way to change an object of a finished PDF without rewriting it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvent::sheets {

class PdfPrintScalingUpdate {
 public:
  /// Notes what passes: call it with every byte of the PDF, in order. Gives the bytes to write
  /// for them: the same, but for the header's version, raised to 1.6, the version of the
  /// preference the update adds (the same length, so that no offset moves).
  std::string_view Pass(const unsigned char* data, std::size_t size);
  /// The update to append once the PDF is complete, or nothing when the PDF did not have the
  /// catalogue and trailer looked for (it is then left as it is).
  std::optional<std::string> Update() const;

 private:
  void NoteBytes(std::string_view bytes);

  std::int64_t written_ = 0;
  std::string window_;     // the last bytes seen, to find a mark split between two writes
  std::string catalogue_;  // from "<<" of the catalogue to its "endobj", once found
  bool in_catalogue_ = false;
  std::int64_t catalogue_number_ = -1;
  std::string tail_;    // the end of the PDF, where its trailer is
  std::string start_;   // the PDF's first bytes, up to its header's minor version
  std::string header_;  // the bytes that hold that version, raised
};

}  // namespace quorvent::sheets
