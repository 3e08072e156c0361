// A label sheet's template, apart from the label job: finding it links the sheets' drawing, which
// the note command of the program's light front, composing a label, never needs.

#include <optional>
#include <string>

#include "catalogue/labels/label_job.h"
#include "collection/sqlite_db.h"
#include "sheets/draw_job.h"
#include "sheets/draw_options.h"
#include "sheets/label_templates.h"

namespace catalogue {

quorvent::sheets::LabelTemplate LabelSheetTemplate(const std::string& name,
                                                   const std::optional<std::string>& folder) {
  quorvent::sheets::DrawOptions options;
  options.template_name = name;
  if (folder) options.template_folder = *folder;
  std::string error;
  const auto sheet = quorvent::sheets::FindSheet(
      options, [](const std::string&) {}, error);
  if (!sheet) throw StoreError(error);
  return *sheet;
}

}  // namespace catalogue
