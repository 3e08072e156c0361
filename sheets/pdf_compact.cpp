#include "sheets/pdf_compact.h"

#include <libdeflate.h>
#include <qpdf/Constants.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <new>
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

// libdeflate's compressor, one for all the small streams of a file: it packs them tighter than
// zlib does at its best, and zlib would take and clear a quarter megabyte for each. Its level 9:
// its stronger levels save a few bytes a file for far more time.
struct CompressorDeleter {
  void operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
  }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

Compressor MakeCompressor() {
  Compressor compressor(libdeflate_alloc_compressor(9));
  if (!compressor) throw std::bad_alloc();
  return compressor;
}

// `data` as a FlateDecode stream's bytes (zlib's format).
std::string Deflate(libdeflate_compressor* compressor, std::string_view data) {
  std::string out(libdeflate_zlib_compress_bound(compressor, data.size()), '\0');
  const std::size_t size =
      libdeflate_zlib_compress(compressor, data.data(), data.size(), out.data(), out.size());
  if (size == 0) throw std::runtime_error("cannot compress the PDF");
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
void Tighten(libdeflate_compressor* compressor, QPDFObjectHandle procedure) {
  const std::string drawing = DecodedData(procedure);
  std::string tight = WithoutLastMove(drawing);
  if (const std::size_t at = tight.find(kInitialStrokeStyle); at != std::string::npos)
    tight.replace(at, kInitialStrokeStyle.size(), "\n");
  if (tight == drawing) return;
  procedure.replaceStreamData(Deflate(compressor, tight), QPDFObjectHandle::newName("/FlateDecode"),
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
void ShareGlyphProcedures(libdeflate_compressor* compressor, QPDF& pdf) {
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
      Tighten(compressor, procedure);
      const std::string drawing =
          procedure.getDict().getKey("/Filter").unparse() + "\n" + RawData(procedure);
      const auto [first, added] = seen.emplace(drawing, procedure);
      if (!added) procedures.replaceKey(name, first->second);
    }
  }
}

// The objects reached from the trailer, by number; not a stream's length, which is written in its
// dictionary.
std::set<int> Reachable(QPDF& pdf) {
  std::set<int> reached;
  std::vector<QPDFObjectHandle> next{pdf.getTrailer()};
  while (!next.empty()) {
    QPDFObjectHandle object = next.back();
    next.pop_back();
    if (object.isIndirect() && !reached.insert(object.getObjectID()).second) continue;
    if (object.isStream()) {
      for (auto& [key, value] : object.getDict().getDictAsMap()) {
        if (key != "/Length") next.push_back(value);
      }
    } else if (object.isArray()) {
      for (QPDFObjectHandle& item : object.getArrayAsVector()) next.push_back(item);
    } else if (object.isDictionary()) {
      for (auto& [key, value] : object.getDictAsMap()) next.push_back(value);
    }
  }
  return reached;
}

// Whether `c` ends a token of PDF's syntax (or begins one) of itself.
bool IsDelimiter(char c) {
  return std::string_view("()<>[]{}/%").find(c) != std::string_view::npos;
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
  CompactWriter(QPDF& pdf, libdeflate_compressor* compressor, const CompactPdfSink& sink)
      : pdf_(pdf), compressor_(compressor), sink_(sink), offset_(kHeader.size()) {}

  void Write() {
    // Numbered again from 1 in the order of the library's numbers: the numbers of the objects no
    // longer reached (the glyphs that share another's procedure) are given again, and the
    // cross-reference holds no row for them.
    const std::set<int> reached = Reachable(pdf_);
    for (const int number : reached) numbers_.emplace(number, next_number_++);
    entries_.resize(static_cast<std::size_t>(next_number_));
    for (const int number : reached)
      WriteObject(numbers_.at(number), pdf_.getObjectByID(number, 0));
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
      Emit(Text(dictionary) + "\nstream\n");
    }
    Emit(data);
    Emit("\nendstream\nendobj\n");
  }

  void WriteObject(int number, QPDFObjectHandle object) {
    if (object.isStream()) {
      EmitStream(number, object.getDict().shallowCopy(), RawData(object));
    } else if (InTheClear(object)) {
      Begin(number);
      Emit(Text(object) + "\nendobj\n");
    } else {
      packed_.emplace_back(number, Text(object, true));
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
    EmitStream(number, dictionary, Deflate(compressor_, offsets + objects));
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
    // Its dictionary's keys in the order of every other dictionary's: by name.
    const std::string data = Deflate(compressor_, rows);
    std::string trailer = "<< /Filter /FlateDecode";
    if (QPDFObjectHandle info = pdf_.getTrailer().getKey("/Info"); info.isIndirect())
      trailer += " /Info " + Reference(info);
    trailer += " /Length " + std::to_string(data.size());
    if (QPDFObjectHandle root = pdf_.getTrailer().getKey("/Root"); root.isIndirect())
      trailer += " /Root " + Reference(root);
    trailer += " /Size " + std::to_string(entries_.size()) + " /Type /XRef /W [ 1 " +
               std::to_string(width) + " 2 ] >>";
    Begin(number);
    Emit(trailer + "\nstream\n");
    Emit(data);
    Emit("\nendstream\nendobj\n");
    Emit("startxref\n" + std::to_string(at) + "\n%%EOF\n");
  }

  // "N 0 R" of `object`, by its new number.
  std::string Reference(QPDFObjectHandle object) const {
    return std::to_string(numbers_.at(object.getObjectID())) + " 0 R";
  }

  // `object` as the file holds it, the objects it refers to by their new numbers.
  // Tight: a space only between two tokens that would run together, as in every object but
  // those in the clear.
  std::string Text(QPDFObjectHandle object, bool tight = false, bool inner = false) const {
    std::string text;
    const auto add = [&](const std::string& token) {
      if (!tight) {
        if (!text.empty()) text += ' ';
      } else if (!text.empty() && !IsDelimiter(text.back()) && !IsDelimiter(token.front())) {
        text += ' ';
      }
      text += token;
    };
    if (inner && object.isIndirect()) return Reference(object);
    if (object.isArray()) {
      add("[");
      for (QPDFObjectHandle& item : object.getArrayAsVector()) add(Text(item, tight, true));
      add("]");
      return text;
    }
    if (object.isDictionary()) {
      add("<<");
      for (auto& [key, value] : object.getDictAsMap()) {
        if (value.isNull()) continue;  // a key of null is no key
        add(QPDFObjectHandle::newName(key).unparse());
        add(Text(value, tight, true));
      }
      add(">>");
      return text;
    }
    return object.unparseResolved();
  }

  QPDF& pdf_;
  libdeflate_compressor* compressor_;
  const CompactPdfSink& sink_;
  std::uint64_t offset_;
  int next_number_ = 1;
  std::map<int, int> numbers_;                       // the new number of each library number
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
    const Compressor compressor = MakeCompressor();
    ShareGlyphProcedures(compressor.get(), document);
    document.getRoot().replaceKey("/ViewerPreferences",
                                  QPDFObjectHandle::parse("<< /PrintScaling /None >>"));
    CompactWriter(document, compressor.get(), sink).Write();
  } catch (const SinkError& failure) {
    return std::strerror(failure.error);
  } catch (const std::exception& failure) {
    return failure.what();
  }
  return std::nullopt;
}

}  // namespace quorvent::sheets
