#include "catalogue/scan/scan_indexes.h"

#include "collection/deferred_index.h"
#include "collection/store.h"

namespace catalogue {
namespace {

// A scan of fewer disks than this writes its indexes as it goes.
constexpr std::size_t kFewDisks = 16;
// A scan of fewer disks than this writes its text index as it goes (500 disks of a dozen files:
// some 35 microseconds of the writer's a disk, against 6 ms at the end).
constexpr std::size_t kManyDisks = 2048;

}  // namespace

bool WorthDeferringIndexes(std::size_t changing, std::size_t known) {
  return changing >= kFewDisks && changing >= known / 16;
}

bool WorthDeferringText(std::size_t changing) { return changing >= kManyDisks; }

DeferredIndexes::DeferredIndexes(Store& store, bool text) : store_(store) {
  DeferIndexes(store_.db());
  store_.set_text_deferred(text);
}

DeferredIndexes::~DeferredIndexes() {
  try {
    Finish();
  } catch (...) {
    // Left for the next writer to open the catalogue.
  }
}

void DeferredIndexes::Finish() {
  if (finished_) return;
  finished_ = true;
  store_.set_text_deferred(false);
  BuildDeferredIndexes(store_.db());
}

}  // namespace catalogue
