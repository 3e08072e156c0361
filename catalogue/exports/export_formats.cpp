/*
 * Keeps the export formats in one table, from which the name lookup, usage line and help list are
 * all built, so that a new row reaches each of them. Every walk over the table stops at the row
 * whose name is null.
 */
#include "catalogue/exports/export_formats.h"

#include <string>
#include <string_view>

namespace catalogue {

// Rows stand in the order in which usage and help show them, and new ones go before the nameless
// last row. A null help text keeps a format out of ExportHelpList().
const ExportFormat kExportFormats[] = {
    {"csv", ExportKind::kCsv, "csv", false, false},
    {"jsonl", ExportKind::kJsonLines, "jsonl", false, false},
    {"dat", ExportKind::kDat, "a Logiqx DAT (--images: a rom per image)", true, false},
    {"dfxml", ExportKind::kDfxml, "DFXML", false, false},
    {"html", ExportKind::kSite, nullptr, false, true},
    {nullptr, ExportKind::kCsv, nullptr, false, false},
};

// The match is exact, case included; null means an unknown name.
const ExportFormat* FindExportFormat(std::string_view name) {
  for (const ExportFormat* format = kExportFormats; format->name; ++format) {
    if (name == format->name) return format;
  }
  return nullptr;
}

std::string ExportFormatNames(bool into_folder, std::string_view separator) {
  std::string names;
  for (const ExportFormat* format = kExportFormats; format->name; ++format) {
    if (format->into_folder != into_folder) continue;
    if (!names.empty()) names += separator;
    names += format->name;
  }
  return names;
}

std::string ImageExportFormatNames() {
  std::string names;
  for (const ExportFormat* format = kExportFormats; format->name; ++format) {
    if (format->images) names += (names.empty() ? "" : "|") + std::string(format->name);
  }
  return names;
}

const char* ExportUsage() {
  // Built on first use, which may come while other files' tables are initialized.
  static const std::string usage = "--format " + ExportFormatNames(false, "|") +
                                   " [--deleted] [--images] | --format " +
                                   ExportFormatNames(true, "|") + " -o DIR [--dat FILE...]";
  return usage.c_str();
}

std::string ExportHelpList() {
  std::string list;
  const char* last = nullptr;
  for (const ExportFormat* format = kExportFormats; format->name; ++format) {
    if (!format->help) continue;
    // Each text is held back one turn, so that the final one can be joined with "or": "csv",
    // "jsonl" and "DFXML" would give "csv, jsonl or DFXML".
    if (last) list += (list.empty() ? "" : ", ") + std::string(last);
    last = format->help;
  }
  // With a single text the list is still empty, and that text is returned alone.
  return list.empty() ? (last ? last : "") : list + " or " + last;
}

}  // namespace catalogue
