/*
 * Turns the command line and the rows of an answers file into labels that are checked before
 * printing. CheckAnswerRows resolves each row to a disk and returns the disks in step with the
 * rows; ChooseJobs depends on that, pairing the two vectors by index. CheckedLabels then loads
 * each job's record, settles its answers and builds its label. Jobs hold pointers into the rows
 * vector, so it must outlive them and must not grow meanwhile. The labels leave here with their
 * listings emptied, and ListingsOf makes each one again for the printing code.
 */
#include "catalogue/labels/label_choice.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

#include "catalogue/arguments.h"
#include "catalogue/labels/answers.h"
#include "catalogue/labels/answers_file.h"
#include "catalogue/labels/label_records.h"
#include "collection/disk_record.h"
#include "collection/search.h"
#include "collection/shelf.h"
#include "collection/sqlite_db.h"
#include "services/outside_text.h"

namespace catalogue {
namespace {

// Disks by their image paths, then members, as a person finds them in the collection.
void SortByPlace(std::vector<DiskSummary>& disks) {
  std::stable_sort(disks.begin(), disks.end(), [](const DiskSummary& a, const DiskSummary& b) {
    return std::tie(a.image, a.member) < std::tie(b.image, b.member);
  });
}

// The disks a selection names, each once: in the order named, else by their image paths.
std::vector<DiskSummary> SelectedDisks(Store& store, const Selection& selection) {
  std::vector<DiskSummary> chosen;
  if (selection.reprint) {
    chosen.push_back(store.ResolveOne(*selection.reprint));
  } else if (!selection.named.empty()) {
    for (const std::string& name : selection.named) chosen.push_back(store.ResolveOne(name));
  } else {
    if (selection.find) {
      // A search can hit one disk more than once; the set lets only the first hit through to
      // ResolveOne, which is given the id as decimal text.
      std::set<std::int64_t> seen;
      for (const Hit& hit : Search(store, {*selection.find, std::nullopt, std::nullopt})) {
        if (seen.insert(hit.disk).second)
          chosen.push_back(store.ResolveOne(std::to_string(hit.disk)));
      }
    } else {
      chosen = store.AllDisks();
    }
    // Only found or listed disks are sorted. Disks named on the command line skip this and keep
    // the order they were typed in.
    SortByPlace(chosen);
  }
  // A tag or a place narrows what the rest chose (every disk, when nothing else did).
  std::optional<std::set<std::int64_t>> tagged, kept_at;
  // An unset set means no filter, while a set that is present but empty means that no disk
  // matches, so every disk is dropped below.
  if (selection.tag) tagged = DisksTagged(store.db(), *selection.tag);
  if (selection.location) kept_at = DisksAt(store.db(), *selection.location);
  std::vector<DiskSummary> disks;
  std::set<std::int64_t> seen;
  for (const DiskSummary& disk : chosen) {
    // Two names can resolve to the same disk, and its first place counts: disks 7, 3, 7 come out
    // as 7, 3. Testing this first also spares a second query for the same disk.
    if (!seen.insert(disk.id).second) continue;
    if (selection.not_labelled && IsLabelled(store, disk.id)) continue;
    if ((tagged && !tagged->count(disk.id)) || (kept_at && !kept_at->count(disk.id))) continue;
    disks.push_back(disk);
  }
  return disks;
}

// False means the command line narrowed nothing. ChooseJobs then lets the rows of an answers file
// stand alone, and takes every disk only when there are no rows either.
bool Chooses(const Selection& selection) {
  return selection.reprint || selection.find || selection.not_labelled || selection.tag ||
         selection.location || !selection.named.empty();
}

// The answers of a job: its row's, else the disk's note, else the defaults.
LabelAnswersText AnswersFor(Store& store, const LabelRequest& job, const DiskRecord& record) {
  LabelAnswersText answers;
  const DiskNote note = store.Note(job.disk.id);
  // An answer that is set but empty still counts as an answer: a note with an empty name keeps it,
  // and the default name is used only where the note has none.
  answers.name = note.name.value_or(DefaultDiskName(record));
  answers.comment1 = note.comment1.value_or("");
  answers.comment2 = note.comment2.value_or("");
  if (const AnswerRow* row = job.row) {
    if (row->name) answers.name = *row->name;
    if (row->comment1) answers.comment1 = *row->comment1;
    if (row->comment2) answers.comment2 = *row->comment2;
    // Unlike the texts above, a blank count does not replace anything, so the "1" that
    // LabelAnswersText starts with stays.
    if (row->count && !row->count->empty()) answers.count = *row->count;
  }
  return answers;
}

}  // namespace

LabelDate DateOf(const std::optional<std::string>& given) {
  int year, month, day;
  if (given) {
    char rest;
    // The trailing %c must find nothing, so three fields read means that the text ended with the
    // day. "2024-02-1x" has ten characters but reads four fields and is refused; "2024-02-30"
    // reads three and fails the calendar test below. The three numbers are used only when all of
    // them were read.
    const bool read = given->size() == 10 &&
                      std::sscanf(given->c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &rest) == 3;
    // A day of the calendar: no 31 April, 29 February only in a leap year.
    if (!read ||
        !std::chrono::year_month_day(std::chrono::year(year),
                                     std::chrono::month(static_cast<unsigned>(month)),
                                     std::chrono::day(static_cast<unsigned>(day)))
             .ok() ||
        year < 1980 || year > 9999)
      throw UsageError("--date takes a day of the calendar, YYYY-MM-DD from 1980: " + *given);
  } else {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 1 stand for February 2024.
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
  }
  char printed[40], recorded[40];
  std::snprintf(printed, sizeof printed, "%02d-%02d-%04d", month, day, year);
  std::snprintf(recorded, sizeof recorded, "%04d-%02d-%02d", year, month, day);
  return {printed, recorded};
}

Selection TakeSelection(Arguments& arguments) {
  Selection selection;
  selection.reprint = arguments.Value("--reprint");
  selection.find = arguments.Value("--find");
  selection.not_labelled = arguments.Flag("--not-labelled");
  selection.tag = arguments.Value("--tag");
  selection.location = arguments.Value("--location");
  selection.named = arguments.Operands();
  // SelectedDisks looks at the reprint first, so a search or names given beside it would be passed
  // over in silence; the combination is refused here instead.
  if (selection.reprint && (selection.find || selection.not_labelled || selection.tag ||
                            selection.location || !selection.named.empty()))
    throw UsageError("--reprint DISK labels that one disk: leave out the other choices");
  return selection;
}

ListingOf ListingsOf(Store& store) {
  // The function keeps a reference to the store, so it must not be called after the store is gone.
  // Each call loads the disk's record again by its id.
  return [&store](const DiskLabel& label) { return TempListing(store.Load(label.disk)); };
}

std::vector<DiskSummary> CheckAnswerRows(Store& store, const std::vector<AnswerRow>& rows,
                                         const std::string& file) {
  std::vector<DiskSummary> disks;
  std::string refusals;
  // Refusals are gathered in one text. Each one after the first starts a new line with the
  // program's name, and the first is left bare.
  auto refuse = [&](const AnswerRow& row, const char* field, const std::string& why) {
    refusals += (refusals.empty() ? "" : "\nquorvent-catalogue: ") + AnswerPlace(file, row, field) +
                ": " + why;
  };
  for (const AnswerRow& row : rows) {
    try {
      // A row whose disk is not resolved adds nothing to the vector, which then falls out of step
      // with the rows. That never reaches the caller, because its refusal makes the function throw
      // at the end.
      disks.push_back(store.ResolveOne(row.disk));
    } catch (const StoreError& error) {
      refuse(row, "disk", error.what());
    }
    for (const RefusedAnswer& answer : RefusedAnswers(row.name, row.comment1, row.comment2))
      refuse(row, answer.field, "\"" + answer.answer + "\" is refused: " + answer.why);
    std::string why;
    if (row.count && !row.count->empty() && !LabelCount(*row.count, why))
      refuse(row, "count", "\"" + *row.count + "\" is refused: " + why);
  }
  if (!refusals.empty()) throw StoreError(refusals + "\nquorvent-catalogue: nothing was printed");
  return disks;
}

std::vector<LabelRequest> ChooseJobs(Store& store, const Selection& selection,
                                     const std::vector<AnswerRow>& rows,
                                     const std::vector<DiskSummary>& row_disks) {
  std::vector<LabelRequest> jobs;
  if (!Chooses(selection) && !rows.empty()) {
    // Two rows for the same disk make two jobs here; nothing is merged.
    for (std::size_t i = 0; i < rows.size(); ++i) jobs.push_back({row_disks[i], &rows[i]});
    return jobs;
  }
  const std::vector<DiskSummary> disks = SelectedDisks(store, selection);
  std::set<std::int64_t> chosen;
  for (const DiskSummary& disk : disks) {
    chosen.insert(disk.id);
    bool asked = false;
    // The order of the disks leads, and the file's order counts only within a disk. With disks 5
    // and 9 chosen and rows for 9, 5, 9, the jobs are 5 with the second row, then 9 with the
    // first, then 9 with the third.
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (row_disks[i].id != disk.id) continue;
      jobs.push_back({disk, &rows[i]});
      asked = true;
    }
    // Without a row, AnswersFor falls back on the disk's note and the defaults.
    if (!asked) jobs.push_back({disk, nullptr});
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (chosen.contains(row_disks[i].id)) continue;
    std::fprintf(stderr,
                 "quorvent-catalogue: the answers on line %d for disk %lld are not used: it is "
                 "not among the disks chosen\n",
                 rows[i].line, static_cast<long long>(row_disks[i].id));
  }
  return jobs;
}

std::vector<DiskLabel> CheckedLabels(Store& store, const std::vector<LabelRequest>& jobs,
                                     LabelStock stock, int& refused) {
  std::vector<DiskLabel> labels;
  for (const LabelRequest& job : jobs) {
    const DiskSummary& disk = job.disk;
    const DiskRecord record = store.Load(disk.id);
    DiskLabel label;
    if (auto why = MakeDiskLabel(record, disk.id, AnswersFor(store, job, record), label)) {
      std::fprintf(stderr, "quorvent-catalogue: disk %lld (%s) is not labelled: %s\n",
                   static_cast<long long>(disk.id),
                   quorvent::TerminalText(DiskPlace(disk.image, disk.member)).c_str(),
                   quorvent::TerminalText(*why).c_str());
      // Adds to the caller's number and never resets it. A refused disk does not stop the ones
      // after it.
      ++refused;
      continue;
    }
    // This measures the label by printing it to memory with its own listing, so it has to come
    // before the listing is emptied below.
    if (const int lines = LinesAddedByAnswers(label)) {
      std::fprintf(stderr, "quorvent-catalogue: %s\n",
                   quorvent::TerminalText(LongerLabelWarning(label, lines, stock)).c_str());
    }
    // Made again as it is printed: a run of many disks holds none of them meanwhile.
    label.listing = std::string();
    labels.push_back(std::move(label));
  }
  return labels;
}

}  // namespace catalogue
