// A label sheet's template, apart from the label job: finding it links the sheets' drawing, which
// the note command of the program's light front, composing a label, never needs.

#include <optional>
#include <string>

#include "catalogue/label_job.h"
#include "catalogue/sqlite_db.h"
#include "preview/draw_job.h"
#include "preview/label_templates.h"
#include "preview/options.h"

namespace catalogue {

quorvent::preview::LabelTemplate LabelSheetTemplate(const std::string& name,
                                                    const std::optional<std::string>& folder) {
  quorvent::preview::Options options;
  options.template_name = name;
  if (folder) options.template_folder = *folder;
  std::string error;
  const auto sheet = quorvent::preview::FindSheet(
      options, [](const std::string&) {}, error);
  if (!sheet) throw StoreError(error);
  return *sheet;
}

}  // namespace catalogue
