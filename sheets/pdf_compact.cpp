#include "sheets/pdf_compact.h"

#include <qpdf/Constants.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvent::sheets {

namespace {

// PDF 1.6, for the viewer preference; a comment of bytes above 127 marks the file as binary.
constexpr std::string_view kHeader = kCompactPdfHeader;

// As many objects in one object stream as readers commonly pack: a reader unpacks a whole
// stream to reach one of them.
constexpr std::size_t kObjectsPerStream = 100;

// The sink's failure, carried out of the writing as its errno.
struct SinkError {
  int error;
};

std::string Deflate(std::string_view data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("cannot compress the PDF");
  }
  out.resize(size);
  return out;
}

std::string RawData(QPDFObjectHandle stream) {
  const std::shared_ptr<Buffer> data = stream.getRawStreamData();
  return {reinterpret_cast<const char*>(data->getBuffer()), data->getSize()};
}

std::string DecodedData(QPDFObjectHandle stream) {
  const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
  return {reinterpret_cast<const char*>(data->getBuffer()), data->getSize()};
}

// The library states a glyph's whole stroke style; the join, miter limit and dash it gives are
// the initial ones of every page, and nothing in these PDFs strokes with others, so a glyph
// always starts in them: only its width and round ends need saying.
constexpr std::string_view kInitialStrokeStyle = "\n0 j\n[] 0.0 d\n10 M ";

// A glyph of dots ends "x y m h\nx y m S Q\nQ\n": the library moves to where its last closed
// path began before stroking. A lone move draws nothing, and there is already a dot there.
std::string WithoutLastMove(const std::string& drawing) {
  constexpr std::string_view kEnd = " m S Q\nQ\n";
  if (drawing.size() < kEnd.size() ||
      drawing.compare(drawing.size() - kEnd.size(), kEnd.size(), kEnd) != 0) {
    return drawing;
  }
  const std::size_t end = drawing.size() - kEnd.size();
  const std::size_t line = drawing.rfind('\n', end);
  if (line == std::string::npos || line == 0) return drawing;
  const std::string closed = "\n" + drawing.substr(line + 1, end - line - 1) + " m h";
  if (line < closed.size() || drawing.compare(line - closed.size(), closed.size(), closed) != 0)
    return drawing;
  return drawing.substr(0, line + 1) + "S Q\nQ\n";
}

// Gives `procedure` its drawing without what it need not say.
void Tighten(QPDFObjectHandle procedure) {
  const std::string drawing = DecodedData(procedure);
  std::string tight = WithoutLastMove(drawing);
  if (const std::size_t at = tight.find(kInitialStrokeStyle); at != std::string::npos)
    tight.replace(at, kInitialStrokeStyle.size(), "\n");
  if (tight == drawing) return;
  procedure.replaceStreamData(Deflate(tight), QPDFObjectHandle::newName("/FlateDecode"),
                              QPDFObjectHandle::newNull());
}

// Whether `map`, a ToUnicode map, gives every code U+FFFD, the character that stands for none.
bool MapsToNothing(const std::string& map) {
  const std::size_t start = map.find("endcodespacerange");
  if (start == std::string::npos || map.find("beginbfrange") != std::string::npos) return false;
  std::size_t pairs = 0;
  for (std::size_t at = map.find("\n<", start); at != std::string::npos;
       at = map.find("\n<", at + 1)) {
    const std::size_t second = map.find("> <", at);
    if (second == std::string::npos || map.compare(second, 9, "> <fffd>\n") != 0) return false;
    ++pairs;
  }
  return pairs > 0;
}

// Every glyph of a Type 3 font that draws as an earlier one (the text layer's glyphs all draw
// nothing) is given that one's procedure; the copies are then no longer reached. The fonts of
// the dots stand for no text: the map that says so of each of their glyphs is left out.
void ShareGlyphProcedures(QPDF& pdf) {
  std::map<std::string, QPDFObjectHandle> seen;
  for (QPDFObjectHandle& font : pdf.getAllObjects()) {
    if (!font.isDictionary() || !font.getKey("/Subtype").isNameAndEquals("/Type3")) continue;
    if (QPDFObjectHandle map = font.getKey("/ToUnicode");
        map.isStream() && MapsToNothing(DecodedData(map))) {
      font.removeKey("/ToUnicode");
    }
    QPDFObjectHandle procedures = font.getKey("/CharProcs");
    if (!procedures.isDictionary()) continue;
    for (const std::string& name : procedures.getKeys()) {
      QPDFObjectHandle procedure = procedures.getKey(name);
      if (!procedure.isStream()) continue;
      Tighten(procedure);
      const std::string drawing =
          procedure.getDict().getKey("/Filter").unparse() + "\n" + RawData(procedure);
      const auto [first, added] = seen.emplace(drawing, procedure);
      if (!added) procedures.replaceKey(name, first->second);
    }
  }
}

// The objects reached from the trailer, by number.
std::set<int> Reachable(QPDF& pdf) {
  std::set<int> reached;
  std::vector<QPDFObjectHandle> next{pdf.getTrailer()};
  while (!next.empty()) {
    QPDFObjectHandle object = next.back();
    next.pop_back();
    if (object.isIndirect() && !reached.insert(object.getObjectID()).second) continue;
    if (object.isStream()) {
      next.push_back(object.getDict());
    } else if (object.isArray()) {
      for (QPDFObjectHandle& item : object.getArrayAsVector()) next.push_back(item);
    } else if (object.isDictionary()) {
      for (auto& [key, value] : object.getDictAsMap()) next.push_back(value);
    }
  }
  return reached;
}

// Pages, their tree and the catalogue are written in the clear.
bool InTheClear(QPDFObjectHandle object) {
  if (!object.isDictionary()) return false;
  QPDFObjectHandle type = object.getKey("/Type");
  return type.isNameAndEquals("/Page") || type.isNameAndEquals("/Pages") ||
         type.isNameAndEquals("/Catalog");
}

class CompactWriter {
 public:
  CompactWriter(QPDF& pdf, const CompactPdfSink& sink)
      : pdf_(pdf), sink_(sink), offset_(kHeader.size()) {}

  void Write() {
    const std::set<int> reached = Reachable(pdf_);
    next_number_ = reached.empty() ? 1 : *reached.rbegin() + 1;
    entries_.resize(static_cast<std::size_t>(next_number_));
    for (const int number : reached) WriteObject(number, pdf_.getObjectByID(number, 0));
    FlushObjectStream();
    WriteCrossReference();
  }

 private:
  // Where an object is: in the file at an offset (kind 1) or in an object stream (kind 2).
  struct Entry {
    std::uint8_t kind = 0;
    std::uint64_t place = 0;  // the offset, or the object stream's number
    std::uint64_t index = 0;  // its index in that object stream
  };

  void Emit(std::string_view bytes) {
    if (!sink_(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()))
      throw SinkError{errno};
    offset_ += bytes.size();
  }

  void Begin(int number) {
    entries_[static_cast<std::size_t>(number)] = {1, offset_, 0};
    Emit(std::to_string(number) + " 0 obj\n");
  }

  void EmitStream(int number, QPDFObjectHandle dictionary, std::string_view data) {
    Begin(number);
    const std::string length = std::to_string(data.size());
    QPDFObjectHandle filter = dictionary.getKey("/Filter");
    if (dictionary.getKeys().size() == 2 && filter.isName() && dictionary.hasKey("/Length")) {
      // A glyph's dictionary, written for every glyph, in its fewest bytes.
      Emit("<</Filter" + filter.getName() + "/Length " + length + ">>stream\n");
    } else {
      dictionary.replaceKey("/Length", QPDFObjectHandle::parse(length));
      Emit(dictionary.unparse() + "\nstream\n");
    }
    Emit(data);
    Emit("\nendstream\nendobj\n");
  }

  void WriteObject(int number, QPDFObjectHandle object) {
    if (object.isStream()) {
      EmitStream(number, object.getDict().shallowCopy(), RawData(object));
    } else if (InTheClear(object)) {
      Begin(number);
      Emit(object.unparseResolved() + "\nendobj\n");
    } else {
      packed_.emplace_back(number, object.unparseResolved());
      if (packed_.size() == kObjectsPerStream) FlushObjectStream();
    }
  }

  void FlushObjectStream() {
    if (packed_.empty()) return;
    const int number = NewNumber();
    std::string offsets;
    std::string objects;
    for (std::size_t i = 0; i < packed_.size(); ++i) {
      const auto& [packed, text] = packed_[i];
      entries_[static_cast<std::size_t>(packed)] = {2, static_cast<std::uint64_t>(number), i};
      offsets += std::to_string(packed) + " " + std::to_string(objects.size()) + " ";
      objects += text + "\n";
    }
    QPDFObjectHandle dictionary = QPDFObjectHandle::parse(
        "<< /Type /ObjStm /N " + std::to_string(packed_.size()) + " /First " +
        std::to_string(offsets.size()) + " /Filter /FlateDecode >>");
    EmitStream(number, dictionary, Deflate(offsets + objects));
    packed_.clear();
  }

  int NewNumber() {
    entries_.emplace_back();
    return next_number_++;
  }

  // The cross-reference as a stream, its dictionary the trailer.
  void WriteCrossReference() {
    const int number = NewNumber();
    const std::uint64_t at = offset_;
    entries_.back() = {1, at, 0};
    int width = 1;
    while (width < 8 && (at >> (8 * width)) != 0) ++width;
    std::string rows;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const Entry& entry = i == 0 ? Entry{0, 0, 65535} : entries_[i];
      rows.push_back(static_cast<char>(entry.kind));
      for (int byte = width - 1; byte >= 0; --byte)
        rows.push_back(static_cast<char>((entry.place >> (8 * byte)) & 0xFF));
      rows.push_back(static_cast<char>((entry.index >> 8) & 0xFF));
      rows.push_back(static_cast<char>(entry.index & 0xFF));
    }
    QPDFObjectHandle trailer = QPDFObjectHandle::parse(
        "<< /Type /XRef /Size " + std::to_string(entries_.size()) + " /W [ 1 " +
        std::to_string(width) + " 2 ] /Filter /FlateDecode >>");
    for (const char* key : {"/Root", "/Info"}) {
      if (QPDFObjectHandle value = pdf_.getTrailer().getKey(key); value.isIndirect())
        trailer.replaceKey(key, value);
    }
    EmitStream(number, trailer, Deflate(rows));
    Emit("startxref\n" + std::to_string(at) + "\n%%EOF\n");
  }

  QPDF& pdf_;
  const CompactPdfSink& sink_;
  std::uint64_t offset_;
  int next_number_ = 1;
  std::vector<Entry> entries_;                       // by object number
  std::vector<std::pair<int, std::string>> packed_;  // objects for the next object stream
};

}  // namespace

std::optional<std::string> WriteCompactPdfHeader(const CompactPdfSink& sink) {
  if (sink(reinterpret_cast<const unsigned char*>(kHeader.data()), kHeader.size()))
    return std::nullopt;
  return std::strerror(errno);
}

std::optional<std::string> WriteCompactPdf(const std::string& pdf, const CompactPdfSink& sink) {
  try {
    QPDF document;
    // The library repeats a key of a page's resources for each use: read once, it is one.
    document.setSuppressWarnings(true);
    document.processMemoryFile("the drawn PDF", pdf.data(), pdf.size());
    ShareGlyphProcedures(document);
    document.getRoot().replaceKey("/ViewerPreferences",
                                  QPDFObjectHandle::parse("<< /PrintScaling /None >>"));
    CompactWriter(document, sink).Write();
  } catch (const SinkError& failure) {
    return std::strerror(failure.error);
  } catch (const std::exception& failure) {
    return failure.what();
  }
  return std::nullopt;
}

}  // namespace quorvent::sheets
