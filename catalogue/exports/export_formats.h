#pragma once
// The formats of the export command, in one table: the dispatcher finds the format asked for
// in it, the usage and help texts name its formats from it, and a test holds the manual page
// to it. It links none of the code that writes them, so that the program's light front, which
// prints the help, stays light.

#include <string>
#include <string_view>

namespace catalogue {

/// Which writer an export format runs.
enum class ExportKind { kCsv, kJsonLines, kDat, kDfxml, kSite };

/// One format of export --format.
struct ExportFormat {
  const char* name;  ///< what --format takes
  ExportKind kind;   ///< the writer that runs it
  const char* help;  ///< how the help's line of export names it; nullptr: it is not named
  bool images;       ///< it takes --images
  bool into_folder;  ///< written into the folder of -o DIR, not to standard output
};

/// Every format, in the order usage, help and errors name them; ends with a null name.
extern const ExportFormat kExportFormats[];

/// The format named `name`; nullptr when there is none.
const ExportFormat* FindExportFormat(std::string_view name);

/// The names of the formats written to standard output (`into_folder` false) or into a folder
/// (true), joined by `separator`: "csv|jsonl|dat|dfxml".
std::string ExportFormatNames(bool into_folder, std::string_view separator);

/// The names of the formats that take --images, joined by "|".
std::string ImageExportFormatNames();

/// The usage words of the export command, made from the table once.
const char* ExportUsage();

/// What the help says export writes: the help names of the formats, "a, b or c".
std::string ExportHelpList();

}  // namespace catalogue
