#pragma once
// Sheets of label stock as label users already have them described: the label designer's
// template database (one XML file per maker, plus paper-sizes.xml), read with libxml2.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvent::sheets {

/// The outline a label is cut to. Round, elliptical and disc labels are ellipses in their
/// bounding box; a rectangle may have rounded corners.
enum class LabelOutline { kRectangle, kEllipse };

/// A point or size in points (1/72 inch), from the top-left corner of the sheet.
struct SheetPoint {
  double x = 0;
  double y = 0;
};

/// One kind of label sheet. Lengths are in points.
struct LabelTemplate {
  std::string brand;
  std::string part;
  std::string description;
  std::string paper_name;  ///< "US Letter", "A4", or "4 x 6 in" for a sheet of its own size
  double paper_width = 0;
  double paper_height = 0;
  LabelOutline outline = LabelOutline::kRectangle;
  double label_width = 0;
  double label_height = 0;
  double corner_radius = 0;
  /// The template's safe margin inside each label's edge, which nothing printed should reach.
  double markup_margin = 0;
  std::string unit;  ///< the unit the label's width is written in: "in", "mm", "cm", "pt", "pc"
  /// Top-left corners of the labels in the order they are filled: top to bottom, and left to
  /// right along a row, as the designer numbers them.
  std::vector<SheetPoint> cells;

  std::string Name() const { return brand + " " + part; }
};

/// Why a file or a template could not be used.
struct TemplateProblem {
  std::string name;  ///< the template's "BRAND PART"; empty for a whole file
  std::string text;
};

/// Every template found, and what could not be read.
struct TemplateCatalogue {
  std::vector<LabelTemplate> templates;
  std::vector<TemplateProblem> problems;
};

/// Reads the template files of `folder` (names ending in "-templates.xml" or ".template") and
/// its paper-sizes.xml, or the installed one when it has none. An empty `folder` is the default:
/// QUORVENT's own diskette sheets, and beside them every sheet of Debian's glabels-data when it
/// is installed (a sheet in both is QUORVENT's). Gives nullopt with a reason when no folder
/// holds a template file.
std::optional<TemplateCatalogue> LoadTemplates(const std::string& folder, std::string& error);

/// The template named "BRAND PART", letters in any case and runs of blanks as one.
const LabelTemplate* FindTemplate(const TemplateCatalogue& catalogue, std::string_view name);
/// Why the template of that name could not be used, if it was found but refused.
const TemplateProblem* FindProblem(const TemplateCatalogue& catalogue, std::string_view name);

/// A template for diskette labels: its description says so.
bool IsDisketteTemplate(const LabelTemplate& label);

/// "2.75 x 2.75 in": the label's size in the unit its template uses.
std::string LabelSizeText(const LabelTemplate& label);

/// Reads a length as the templates write it: a number with "pt", "in", "mm", "cm" or "pc", or
/// none for points. Gives points, or nullopt for anything else.
std::optional<double> ParseLength(std::string_view text);

}  // namespace quorvent::sheets
