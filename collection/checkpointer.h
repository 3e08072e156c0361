#pragma once
// Copies a catalogue's log into it while one writer writes it fast (a scan), from a connection
// of its own on a thread of its own, so that the writer seldom waits for a checkpoint and the
// last one, when the writer closes the catalogue, is short. The writer's commits say when the
// log has grown enough. A checkpoint that runs while the writer goes on cannot let the log start
// again from its beginning; the writer's own, between two commits, can, and finds little left
// to copy.

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "collection/sqlite_db.h"
#include "collection/store.h"

namespace catalogue {

class Checkpointer {
 public:
  /// Frames the log grows by between two checkpoints here, and the frames at which the writer
  /// checkpoints itself, which keeps the log under some 4 MB: a log that stays small is written
  /// over in the page cache rather than grown, and costs little to remove at the end.
  static constexpr int kStartFrames = 1024;
  static constexpr int kWriterFrames = 4096;

  /// For the catalogue at `path` that `writer` writes; throws StoreError when it cannot open it.
  /// Only `writer`'s thread writes it meanwhile. Its connection only copies the log: the
  /// writer's Store has already looked at the file, and nothing here opens it outside SQLite.
  Checkpointer(const std::string& path, Store& writer);
  ~Checkpointer();
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

 private:
  static int Committed(void* self, sqlite3* writer, const char* schema, int frames);
  void Run();

  sqlite3* writer_;
  int asked_at_ = 0;  ///< the log's frames when a checkpoint was last asked for (the writer's)
  Database db_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool wanted_ = false;
  std::thread thread_;
};

}  // namespace catalogue
