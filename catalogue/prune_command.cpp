// prune: the catalogue forgets the disks whose image is gone.

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/arguments.h"
#include "catalogue/commands.h"
#include "collection/store.h"
#include "services/outside_text.h"

namespace catalogue {

int RunPruneCommand(CommandContext& context) {
  bool dry_run = context.arguments.Flag("--dry-run");
  if (!context.arguments.Operands().empty()) throw UsageError("prune takes no operand");
  // A dry run opens the catalogue for reading alone, as it only counts and names the disks.
  Store store(CataloguePath(context.catalogue), dry_run ? Access::kRead : Access::kWrite);
  std::size_t gone = 0;
  for (const DiskSummary& disk : store.AllDisks()) {
    struct stat info {};
    // Each disk is tested by itself, even when several lie in one image. stat follows links, so a
    // link whose target is gone counts as gone.
    if (stat(disk.image.c_str(), &info) == 0) continue;
    ++gone;
    std::fprintf(stderr, "%s disk %lld: %s\n", dry_run ? "would forget" : "forgot",
                 static_cast<long long>(disk.id),
                 quorvent::TerminalText(DiskPlace(disk.image, disk.member)).c_str());
    // The count and the line printed are shared by both modes; only this step differs.
    if (!dry_run) store.Forget(disk.id);
  }
  std::fprintf(stderr, "%zu disks %s\n", gone, dry_run ? "would be forgotten" : "forgotten");
  return 0;
}

}  // namespace catalogue
