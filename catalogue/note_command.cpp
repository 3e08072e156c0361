// note: the name and the two comment lines a disk's label will carry.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/answers.h"
#include "catalogue/arguments.h"
#include "catalogue/commands.h"
#include "catalogue/disk_record.h"
#include "catalogue/label_job.h"
#include "catalogue/sqlite_db.h"
#include "catalogue/store.h"
#include "services/outside_text.h"

namespace catalogue {

namespace {

// A note whose answers make the disk's label longer than the others is told at once, while the
// answer can still be changed.
void WarnOfLongerLabel(Store& store, const DiskSummary& disk, const DiskNote& note) {
  const DiskRecord record = store.Load(disk.id);
  LabelAnswersText answers;
  answers.name = note.name.value_or(DefaultDiskName(record));
  answers.comment1 = note.comment1.value_or("");
  answers.comment2 = note.comment2.value_or("");
  DiskLabel label;
  if (MakeDiskLabel(record, disk.id, answers, label)) return;  // not labelled at all
  if (const int lines = LinesAddedByAnswers(label)) {
    std::fprintf(
        stderr, "quorvent-catalogue: %s\n",
        quorvent::TerminalText(LongerLabelWarning(label, lines, LabelStock::kEither)).c_str());
  }
}

}  // namespace

int RunNoteCommand(CommandContext& context) {
  std::optional<std::string> name = context.arguments.Value("--name");
  std::vector<std::string> comments = context.arguments.Values("--comment");
  std::vector<std::string> operands = context.arguments.Operands();
  if (operands.size() != 1) throw UsageError("note needs one DISK");
  if (comments.size() > 2) throw UsageError("a label has two comment lines: at most two --comment");
  DiskNote note;
  note.name = name;
  if (!comments.empty()) note.comment1 = comments[0];
  if (comments.size() > 1) note.comment2 = comments[1];
  for (const RefusedAnswer& refused : RefusedAnswers(note.name, note.comment1, note.comment2))
    throw StoreError(std::string(refused.what) + " is refused: " + refused.why +
                     "; nothing was noted");
  bool writing = note.name || note.comment1 || note.comment2;
  Store store(CataloguePath(context.catalogue), writing ? Access::kWrite : Access::kRead);
  DiskSummary disk = store.ResolveOne(operands[0]);
  if (writing) store.SetNote(disk.id, note);
  DiskNote now = store.Note(disk.id);
  using quorvent::TerminalText;
  Print("disk " + std::to_string(disk.id) + "  " +
        TerminalText(DiskPlace(disk.image, disk.member)) + "\nname       " +
        TerminalText(now.name.value_or("")) + "\ncomment 1  " +
        TerminalText(now.comment1.value_or("")) + "\ncomment 2  " +
        TerminalText(now.comment2.value_or("")) + "\n");
  if (writing) WarnOfLongerLabel(store, disk, now);
  return 0;
}

}  // namespace catalogue
