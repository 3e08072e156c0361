#pragma once
// An XML document written through libxml2's writer, which escapes what needs escaping, and
// handed a piece at a time to where it goes (standard output, or a file), so that memory stays
// flat over a large export. Every value is outside text made fit for XML: the writer escapes
// the markup, never a control character. The DAT and DFXML exports and check's fixdat write through
// it.

#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include <functional>
#include <string>

namespace catalogue {

class XmlOut {
 public:
  /// Where the document's bytes go; throws what the destination's failure is.
  using Sink = std::function<void(const std::string& bytes)>;

  /// A document for `sink` (standard output through Print() when none is given).
  explicit XmlOut(Sink sink = {});
  ~XmlOut();
  XmlOut(const XmlOut&) = delete;
  XmlOut& operator=(const XmlOut&) = delete;

  void DocType(const char* name, const char* public_id, const char* system_id);
  void Open(const char* name);
  void Close();
  void Attribute(const char* name, const std::string& value);
  /// An element holding only `text`.
  void Element(const char* name, const std::string& text);
  /// A DFXML hashdigest of `type` ("md5", "sha1").
  void Digest(const char* type, const std::string& hex);
  /// Hands what is written so far to the sink.
  void Flush();
  /// Closes what is open and hands the rest over.
  void End();

 private:
  Sink sink_;
  xmlBufferPtr buffer_;
  xmlTextWriterPtr writer_;
};

}  // namespace catalogue
