#pragma once
// Where the label-sheet templates are read from: QUORVENT's own diskette sheets, found from the
// running program, and Debian's glabels-data when it is installed, or one folder of the user's.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace quorvent::sheets {

/// Where Debian's glabels-data package puts the templates.
inline constexpr const char* kTemplateFolder = "/usr/share/libglabels-3.0/templates";
inline constexpr const char* kTemplatePackage = "glabels-data";

/// Where QUORVENT's own diskette sheets are, from the folder of the running program: beside it
/// in a build tree, from its parent once installed (/usr/bin, /usr/share/quorvent/templates).
inline constexpr const char* kOwnTemplatePlace = "share/quorvent/templates";

/// The folder of QUORVENT's own diskette sheets, found from the running program; nothing when it
/// is in neither place.
std::optional<std::string> OwnTemplateFolder();

/// The folders to read: `folder` when one is given, else QUORVENT's own and then the installed
/// glabels-data folder, each that exists.
std::vector<std::string> TemplateFolders(const std::string& folder);

/// The template files of `folders` (names ending in "-templates.xml" or ".template"), in
/// folder order and by name within each; `failed` holds a folder that could not be read.
std::vector<std::filesystem::path> TemplateFiles(const std::vector<std::string>& folders,
                                                 std::error_code& failed);

}  // namespace quorvent::sheets
