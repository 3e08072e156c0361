/*
 * Turns the text of an answers CSV into rows, stopping at the first fault with a StoreError, so a
 * caller gets the complete set or nothing. One reader walks the text once: the first record is
 * checked as the header, and its column order then decides which answer each later field becomes.
 * The reader tracks its offset, its line and where that line starts, which is how a refusal can
 * name a place. Those places are also kept in the rows, for refusals of a value made later.
 */
#include "catalogue/labels/answers_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>

#include "collection/sqlite_db.h"

namespace catalogue {

namespace {

// Lower case, because HeaderName lowers what the file says before the comparison. ReadAnswerRows
// matches the same spellings, so a new column needs a branch there too.
constexpr std::array<const char*, 5> kColumns = {"disk", "name", "comment1", "comment2", "count"};
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct Field {
  std::string text;
  int column = 0;
  // Tells an empty field written as "" from one with nothing in it, which on its own means a blank
  // line.
  bool quoted = false;
};

// Reads the records of one CSV text, keeping the line and column of each field.
class CsvReader {
 public:
  CsvReader(const std::string& text, const std::string& file) : text_(text), file_(file) {
    // The line start moves along with the position, so the first field is at column 1 and not 4.
    if (text_.starts_with(kByteOrderMark)) at_ = line_start_ = kByteOrderMark.size();
  }

  int line() const { return line_; }
  // Counted in bytes from 1: a character that takes two bytes in UTF-8 moves the column on by two.
  int column() const { return static_cast<int>(at_ - line_start_) + 1; }

  [[noreturn]] void Refuse(int line, int column, const std::string& why) const {
    throw StoreError(file_ + ", line " + std::to_string(line) + ", column " +
                     std::to_string(column) + ": " + why);
  }

  // The next record's fields; false at the end of the text.
  bool Next(std::vector<Field>& fields) {
    // A comma at the end of a record gives one more, empty field, so "a," has two. A line break at
    // the end of the text starts no further record.
    fields.clear();
    if (at_ >= text_.size()) return false;
    for (;;) {
      fields.push_back(ReadField());
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < text_.size()) {
        // CR LF counts as one line break, and a lone CR or LF ends the record as well.
        if (text_[at_] == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n') ++at_;
        NewLine(++at_);
      }
      return true;
    }
  }

 private:
  bool AtFieldEnd() const {
    return at_ >= text_.size() || text_[at_] == ',' || text_[at_] == '\n' || text_[at_] == '\r';
  }

  void NewLine(std::size_t start) {
    ++line_;
    line_start_ = start;
  }

  Field ReadField() {
    Field field;
    field.column = column();
    // A field is quoted only if the quote is its very first character; with a blank before the
    // quote it is read as unquoted and refused at the quote.
    if (at_ >= text_.size() || text_[at_] != '"') {
      for (; !AtFieldEnd(); ++at_) {
        if (text_[at_] == '"') {
          Refuse(line_, column(),
                 "a double quote inside a field that does not begin with one: put the whole "
                 "field in double quotes and double the quote");
        }
        field.text += text_[at_];
      }
      return field;
    }
    field.quoted = true;
    // A quoted field may run over several lines, so its opening line is kept: an unclosed quote is
    // reported where it opens, not at the end of the text.
    const int open_line = line_;
    for (++at_;; ++at_) {
      if (at_ >= text_.size())
        Refuse(open_line, field.column, "the double quote that opens this field is not closed");
      const char c = text_[at_];
      // The doubled quote has to be tested before the closing one: "a""b" gives a"b, where the
      // other order would end the field after a.
      if (c == '"' && at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
        field.text += '"';
        ++at_;
      } else if (c == '"') {
        ++at_;
        break;
      } else {
        field.text += c;
        // A line break inside quotes belongs to the field but still advances the line count, which
        // keeps later places right.
        if (c == '\n') NewLine(at_ + 1);
      }
    }
    if (!AtFieldEnd()) {
      Refuse(line_, column(),
             "text after the closing double quote: a field in quotes ends at its quote (a quote "
             "inside it is doubled)");
    }
    return field;
  }

  // References, not copies: the text and the file name must outlive the reader.
  const std::string& text_;
  const std::string& file_;
  std::size_t at_ = 0;
  std::size_t line_start_ = 0;
  int line_ = 1;
};

std::string HeaderName(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  std::string name = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  // The cast keeps bytes above 0x7F from reaching std::tolower as negative values, which is
  // undefined behaviour.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// The column names of the header, in its order.
std::vector<std::string> ReadHeader(CsvReader& reader, const std::string& file) {
  std::vector<Field> fields;
  if (!reader.Next(fields)) {
    throw StoreError(file +
                     " is empty: its first line names the columns disk,name,comment1,comment2,"
                     "count and each line after it is one label job");
  }
  std::vector<std::string> names;
  for (const Field& field : fields) {
    const std::string name = HeaderName(field.text);
    if (std::find(kColumns.begin(), kColumns.end(), name) == kColumns.end()) {
      reader.Refuse(1, field.column,
                    "the header names a column \"" + field.text +
                        "\"; the columns are disk, name, comment1, comment2 and count");
    }
    // Compared after trimming and lowering, so "Name, name" is a repeated column.
    if (std::find(names.begin(), names.end(), name) != names.end())
      reader.Refuse(1, field.column, "the header names the column " + name + " twice");
    names.push_back(name);
  }
  if (std::find(names.begin(), names.end(), "disk") == names.end())
    reader.Refuse(1, 1, "the header has no column disk, which names each row's disk");
  return names;
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::vector<AnswerRow> ReadAnswerRows(const std::string& text, const std::string& file) {
  CsvReader reader(text, file);
  const std::vector<std::string> names = ReadHeader(reader, file);
  std::vector<AnswerRow> rows;
  std::vector<Field> fields;
  // The line is taken before Next, which leaves the reader past the record; a record with line
  // breaks in quotes is thus placed at its first line.
  for (int line = reader.line(); reader.Next(fields); line = reader.line()) {
    if (fields.size() == 1 && !fields[0].quoted && fields[0].text.empty()) continue;
    if (fields.size() != names.size()) {
      // Too many fields are reported at the first extra one, too few just after the last: "a,b"
      // under three columns points at column 4.
      const int column = fields.size() > names.size()
                             ? fields[names.size()].column
                             : fields.back().column + static_cast<int>(fields.back().text.size());
      reader.Refuse(line, column,
                    std::to_string(fields.size()) + " fields where the header names " +
                        std::to_string(names.size()) +
                        " (an answer that holds a comma goes in double quotes)");
    }
    AnswerRow row;
    row.line = line;
    for (std::size_t i = 0; i < names.size(); ++i) {
      row.columns[names[i]] = fields[i].column;
      const std::string& value = fields[i].text;
      if (names[i] == "disk") row.disk = Trimmed(value);
      // Answers are kept as written, blanks included; the disk alone is trimmed. A column the
      // header leaves out stays unset, which differs from an empty field.
      if (names[i] == "name") row.name = value;
      if (names[i] == "comment1") row.comment1 = value;
      if (names[i] == "comment2") row.comment2 = value;
      if (names[i] == "count") row.count = value;
    }
    // ReadHeader has made sure of a disk column, so the lookup finds the entry stored above.
    if (row.disk.empty()) reader.Refuse(line, row.columns["disk"], "no disk is named");
    rows.push_back(std::move(row));
  }
  if (rows.empty()) throw StoreError(file + " has its header and no row: no label job is given");
  return rows;
}

std::string AnswerPlace(const std::string& file, const AnswerRow& row, const std::string& field) {
  const auto found = row.columns.find(field);
  // A field whose column the header does not have is placed at column 1 of the row.
  const int column = found == row.columns.end() ? 1 : found->second;
  return file + ", line " + std::to_string(row.line) + ", column " + std::to_string(column) + " (" +
         field + ")";
}

}  // namespace catalogue
