/*
 * Turns calls that open, fill and close elements into XML text, collected in memory and passed on
 * in pieces. The writer fills the buffer, Flush() hands the buffer's content to the sink and
 * empties it, and End() has to come last, since the destructor sends nothing.
 */
#include "catalogue/exports/xml_out.h"

#include <libxml/tree.h>

#include <cstddef>
#include <utility>

#include "catalogue/commands.h"
#include "collection/sqlite_db.h"
#include "services/outside_text.h"

namespace catalogue {

XmlOut::XmlOut(Sink sink)
    : sink_(sink ? std::move(sink) : Sink(Print)),
      buffer_(xmlBufferCreate()),
      writer_(buffer_ ? xmlNewTextWriterMemory(buffer_, 0) : nullptr) {
  // A constructor that throws gets no destructor call, so a buffer made before the writer failed
  // is freed here.
  if (!buffer_ || !writer_) {
    if (buffer_) xmlBufferFree(buffer_);
    throw StoreError("out of memory");
  }
  xmlTextWriterSetIndent(writer_, 1);
  xmlTextWriterSetIndentString(writer_, BAD_CAST "\t");
  xmlTextWriterStartDocument(writer_, "1.0", "UTF-8", nullptr);
}

XmlOut::~XmlOut() {
  // The writer goes first because freeing it can still write into the buffer.
  xmlFreeTextWriter(writer_);
  xmlBufferFree(buffer_);
}

void XmlOut::DocType(const char* name, const char* public_id, const char* system_id) {
  xmlTextWriterWriteDTD(writer_, BAD_CAST name, BAD_CAST public_id, BAD_CAST system_id, nullptr);
}

void XmlOut::Open(const char* name) { xmlTextWriterStartElement(writer_, BAD_CAST name); }

void XmlOut::Close() { xmlTextWriterEndElement(writer_); }

void XmlOut::Attribute(const char* name, const std::string& value) {
  xmlTextWriterWriteAttribute(writer_, BAD_CAST name, BAD_CAST quorvent::XmlText(value).c_str());
}

void XmlOut::Element(const char* name, const std::string& text) {
  xmlTextWriterWriteElement(writer_, BAD_CAST name, BAD_CAST quorvent::XmlText(text).c_str());
}

void XmlOut::Digest(const char* type, const std::string& hex) {
  Open("hashdigest");
  Attribute("type", type);
  xmlTextWriterWriteString(writer_, BAD_CAST hex.c_str());
  Close();
}

void XmlOut::Flush() {
  // The writer holds output of its own, which has to reach the buffer before the buffer is read.
  xmlTextWriterFlush(writer_);
  sink_(std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer_)),
                    static_cast<std::size_t>(xmlBufferLength(buffer_))));
  xmlBufferEmpty(buffer_);
}

void XmlOut::End() {
  xmlTextWriterEndDocument(writer_);
  Flush();
  sink_("\n");
}

}  // namespace catalogue
