#pragma once
// The indexes of a scan that adds much: the names' and hashes' indexes and the text index are
// built at its end, in key order, rather than a page at a time at every disk it records
// (collection/deferred_index.h says why and how a search goes on meanwhile).

#include <cstddef>

#include "collection/store.h"

namespace catalogue {

/// Whether a scan of `changing` jobs new to a catalogue of `known` disks or changed since (a
/// full scan reads the others too, and finds them as they were) is better off building the
/// indexes at its end: when they are at least a sixteenth of what the catalogue holds, and more
/// than a few (building the indexes again costs more than a few disks save).
bool WorthDeferringIndexes(std::size_t changing, std::size_t known);

/// Whether such a scan puts off the text index too: when it adds thousands of disks. Below that
/// the text of a disk, written as it is recorded, costs the writer a small part of the time a
/// worker takes to read one and is done while the workers read; built at the end, it is time
/// the scan waits for.
bool WorthDeferringText(std::size_t changing);

/// For the span of a scan that adds much: the indexes dropped, the text of each disk recorded put
/// off (when `text`), and all of them built at its end (or, when the scan is ended before, by the
/// next writer).
class DeferredIndexes {
 public:
  explicit DeferredIndexes(Store& store, bool text = true);
  /// Builds what Finish() did not; a failure leaves it to the next writer.
  ~DeferredIndexes();
  DeferredIndexes(const DeferredIndexes&) = delete;
  DeferredIndexes& operator=(const DeferredIndexes&) = delete;

  /// Builds the text index of the disks put off and the indexes dropped. Throws StoreError.
  void Finish();

 private:
  Store& store_;
  bool finished_ = false;
};

}  // namespace catalogue
