// Finds the label-sheet template folders and their files.
#include "sheets/template_folders.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>
namespace quorvent::sheets {

namespace {

namespace fs = std::filesystem;

// Builds the template list in two steps: TemplateFolders picks the folders, then TemplateFiles
// gathers the matching names from each. A folder given by the caller replaces the search;
// otherwise the program's own folder comes before the installed one, and the files keep that
// order.
bool IsTemplateFile(const fs::path& path) {
  const std::string name = path.filename().string();
  auto ends = [&](const std::string& tail) {
    // Strictly longer, so a name that is only the tail, such as ".template", does not match, and
    // the subtraction below cannot wrap.
    return name.size() > tail.size() &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
  };
  return ends("-templates.xml") || ends(".template");
}

}  // namespace

std::optional<std::string> OwnTemplateFolder() {
  std::error_code failed;
  const fs::path program = fs::read_symlink("/proc/self/exe", failed);
  if (failed) return std::nullopt;
  // Beside the program in a build tree, else where the package puts them.
  for (const fs::path& folder : {program.parent_path() / kOwnTemplatePlace,
                                 program.parent_path().parent_path() / kOwnTemplatePlace}) {
    // For /usr/bin/x this tries /usr/bin/share/quorvent/templates, then
    // /usr/share/quorvent/templates.
    if (fs::is_directory(folder, failed)) return folder.string();
  }
  return std::nullopt;
}

std::vector<std::string> TemplateFolders(const std::string& folder) {
  // Returned unchecked, so a missing folder surfaces as an error in TemplateFiles instead of
  // falling back to the defaults.
  if (!folder.empty()) return {folder};
  std::vector<std::string> folders;
  if (const std::optional<std::string> own = OwnTemplateFolder()) folders.push_back(*own);
  std::error_code failed;
  if (fs::is_directory(kTemplateFolder, failed)) folders.push_back(kTemplateFolder);
  return folders;
}

std::vector<fs::path> TemplateFiles(const std::vector<std::string>& folders,
                                    std::error_code& failed) {
  std::vector<fs::path> files;
  for (const std::string& place : folders) {
    std::vector<fs::path> found;
    for (fs::directory_iterator it(place, failed), end; !failed && it != end; it.increment(failed))
      if (IsTemplateFile(it->path())) found.push_back(it->path());
    // Directory iteration has no specified order; sorting each folder separately keeps folder
    // order first.
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

}  // namespace quorvent::sheets
