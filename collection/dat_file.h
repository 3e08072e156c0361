#pragma once
// Reference DATs as collection managers ship them, read for check: Logiqx XML (with or without
// its DOCTYPE, sets as <game> or <machine>) and the older clrmamepro text form, each plain or
// inside a .zip. What is read is only what a check needs: each set's name and its roms' names,
// sizes and hashes. A DAT is outside input: a damaged one is refused in plain words, never
// half-read as if it were whole.

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "collection/hashes.h"

namespace catalogue {

/// A DAT that cannot be read; what() names it and says why.
class DatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// One rom of a set: an image file (or a file on a diskette), with what the DAT gives of it.
struct DatRom {
  std::string name;
  std::optional<std::uint64_t> size;
  std::optional<std::uint32_t> crc32;
  std::optional<Md5> md5;
  std::optional<Sha1> sha1;
  bool nodump = false;  ///< status="nodump": no hashes, it can never be had
};

struct DatSet {
  std::string name;
  std::string description;
  std::vector<DatRom> roms;
};

struct Dat {
  std::string name;  ///< the header's, else the file's
  std::string description;
  std::vector<DatSet> sets;
};

/// Reads the DAT at `path`: plain, or every DAT inside it when it is a .zip.
Dat ReadDatFile(const std::string& path);

/// Reads a DAT held in `text`, either form; `name` is what an error names.
Dat ParseDat(std::span<const char> text, const std::string& name);

}  // namespace catalogue
