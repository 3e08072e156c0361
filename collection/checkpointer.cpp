#include "collection/checkpointer.h"

#include "collection/sqlite_db.h"
#include "collection/store.h"

namespace catalogue {

Checkpointer::Checkpointer(const std::string& path, Store& writer)
    : writer_(writer.db().handle()),
      db_(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX),
      thread_([this] { Run(); }) {
  sqlite3_wal_hook(writer_, &Committed, this);
  sqlite3_db_config(db_.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);  // the writer's
}

Checkpointer::~Checkpointer() {
  sqlite3_wal_hook(writer_, nullptr, nullptr);
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

int Checkpointer::Committed(void* self, sqlite3* writer, const char* schema, int frames) {
  auto* checkpointer = static_cast<Checkpointer*>(self);
  // Fewer frames than at the last checkpoint asked for: the log has started again.
  if (frames < checkpointer->asked_at_) checkpointer->asked_at_ = 0;
  if (frames >= kWriterFrames) {
    sqlite3_wal_checkpoint_v2(writer, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  } else if (frames - checkpointer->asked_at_ >= kStartFrames) {
    // Once for each kStartFrames the log grows by: a checkpoint under way while the writer goes
    // on cannot end the log, so it does not start again.
    checkpointer->asked_at_ = frames;
    {
      std::lock_guard lock(checkpointer->mutex_);
      checkpointer->wanted_ = true;
    }
    checkpointer->wake_.notify_one();
  }
  return SQLITE_OK;
}

void Checkpointer::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || wanted_; });
    if (stop_) return;
    wanted_ = false;
    lock.unlock();
    // A passive checkpoint takes no lock the writer waits for; what it cannot copy yet waits
    // for the next one.
    sqlite3_wal_checkpoint_v2(db_.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    lock.lock();
  }
}

}  // namespace catalogue
