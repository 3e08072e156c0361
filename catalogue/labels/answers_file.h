#pragma once
// An answers CSV for a labels run, read strictly: RFC 4180 with a header row naming its columns,
// every fault refused with the file, line and column before anything is printed.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace catalogue {

/// One row of an answers CSV: its disk as the user named it and the answers it gives; each row
/// is a label job of its own. `line` and `columns` (by column name) say where it stands.
struct AnswerRow {
  std::string disk;
  std::optional<std::string> name, comment1, comment2, count;
  int line = 0;
  std::map<std::string, int> columns;
};

/// Reads the answers CSV `text` of the file `file`: a UTF-8 byte-order mark is skipped; the
/// header names the columns disk, name, comment1, comment2 and count (any order, case and blanks
/// around them aside), disk required; every row has the header's number of fields; blank lines
/// are skipped. Throws StoreError "FILE, line L, column C: ..." for a fault, and for a file with
/// no row.
std::vector<AnswerRow> ReadAnswerRows(const std::string& text, const std::string& file = "answers");

/// "FILE, line L, column C (FIELD)", where `field` of `row` stands, for a refusal of its value.
std::string AnswerPlace(const std::string& file, const AnswerRow& row, const std::string& field);

}  // namespace catalogue
