// note: the name and the two comment lines a disk's label will carry, where the diskette is kept
// and its tags.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/arguments.h"
#include "catalogue/commands.h"
#include "catalogue/labels/answers.h"
#include "catalogue/labels/label_job.h"
#include "collection/disk_record.h"
#include "collection/shelf.h"
#include "collection/sqlite_db.h"
#include "collection/store.h"
#include "services/outside_text.h"

namespace catalogue {

namespace {

// A note whose answers make the disk's label longer than the others is told at once, while the
// answer can still be changed.
void WarnOfLongerLabel(Store& store, const DiskSummary& disk, const DiskNote& note) {
  // Builds the label from the note as the disk would carry it: a name not noted falls back to the
  // disk's default one, and a missing comment becomes an empty line.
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

// Checks every value before opening the catalogue, writes all changes in one transaction, then
// reads the disk's note and shelf back and prints them. With no change asked for, it only prints.
int RunNoteCommand(CommandContext& context) {
  std::optional<std::string> name = context.arguments.Value("--name");
  std::vector<std::string> comments = context.arguments.Values("--comment");
  std::optional<std::string> location = context.arguments.Value("--location");
  std::vector<std::string> tags = context.arguments.Values("--tag");
  std::vector<std::string> untags = context.arguments.Values("--untag");
  std::vector<std::string> operands = context.arguments.Operands();
  if (operands.size() != 1) throw UsageError("note needs one DISK");
  if (comments.size() > 2) throw UsageError("a label has two comment lines: at most two --comment");
  DiskNote note;
  note.name = name;
  // Comments go by position: a single --comment sets the first line and leaves the second unset in
  // this note.
  if (!comments.empty()) note.comment1 = comments[0];
  if (comments.size() > 1) note.comment2 = comments[1];
  // The first refusal throws, before the store is opened, so no part of the command takes effect.
  for (const RefusedAnswer& refused : RefusedAnswers(note.name, note.comment1, note.comment2))
    throw StoreError(std::string(refused.what) + " is refused: " + refused.why +
                     "; nothing was noted");
  if (location) {
    if (std::optional<std::string> why = WhyLocationRefused(*location)) {
      throw StoreError("the location is refused: " + *why + "; nothing was noted");
    }
  }
  for (const std::string& tag : tags) {
    if (std::optional<std::string> why = WhyTagRefused(tag)) {
      throw StoreError("the tag '" + quorvent::TerminalText(tag) + "' is refused: " + *why +
                       "; nothing was noted");
    }
  }
  // Tests whether an option was given, not whether it has text: --name with an empty value still
  // counts as a write.
  const bool labelled = note.name || note.comment1 || note.comment2;
  const bool writing = labelled || location || !tags.empty() || !untags.empty();
  // Merely showing a disk opens the catalogue for reading alone.
  Store store(CataloguePath(context.catalogue), writing ? Access::kWrite : Access::kRead);
  DiskSummary disk = store.ResolveOne(operands[0]);
  if (writing) {
    Transaction transaction(store.db());
    if (labelled) store.SetNote(disk.id, note);
    if (location) SetLocation(store.db(), disk.id, *location);
    // Tags are added before any are removed, so a tag named by both --tag and --untag ends up
    // removed.
    for (const std::string& tag : tags) AddTag(store.db(), disk.id, tag);
    for (const std::string& tag : untags) {
      // A tag the disk never had is only reported; the other changes are still committed.
      if (!RemoveTag(store.db(), disk.id, tag)) {
        std::fprintf(stderr, "disk %lld had no tag '%s'\n", static_cast<long long>(disk.id),
                     quorvent::TerminalText(tag).c_str());
      }
    }
    transaction.Commit();
  }
  // Read again after the commit, so the output also shows fields this run did not set.
  DiskNote now = store.Note(disk.id);
  const Shelf shelf = ShelfOf(store.db(), disk.id);
  using quorvent::TerminalText;
  Print("disk " + std::to_string(disk.id) + "  " +
        TerminalText(DiskPlace(disk.image, disk.member)) + "\nname       " +
        TerminalText(now.name.value_or("")) + "\ncomment 1  " +
        TerminalText(now.comment1.value_or("")) + "\ncomment 2  " +
        TerminalText(now.comment2.value_or("")) + "\nlocation   " +
        TerminalText(shelf.location.value_or("")) + "\ntags       " +
        TerminalText(TagList(shelf.tags)) + "\n");
  // Takes the stored note rather than the one given, because the label's length depends on all its
  // lines: a new comment is judged together with a name noted earlier. The warning comes after the
  // commit and undoes nothing.
  if (labelled) WarnOfLongerLabel(store, disk, now);
  return 0;
}

}  // namespace catalogue
