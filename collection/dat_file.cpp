/*
 * Turns a reference DAT into a Dat of sets and roms, or throws DatError. ReadDatFile looks at the
 * first bytes: a zip goes to ReadZipped, which unpacks each file in it into memory, other content
 * is read whole, and both hand the text to ParseDat. That picks ParseXml, which follows the nodes
 * by their depth, or ParseText, which pulls words from Tokens through ReadBlock and its callbacks.
 * Both fill roms through TakeRomField, so a field is checked alike in either form. An error leaves
 * by exception, and what was gathered until then is dropped.
 */
#include "collection/dat_file.h"

#include <archive.h>
#include <archive_entry.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>
#include <tuple>
#include <utility>

namespace catalogue {
namespace {

/// The largest DAT read: the biggest reference sets' DATs are some tens of megabytes.
constexpr std::size_t kLargestDat = std::size_t{512} << 20;

/// A hex number of exactly `N` bytes, or nothing (a DAT's "-" or a damaged value).
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> HexBytes(std::string_view hex) {
  // The length must fit exactly: a CRC-32 (N = 4) takes 8 digits, so one written without its
  // leading zeros gives nothing rather than a wrong value.
  if (hex.size() != 2 * N) return std::nullopt;
  std::array<std::uint8_t, N> out{};
  for (std::size_t i = 0; i < 2 * N; ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(hex[i])));
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    // Two digits make a byte, the high one first: "1f" gives 1, then 1 << 4 | 15 = 31.
    out[i / 2] = static_cast<std::uint8_t>(out[i / 2] << 4 | digit);
  }
  return out;
}

/// Sets the rom's field `key` from `value`, as both forms name them.
void TakeRomField(DatRom& rom, std::string_view key, const std::string& value) {
  if (key == "name") {
    rom.name = value;
  } else if (key == "size") {
    // At most 19 digits, the largest being 9999999999999999999, which fits 64 bits, so std::stoull
    // cannot throw here. Any other value leaves the size unknown.
    if (!value.empty() && value.size() < 20 &&
        value.find_first_not_of("0123456789") == std::string::npos) {
      rom.size = std::stoull(value);
    }
  } else if (key == "crc") {
    if (auto crc = HexBytes<4>(value)) {
      // The first byte in the text is the highest: "12345678" becomes 0x12345678.
      rom.crc32 = std::uint32_t{(*crc)[0]} << 24 | std::uint32_t{(*crc)[1]} << 16 |
                  std::uint32_t{(*crc)[2]} << 8 | (*crc)[3];
    }
  } else if (key == "md5") {
    rom.md5 = HexBytes<16>(value);
  } else if (key == "sha1") {
    rom.sha1 = HexBytes<20>(value);
  } else if (key == "status" || key == "flags") {
    // Once set it stays set, whatever a later status or flags field says.
    rom.nodump = rom.nodump || value == "nodump";
  }
}

// --- Logiqx XML, read as a stream: a DAT of hundreds of thousands of sets is never a tree ---

/// The reader, and the document it hands over once asked for (xmlTextReaderCurrentDoc() makes
/// it the caller's), freed after it.
struct XmlReading {
  xmlTextReaderPtr reader = nullptr;
  xmlDocPtr document = nullptr;
  ~XmlReading() {
    if (reader) xmlFreeTextReader(reader);
    if (document) xmlFreeDoc(document);
  }
};

[[noreturn]] void XmlFailed(const std::string& name) {
  const xmlError* error = xmlGetLastError();
  // libxml2 ends its messages with a newline, which is stripped below so that the closing bracket
  // stays on the same line.
  std::string why = error && error->message ? error->message : "not XML";
  while (!why.empty() && why.back() == '\n') why.pop_back();
  throw DatError(name + ": not a DAT that can be read (" + why + ")");
}

/// The text of the element the reader is on, to its end; the reader is left on its end.
std::string ElementText(xmlTextReaderPtr reader, const std::string& name) {
  std::string text;
  // An element such as <name/> has no end node of its own; without this return the loop would run
  // on into what follows it.
  if (xmlTextReaderIsEmptyElement(reader)) return text;
  const int depth = xmlTextReaderDepth(reader);
  for (;;) {
    const int status = xmlTextReaderRead(reader);
    if (status != 1) XmlFailed(name);
    const int type = xmlTextReaderNodeType(reader);
    // The depth tells this element's end from that of an element nested in it, whose text is taken
    // too: "A <b>B</b>" gives "A B".
    if (type == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(reader) == depth) return text;
    if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
        type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) {
      if (const xmlChar* value = xmlTextReaderConstValue(reader)) {
        text += reinterpret_cast<const char*>(value);
      }
    }
  }
}

std::string AttributeOf(xmlTextReaderPtr reader, const char* attribute) {
  // libxml2 returns a copy that the caller must free, or null when the attribute is absent, which
  // is read as an empty text.
  xmlChar* value = xmlTextReaderGetAttribute(reader, BAD_CAST attribute);
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

/// The rom the reader is on, from its attributes.
DatRom RomOf(xmlTextReaderPtr reader) {
  DatRom rom;
  while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
    const xmlChar* key = xmlTextReaderConstLocalName(reader);
    const xmlChar* value = xmlTextReaderConstValue(reader);
    if (key && value) {
      TakeRomField(rom, reinterpret_cast<const char*>(key), reinterpret_cast<const char*>(value));
    }
  }
  // Leaves the reader on the element it was on when called, not on its last attribute.
  xmlTextReaderMoveToElement(reader);
  return rom;
}

Dat ParseXml(std::span<const char> text, const std::string& name) {
  // No network, no entities expanded, no DTD fetched: the DOCTYPE is read past, not followed.
  XmlReading reading;
  // The size is passed as an int: the kLargestDat limit that both file readers apply, 512 MB,
  // keeps it in range.
  reading.reader =
      xmlReaderForMemory(text.data(), static_cast<int>(text.size()), name.c_str(), nullptr,
                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!reading.reader) XmlFailed(name);
  xmlTextReaderPtr reader = reading.reader;
  Dat dat;
  DatSet* set = nullptr;  // the <game> or <machine> being read
  bool header = false, root = false;
  int status = 0;
  while ((status = xmlTextReaderRead(reader)) == 1) {
    const int type = xmlTextReaderNodeType(reader);
    if (type == XML_READER_TYPE_DOCUMENT_TYPE) {
      // A DAT declares no entities of its own; one that does is no DAT to expand.
      if (!reading.document) reading.document = xmlTextReaderCurrentDoc(reader);
      // The document is asked for once and kept in `reading`, which frees it also when the throw
      // below leaves. A DOCTYPE that only points to an outside DTD has no entities in its internal
      // subset and passes.
      const xmlDocPtr document = reading.document;
      if (document && document->intSubset && document->intSubset->entities) {
        throw DatError(name + ": declares entities of its own, which no DAT does");
      }
    }
    if (type != XML_READER_TYPE_ELEMENT) continue;
    const int depth = xmlTextReaderDepth(reader);
    const std::string_view element =
        reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader));
    // Depth 0 is the root, depth 1 the header or a set, depth 2 their fields. Anything else is
    // read past.
    if (depth == 0) {
      if (element != "datafile") throw DatError(name + ": not a Logiqx DAT (no <datafile>)");
      root = true;
    } else if (depth == 1) {
      // Both are set afresh at every element of depth 1, so the children of an unknown one are not
      // put down to the header or set before it. `set` points into dat.sets and is replaced
      // whenever that vector grows.
      header = element == "header";
      set = nullptr;
      if (element == "game" || element == "machine") {
        set = &dat.sets.emplace_back();
        set->name = AttributeOf(reader, "name");
      }
    } else if (depth == 2 && header && (element == "name" || element == "description")) {
      (element == "name" ? dat.name : dat.description) = ElementText(reader, name);
    } else if (depth == 2 && set && element == "description") {
      set->description = ElementText(reader, name);
    } else if (depth == 2 && set && element == "rom") {
      set->roms.push_back(RomOf(reader));
    }
  }
  // 0 is the proper end of the document and a negative status an error, so a DAT cut off halfway
  // is refused even if its first sets were read well.
  if (status != 0) XmlFailed(name);
  if (!root) throw DatError(name + ": not a Logiqx DAT (no <datafile>)");
  return dat;
}

// --- clrmamepro text: blocks `word ( key value ... key ( ... ) )` ---

class Tokens {
 public:
  // Keeps a view of the text and a reference to the name, so both must outlive the Tokens.
  Tokens(std::span<const char> text, const std::string& name)
      : text_(text.data(), text.size()), name_(name) {}

  /// The next token: "(", ")", a word or a quoted string's contents; empty at the end.
  bool Next(std::string& token, bool& quoted) {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    if (at_ >= text_.size()) return false;
    // Tells the caller a quoted ")" that is a name from the bracket that closes a block.
    quoted = text_[at_] == '"';
    if (quoted) {
      std::size_t end = text_.find('"', at_ + 1);
      if (end == std::string_view::npos) throw DatError(name_ + ": a quoted name is never closed");
      token.assign(text_.substr(at_ + 1, end - at_ - 1));
      at_ = end + 1;
      return true;
    }
    if (text_[at_] == '(' || text_[at_] == ')') {
      token.assign(1, text_[at_++]);
      return true;
    }
    // A bare word ends at a space or a bracket, so "rom(" gives "rom" and then "(".
    std::size_t end = at_;
    while (end < text_.size() && !std::isspace(static_cast<unsigned char>(text_[end])) &&
           text_[end] != '(' && text_[end] != ')') {
      ++end;
    }
    token.assign(text_.substr(at_, end - at_));
    at_ = end;
    return true;
  }

  [[noreturn]] void Fail(const std::string& why) const { throw DatError(name_ + ": " + why); }

 private:
  std::string_view text_;
  const std::string& name_;
  std::size_t at_ = 0;
};

/// Reads the pairs of a block whose "(" was read, to its ")": `pair` gets each key with its
/// value, `block` each key that opens a block of its own (and reads it).
template <typename Pair, typename Block>
void ReadBlock(Tokens& tokens, int depth, Pair pair, Block block) {
  // Each nested block is a further recursion through SkipBlock, so the limit keeps input made of
  // opening brackets from using up the stack. The outermost block has depth 1.
  if (depth > 16) tokens.Fail("blocks nested too deep");
  std::string key, value;
  bool quoted = false;
  for (;;) {
    if (!tokens.Next(key, quoted)) tokens.Fail("a block is never closed");
    if (key == ")" && !quoted) return;
    if (!tokens.Next(value, quoted)) tokens.Fail("a block is never closed");
    if (value == "(" && !quoted) {
      // The callback must read through the matching ")", or this loop would take the inner pairs
      // for its own.
      block(key);
    } else if (value == ")" && !quoted) {
      // In "( name a.img verified )" the key "verified" gets ")" as its value: it is dropped and
      // the block ends there.
      return;  // a key without a value at a block's end
    } else {
      pair(key, value);
    }
  }
}

void SkipBlock(Tokens& tokens, int depth) {
  ReadBlock(
      tokens, depth, [](const std::string&, const std::string&) {},
      [&](const std::string&) { SkipBlock(tokens, depth + 1); });
}

Dat ParseText(std::span<const char> text, const std::string& name) {
  Tokens tokens(text, name);
  Dat dat;
  std::string word, open;
  bool quoted = false;
  while (tokens.Next(word, quoted)) {
    // At the top level each word must be followed by a block; text of another kind usually fails
    // here at its second word.
    if (!tokens.Next(open, quoted) || open != "(") tokens.Fail("'" + word + "' opens no block");
    if (word == "clrmamepro") {
      ReadBlock(
          tokens, 1,
          [&](const std::string& key, const std::string& value) {
            if (key == "name") dat.name = value;
            if (key == "description") dat.description = value;
          },
          [&](const std::string&) { SkipBlock(tokens, 2); });
    } else if (word == "game" || word == "machine" || word == "resource") {
      // The reference stays valid because no set is added until this block has been read to its
      // end; the same holds for `rom` within its set.
      DatSet& set = dat.sets.emplace_back();
      ReadBlock(
          tokens, 1,
          [&](const std::string& key, const std::string& value) {
            if (key == "name") set.name = value;
            if (key == "description") set.description = value;
          },
          [&](const std::string& key) {
            // Blocks other than "rom" are skipped, but still read to their end so that the
            // brackets stay matched.
            if (key != "rom") return SkipBlock(tokens, 2);
            DatRom& rom = set.roms.emplace_back();
            ReadBlock(
                tokens, 2,
                [&](const std::string& field, const std::string& value) {
                  TakeRomField(rom, field, value);
                },
                [&](const std::string&) { SkipBlock(tokens, 3); });
          });
    } else {
      // An unknown kind of block is skipped whole and is no error.
      SkipBlock(tokens, 1);
    }
  }
  return dat;
}

// --- where the DAT is ---

std::string BaseName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};

/// The DATs inside the .zip at `path`, each parsed, their sets together.
Dat ReadZipped(const std::string& path) {
  std::unique_ptr<archive, ArchiveFree> reader(archive_read_new());
  archive_read_support_format_zip(reader.get());
  auto fail = [&] {
    const char* why = archive_error_string(reader.get());
    throw DatError(BaseName(path) + ": " + (why ? why : "not a zip archive that can be read"));
  };
  if (archive_read_open_filename(reader.get(), path.c_str(), 1 << 16) != ARCHIVE_OK) fail();
  Dat whole;
  archive_entry* entry = nullptr;
  for (;;) {
    int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    // A mere warning from libarchive is let through; only the graver statuses below it end the
    // reading.
    if (status < ARCHIVE_WARN) fail();
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    std::string name = BaseName(path) + "//" + archive_entry_pathname(entry);
    std::string text;
    char block[1 << 16];
    for (la_ssize_t n; (n = archive_read_data(reader.get(), block, sizeof block)) != 0;) {
      if (n < 0) fail();
      // Counts unpacked bytes, before they are added, so a small zip that swells on unpacking is
      // stopped at the limit.
      if (text.size() + static_cast<std::size_t>(n) > kLargestDat) {
        throw DatError(name + ": larger than any DAT");
      }
      text.append(block, static_cast<std::size_t>(n));
    }
    // ParseDat throws for a member that is no DAT, and that refuses the whole zip.
    Dat dat = ParseDat(text, name);
    // The first DAT with a name gives both name and description; later ones add only their sets.
    if (whole.name.empty()) {
      whole.name = dat.name;
      whole.description = dat.description;
    }
    std::move(dat.sets.begin(), dat.sets.end(), std::back_inserter(whole.sets));
  }
  return whole;
}

}  // namespace

Dat ParseDat(std::span<const char> text, const std::string& name) {
  std::string_view view(text.data(), text.size());
  // Looks past blanks and a UTF-8 byte order mark only to choose the form: for EF BB BF 3C the
  // first byte that counts is '<' at index 3, so it is XML. The parser still gets the whole text.
  const std::size_t first = view.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  if (first == std::string_view::npos) throw DatError(name + ": empty, no DAT");
  Dat dat = view[first] == '<' ? ParseXml(text, name) : ParseText(text, name);
  // Whatever ParseDat returns therefore holds at least one set.
  if (dat.sets.empty()) throw DatError(name + ": no set in it (not a DAT?)");
  return dat;
}

Dat ReadDatFile(const std::string& path) {
  // A FIFO or a device named as a DAT would wait, or read, for ever.
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) throw DatError(path + ": " + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) throw DatError(path + ": not a file");
  std::ifstream file(path, std::ios::binary);
  if (!file) throw DatError(path + ": " + std::strerror(errno));
  char magic[4] = {};
  file.read(magic, 4);
  // The contents decide, not the extension. ReadZipped opens the path again itself.
  if (file.gcount() == 4 && std::string_view(magic, 4) == std::string_view("PK\3\4", 4)) {
    Dat dat = ReadZipped(path);
    if (dat.name.empty()) dat.name = BaseName(path);
    return dat;
  }
  // A file shorter than four bytes has set the fail bit, with which seekg would do nothing.
  file.clear();
  file.seekg(0);
  std::string text;
  char block[1 << 16];
  // The last, short read fails but still delivers bytes, which gcount shows: 100000 bytes come as
  // 65536, then 34464, then none.
  while (file.read(block, sizeof block) || file.gcount() > 0) {
    if (text.size() + static_cast<std::size_t>(file.gcount()) > kLargestDat) {
      throw DatError(path + ": larger than any DAT");
    }
    text.append(block, static_cast<std::size_t>(file.gcount()));
  }
  // Tells a read error from the ordinary end of the file; without it a text cut short would go on
  // to the parser.
  if (file.bad()) throw DatError(path + ": cannot be read");
  Dat dat = ParseDat(text, BaseName(path));
  if (dat.name.empty()) dat.name = BaseName(path);
  return dat;
}

}  // namespace catalogue
