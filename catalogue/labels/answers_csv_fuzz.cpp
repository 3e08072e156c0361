// libFuzzer target: any bytes as a CSV of label answers. Reading them either gives rows or
// refuses the file with a StoreError; rows written back with every field quoted read back as
// the same rows.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalogue/labels/answers_file.h"
#include "collection/sqlite_db.h"

namespace {

std::string Quoted(const std::string& field) {
  std::string text = "\"";
  for (char c : field) text += c == '"' ? std::string("\"\"") : std::string(1, c);
  return text + "\"";
}

std::string Written(const std::vector<catalogue::AnswerRow>& rows) {
  std::string text = "disk,name,comment1,comment2,count\n";
  for (const catalogue::AnswerRow& row : rows) {
    text += Quoted(row.disk) + "," + Quoted(row.name.value_or("")) + "," +
            Quoted(row.comment1.value_or("")) + "," + Quoted(row.comment2.value_or("")) + "," +
            Quoted(row.count.value_or("")) + "\n";
  }
  return text;
}

bool Same(const catalogue::AnswerRow& a, const catalogue::AnswerRow& b) {
  return a.disk == b.disk && a.name.value_or("") == b.name.value_or("") &&
         a.comment1.value_or("") == b.comment1.value_or("") &&
         a.comment2.value_or("") == b.comment2.value_or("") &&
         a.count.value_or("") == b.count.value_or("");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<catalogue::AnswerRow> rows;
  try {
    rows = catalogue::ReadAnswerRows(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const catalogue::StoreError&) {
    return 0;
  }
  // A row of one empty quoted field is read as a disk named "", not skipped as an empty line.
  const std::vector<catalogue::AnswerRow> again = catalogue::ReadAnswerRows(Written(rows));
  if (again.size() != rows.size()) std::abort();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!Same(rows[i], again[i])) std::abort();
  }
  return 0;
}
