// Reads the label designer's template files with libxml2 into sheets of cells, in points.
#include "sheets/label_templates.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "sheets/template_folders.h"

namespace quorvent::sheets {

namespace {

namespace fs = std::filesystem;

// Bounds that no real sheet comes near; past them a template is a mistake, not a sheet.
constexpr double kMaxPaperPoints = 100 * 72;
// Limits `nx` and `ny` singly as well as the cells of a sheet together, so the product of two
// accepted counts is at most 1,000,000 and cannot overflow a long.
constexpr long kMaxCells = 1000;

// The nodes of a tree belong to its document, so an xmlNode pointer is good only while the DocPtr
// it came from is alive.
struct DocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The cast matters: std::tolower is undefined for a negative char, which a byte of UTF-8 text
  // can be.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Letters in lower case and every run of blanks as one space, for names typed by hand.
std::string NameKey(std::string_view name) {
  // A blank is added only after something else, which drops leading ones, and the one that may be
  // left at the end is popped: "  ACME   12 " gives "acme 12".
  std::string key;
  for (char c : name) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!key.empty() && key.back() != ' ') key.push_back(' ');
    } else {
      key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
  }
  if (!key.empty() && key.back() == ' ') key.pop_back();
  return key;
}

bool IsElement(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST name) == 0;
}

// The string from xmlGetProp is the caller's to free, hence the copy. A missing attribute gives
// nullopt and an empty one gives "", a difference that LengthAttribute depends on.
std::optional<std::string> Attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, BAD_CAST name);
  if (value == nullptr) return std::nullopt;
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// A document, or nullopt with libxml2's own words in `error`. The parser fetches nothing from
// the network and expands no external entities.
DocPtr ReadXml(const fs::path& path, std::string& error) {
  DocPtr doc(xmlReadFile(path.c_str(), nullptr,
                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  // The options keep libxml2 from printing its messages, but it still records the last one. That
  // text usually ends in a newline, which is trimmed so that it can stand inside a longer message.
  if (!doc) {
    const xmlError* last = xmlGetLastError();
    error = path.string() + ": " + (last && last->message ? last->message : "not an XML file\n");
    while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
  }
  return doc;
}

struct PaperSize {
  std::string name;
  double width = 0;
  double height = 0;
};

std::map<std::string, PaperSize> ReadPaperSizes(const fs::path& path, std::string& error) {
  std::map<std::string, PaperSize> sizes;
  DocPtr doc = ReadXml(path, error);
  if (!doc) return sizes;
  // Without the recovery option only a well-formed document is returned, and such a document has a
  // root element.
  for (xmlNode* node = xmlDocGetRootElement(doc.get())->children; node; node = node->next) {
    if (!IsElement(node, "Paper-size")) continue;
    const auto id = Attribute(node, "id");
    const auto width = ParseLength(Attribute(node, "width").value_or(""));
    const auto height = ParseLength(Attribute(node, "height").value_or(""));
    // An entry without an id or a readable size is passed over with no message; a template that
    // asks for it is then refused for an unknown paper size.
    if (!id || !width || !height) continue;
    const std::string name =
        Attribute(node, "_name").value_or(Attribute(node, "name").value_or(*id));
    // Within one file a repeated id takes the last entry, whereas between files PaperSizes keeps
    // the first.
    sizes[*id] = {name, *width, *height};
  }
  return sizes;
}

// Points in one of each unit that a template's lengths are written in; a bare number is points.
const std::map<std::string, double>& PointsPerUnit() {
  static const std::map<std::string, double> points = {
      {"", 1}, {"pt", 1}, {"in", 72}, {"mm", 72 / 25.4}, {"cm", 72 / 2.54}, {"pc", 12}};
  return points;
}

// A template as written, before an `equiv` is resolved.
struct RawTemplate {
  // For a template with an `equiv` this holds just the brand, part and description until
  // ResolveEquivalents fills in the rest.
  LabelTemplate label;
  std::string equiv;
  std::string problem;  // why the template cannot be used
};

// Gives `fallback` for a missing attribute, and nullopt with `problem` set for one that cannot be
// read. `problem` is never cleared here, so a caller can read several lengths and look at it once
// afterwards.
std::optional<double> LengthAttribute(xmlNode* node, const char* name, double fallback,
                                      std::string& problem) {
  const auto text = Attribute(node, name);
  // The designer reads a length without a number ("", "in") as 0, and some templates have one.
  if (!text) return fallback;
  // This comes before ParseLength, which would refuse such texts and with them the whole template.
  if (std::none_of(text->begin(), text->end(),
                   [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return 0.0;
  const auto length = ParseLength(*text);
  if (!length) problem = std::string("bad length ") + name + "=\"" + *text + "\"";
  return length;
}

// Collects the letters at the end of the text, walking backwards: "2.75in" gives "in", and "2.75"
// gives "pt".
std::string UnitOf(const std::optional<std::string>& length) {
  if (!length) return "pt";
  std::string unit;
  for (auto c = length->rbegin();
       c != length->rend() && std::isalpha(static_cast<unsigned char>(*c)); ++c)
    unit.insert(unit.begin(), *c);
  return unit.empty() ? "pt" : Lower(unit);
}

// The label's outline from its Label-* element; the problem text says what is wrong.
void ReadOutline(xmlNode* frame, LabelTemplate& label, std::string& problem) {
  // Missing and unreadable sizes both come out as -1, which the size check below refuses; an
  // unreadable one has already set its own, more exact message.
  auto length = [&](const char* name, double fallback = -1) {
    return LengthAttribute(frame, name, fallback, problem).value_or(-1);
  };
  if (IsElement(frame, "Label-rectangle")) {
    label.label_width = length("width");
    label.label_height = length("height");
    label.corner_radius = std::max(0.0, length("round", 0));
    label.unit = UnitOf(Attribute(frame, "width"));
  } else if (IsElement(frame, "Label-ellipse")) {
    label.outline = LabelOutline::kEllipse;
    label.label_width = length("width");
    label.label_height = length("height");
    label.unit = UnitOf(Attribute(frame, "width"));
  } else {  // Label-round and Label-cd: a disc
    label.outline = LabelOutline::kEllipse;
    // A missing radius becomes -2 here, which is still refused as no size.
    label.label_width = label.label_height = 2 * length("radius");
    label.unit = UnitOf(Attribute(frame, "radius"));
  }
  if (problem.empty() && !(label.label_width > 0 && label.label_height > 0))
    problem = "the label has no size";
  for (xmlNode* child = frame->children; child; child = child->next) {
    if (IsElement(child, "Markup-margin")) {
      label.markup_margin = std::max(0.0, LengthAttribute(child, "size", 0, problem).value_or(0));
    }
  }
}

void ReadLayout(xmlNode* layout, LabelTemplate& label, std::string& problem) {
  // The whole text must be a number from 1 to kMaxCells, so "0" and "3x" are refused, while a
  // missing count means 1. The 0 given on refusal is never used, as `problem` ends the layout
  // before any cell is added.
  auto count = [&](const char* name) {
    const std::string text = Attribute(layout, name).value_or("1");
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || value < 1 || value > kMaxCells) {
      problem = std::string("bad ") + name + "=\"" + text + "\"";
      return 0L;
    }
    return value;
  };
  const long nx = count("nx"), ny = count("ny");
  const double x0 = LengthAttribute(layout, "x0", 0, problem).value_or(0);
  const double y0 = LengthAttribute(layout, "y0", 0, problem).value_or(0);
  const double dx = LengthAttribute(layout, "dx", 0, problem).value_or(0);
  const double dy = LengthAttribute(layout, "dy", 0, problem).value_or(0);
  if (!problem.empty()) return;
  // A label may have several layouts that add to the same list, so the limit is on the running
  // total: 30 cells so far and a layout of 2 by 10 make 50.
  if (static_cast<long>(label.cells.size()) + nx * ny > kMaxCells) {
    problem = "more than " + std::to_string(kMaxCells) + " labels on a sheet";
    return;
  }
  // With `x0` 10 and `dx` 200, the third label of a row starts at 10 + 2 * 200 = 410 points.
  for (long j = 0; j < ny; ++j)
    for (long i = 0; i < nx; ++i) label.cells.push_back({x0 + i * dx, y0 + j * dy});
}

// Reads the paper first, then the label's shape, then the layouts inside that shape. It gives a
// result even on failure, with the reason in `problem`, so that the name can still be reported and
// looked up with FindProblem.
RawTemplate ReadTemplate(xmlNode* node, const std::map<std::string, PaperSize>& papers) {
  RawTemplate raw;
  LabelTemplate& label = raw.label;
  label.brand = Attribute(node, "brand").value_or("");
  label.part = Attribute(node, "part").value_or("");
  label.description =
      Attribute(node, "_description").value_or(Attribute(node, "description").value_or(""));
  raw.equiv = Attribute(node, "equiv").value_or("");
  // The template it names may stand later in this file or in another one, so nothing more can be
  // filled in yet.
  if (!raw.equiv.empty()) return raw;

  const std::string size = Attribute(node, "size").value_or("");
  // A sheet of its own size carries its width and height itself and needs no entry in the paper
  // sizes; 288 by 432 points is named "4 x 6 in".
  if (size == "Other") {
    label.paper_width = LengthAttribute(node, "width", -1, raw.problem).value_or(-1);
    label.paper_height = LengthAttribute(node, "height", -1, raw.problem).value_or(-1);
    char size_text[64];
    std::snprintf(size_text, sizeof size_text, "%.4g x %.4g in", label.paper_width / 72,
                  label.paper_height / 72);
    label.paper_name = size_text;
  } else if (const auto paper = papers.find(size); paper != papers.end()) {
    label.paper_name = paper->second.name;
    label.paper_width = paper->second.width;
    label.paper_height = paper->second.height;
  } else {
    raw.problem = "unknown paper size \"" + size + "\"";
    return raw;
  }
  if (raw.problem.empty() &&
      !(label.paper_width > 0 && label.paper_height > 0 && label.paper_width <= kMaxPaperPoints &&
        label.paper_height <= kMaxPaperPoints))
    raw.problem = "bad paper size";

  xmlNode* frame = nullptr;
  // The first shape found is the one used; later ones are ignored.
  for (xmlNode* child = node->children; child && !frame; child = child->next) {
    if (IsElement(child, "Label-rectangle") || IsElement(child, "Label-round") ||
        IsElement(child, "Label-ellipse") || IsElement(child, "Label-cd"))
      frame = child;
  }
  if (!frame) {
    if (raw.problem.empty()) raw.problem = "no label shape";
    return raw;
  }
  ReadOutline(frame, label, raw.problem);
  for (xmlNode* child = frame->children; child && raw.problem.empty(); child = child->next)
    if (IsElement(child, "Layout")) ReadLayout(child, label, raw.problem);
  if (raw.problem.empty() && label.cells.empty()) raw.problem = "no layout of labels";
  // The designer numbers labels by rows down the sheet, then along the row.
  std::stable_sort(label.cells.begin(), label.cells.end(),
                   [](const SheetPoint& a, const SheetPoint& b) {
                     // Rows whose heights differ by no more than a hundredth of a point count as
                     // one, so that rounding in unit conversions does not decide the order: cells
                     // at 36 and 36.004 are ordered by x. Cells that agree in both keep the order
                     // in which they were read.
                     if (std::abs(a.y - b.y) > 0.01) return a.y < b.y;
                     return a.x < b.x - 0.01;
                   });
  return raw;
}

// Fills in each `equiv` template from the template it names, of the same brand.
void ResolveEquivalents(std::vector<RawTemplate>& raws) {
  // Filled in a pass of its own before anything is resolved, so that an `equiv` can name a
  // template read later. Only templates written out in full are entered, so an `equiv` that names
  // another `equiv` is reported as missing. Of two with the same name, emplace keeps the first,
  // the same one that LoadTemplates keeps.
  std::map<std::string, std::size_t> by_name;
  for (std::size_t i = 0; i < raws.size(); ++i)
    if (raws[i].equiv.empty()) by_name.emplace(NameKey(raws[i].label.Name()), i);
  for (RawTemplate& raw : raws) {
    if (raw.equiv.empty()) continue;
    const auto original = by_name.find(NameKey(raw.label.brand + " " + raw.equiv));
    if (original == by_name.end()) {
      raw.problem = "the equivalent template " + raw.label.brand + " " + raw.equiv + " is missing";
      continue;
    }
    const RawTemplate& source = raws[original->second];
    // A copy, since several templates may name the same source and the source is still needed as a
    // sheet itself.
    LabelTemplate label = source.label;
    label.brand = raw.label.brand;
    label.part = raw.label.part;
    if (!raw.label.description.empty()) label.description = raw.label.description;
    raw.label = std::move(label);
    // A template whose source was refused is refused too, for the same reason.
    raw.problem = source.problem;
  }
}

}  // namespace

// strtod needs a terminated string, which a string_view does not promise, hence the copy.
std::optional<double> ParseLength(std::string_view text) {
  const std::string copy(text);
  // strtod sets errno on a range error but does not reset it on success, so an old value would
  // make a good number look bad.
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (errno != 0 || end == copy.c_str() || !std::isfinite(value)) return std::nullopt;
  // Whatever follows the number has to be a unit exactly, in any case of letters: "2.5IN" gives
  // 2.5 * 72 = 180 points, but "2.5 in" is refused because the blank is part of what is looked up.
  const std::string unit = Lower(end);
  const auto scale = PointsPerUnit().find(unit);
  if (scale == PointsPerUnit().end()) return std::nullopt;
  return value * scale->second;
}

namespace {

// Each folder's paper sizes, the first folder's first, then the installed ones, on which a
// folder of one's own templates may lean.
std::map<std::string, PaperSize> PaperSizes(std::vector<std::string> folders,
                                            std::vector<TemplateProblem>& problems) {
  std::map<std::string, PaperSize> papers;
  // Added last, so that its sizes only fill gaps. `folders` is this function's own copy, and a
  // folder that is listed twice adds nothing new.
  folders.push_back(kTemplateFolder);
  for (const std::string& place : folders) {
    const fs::path paper_file = fs::path(place) / "paper-sizes.xml";
    std::error_code failed;
    // With an error code, exists does not throw; a place that cannot be examined is treated like
    // one without the file.
    if (!fs::exists(paper_file, failed)) continue;
    std::string problem;
    // merge leaves the entries that are already there alone, which is what gives the earlier
    // folder precedence.
    papers.merge(ReadPaperSizes(paper_file, problem));
    if (!problem.empty()) problems.push_back({"", problem});
  }
  // Not fatal, since templates of size "Other" can do without the table.
  if (papers.empty()) {
    problems.push_back(
        {"", "no paper sizes (paper-sizes.xml) in " + folders.front() + " or " + kTemplateFolder});
  }
  return papers;
}

}  // namespace

// The order of the steps matters: paper sizes are needed while templates are read, equivalents can
// be resolved only once every file is in, and duplicates are dropped after that. A file that
// cannot be read is noted in `problems` and the rest go on, so the catalogue given back may hold
// no template at all.
std::optional<TemplateCatalogue> LoadTemplates(const std::string& folder, std::string& error) {
  const std::vector<std::string> folders = TemplateFolders(folder);
  std::error_code failed;
  const std::vector<fs::path> files = TemplateFiles(folders, failed);
  if (files.empty()) {
    const std::string where = folder.empty() ? std::string(kTemplateFolder) : folder;
    error = "no label templates in " + where + (failed ? " (" + failed.message() + ")" : "") +
            "; Debian's " + kTemplatePackage + " package puts them in " + kTemplateFolder +
            " (apt-get install " + kTemplatePackage + ")";
    return std::nullopt;
  }

  TemplateCatalogue catalogue;
  const std::map<std::string, PaperSize> papers = PaperSizes(folders, catalogue.problems);
  std::string problem;
  std::vector<RawTemplate> raws;
  for (const fs::path& file : files) {
    problem.clear();
    DocPtr doc = ReadXml(file, problem);
    if (!doc) {
      catalogue.problems.push_back({"", problem});
      continue;
    }
    // ReadTemplate copies the text it needs into strings, so the document can be freed at the end
    // of each turn.
    for (xmlNode* node = xmlDocGetRootElement(doc.get())->children; node; node = node->next)
      if (IsElement(node, "Template")) raws.push_back(ReadTemplate(node, papers));
  }
  ResolveEquivalents(raws);
  // A sheet that an earlier folder has already (QUORVENT's own, also among the designer's) is
  // that one.
  std::set<std::string> seen;
  for (RawTemplate& raw : raws) {
    // The name is taken before the problem is looked at, so the first template of a name counts
    // even when it was refused, and later ones are dropped without a message.
    if (!seen.insert(NameKey(raw.label.Name())).second) continue;
    if (raw.problem.empty()) {
      catalogue.templates.push_back(std::move(raw.label));
    } else {
      catalogue.problems.push_back({raw.label.Name(), raw.problem});
    }
  }
  // Names are compared as text, not by number: "acme 10" comes before "acme 9".
  std::stable_sort(catalogue.templates.begin(), catalogue.templates.end(),
                   [](const LabelTemplate& a, const LabelTemplate& b) {
                     return NameKey(a.Name()) < NameKey(b.Name());
                   });
  return catalogue;
}

// The pointer leads into the catalogue's own vector, so it holds only while the catalogue lives
// and its templates are not changed. Null means that no usable template has that name.
const LabelTemplate* FindTemplate(const TemplateCatalogue& catalogue, std::string_view name) {
  const std::string key = NameKey(name);
  for (const LabelTemplate& label : catalogue.templates)
    if (NameKey(label.Name()) == key) return &label;
  return nullptr;
}

// Problems of whole files have no name and are skipped, so an empty `name` cannot match one of
// them.
const TemplateProblem* FindProblem(const TemplateCatalogue& catalogue, std::string_view name) {
  const std::string key = NameKey(name);
  for (const TemplateProblem& problem : catalogue.problems)
    if (!problem.name.empty() && NameKey(problem.name) == key) return &problem;
  return nullptr;
}

// Looks for the words anywhere in the description, in any case, so "Diskettes" counts as well. An
// equivalent without a description of its own is judged by that of its source.
bool IsDisketteTemplate(const LabelTemplate& label) {
  const std::string description = Lower(label.description);
  return description.find("diskette") != std::string::npos ||
         description.find("floppy") != std::string::npos;
}

std::string LabelSizeText(const LabelTemplate& label) {
  const auto scale = PointsPerUnit().find(label.unit);
  // The empty unit is in the table, for bare numbers, but would print a size with no unit, so it
  // is shown in points like an unknown one.
  const bool known = scale != PointsPerUnit().end() && !label.unit.empty();
  const std::string unit = known ? label.unit : "pt";
  const double points = known ? scale->second : 1;
  char text[96];
  // Undoes the conversion made on reading: 198 points with the unit "in" print as 2.75. Six digits
  // hide the rounding left by millimetres and centimetres.
  std::snprintf(text, sizeof text, "%.6g x %.6g %s", label.label_width / points,
                label.label_height / points, unit.c_str());
  return text;
}

}  // namespace quorvent::sheets
