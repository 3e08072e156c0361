#include "catalogue/scan/scan.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "catalogue/scan/scan_job.h"
#include "catalogue/scan/scan_progress.h"
#include "catalogue/scan/scan_scratch.h"
#include "collection/archives.h"
#include "collection/checkpointer.h"
#include "collection/disk_message.h"
#include "collection/disk_record.h"
#include "collection/sqlite_db.h"
#include "collection/store.h"
#include "drives/disk.h"
#include "process/child.h"
#include "process/io.h"
#include "process/little_endian.h"
#include "process/owned_fd.h"
#include "services/outside_text.h"

namespace catalogue {
namespace {

namespace fs = std::filesystem;

std::string Absolute(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  fs::path canonical = fs::weakly_canonical(absolute, error);
  return (error ? absolute : canonical).string();
}

JobKind KindOfFile(const std::string& path) {
  return IsArchiveName(path) ? JobKind::kArchive : JobKind::kImage;
}

/// Adds to `found` the images and archives in `top` and every folder below it (links to folders
/// are not followed, so no loop). A folder that cannot be read, a walk that fails half-way, and
/// anything named as an image that is no file go to `problems`, each with its reason: the rest
/// of the walk goes on.
void Walk(const std::string& top, std::vector<std::string>& found,
          std::vector<std::string>& problems, std::vector<std::string>& passed) {
  std::vector<fs::path> folders{top};
  while (!folders.empty()) {
    const fs::path folder = std::move(folders.back());
    folders.pop_back();
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const fs::directory_entry& entry = *it;
      std::error_code status_error;
      if (entry.is_directory(status_error) && !entry.is_symlink(status_error)) {
        folders.push_back(entry.path());
        continue;
      }
      const std::string name = entry.path().filename().string();
      if (!IsImageName(name) && !IsArchiveName(name)) {
        // Of another name: an image when its contents say so.
        (IsImageFile(entry.path().string()) ? found : passed).push_back(entry.path().string());
        continue;
      }
      struct stat info {};
      if (stat(entry.path().c_str(), &info) != 0) {
        problems.push_back(entry.path().string() + ": " + std::strerror(errno));
      } else if (std::optional<std::string> why = NotAFile(info.st_mode); !why) {
        found.push_back(entry.path().string());
      } else if (!S_ISDIR(info.st_mode)) {  // a link to a folder is passed over
        problems.push_back(entry.path().string() + ": " + *why);
      }
    }
    if (error) problems.push_back(folder.string() + ": " + error.message());
  }
}

/// The jobs for what the user named: a folder's images and archives (recursively, in name
/// order; see Walk()), a file named as itself whatever its extension, a device or a folder
/// given as a drive as one disk. Each path once; a path where nothing is, or that is none of
/// these (a FIFO), and what a walk could not read go to `problems`, with the reason.
std::vector<ScanJob> Plan(const ScanOptions& options, std::vector<std::string>& problems,
                          std::vector<std::string>& passed) {
  std::vector<ScanJob> jobs;
  // The catalogue and the files beside it are never read as images: nothing but SQLite opens
  // them in this process, and a disk made of them would be read, by verify or extract, while the
  // catalogue is open.
  std::set<std::pair<dev_t, ino_t>> own;
  for (const char* end : {"", "-wal", "-shm", "-journal"}) {
    struct stat info {};
    if (stat((options.catalogue + end).c_str(), &info) == 0) own.insert({info.st_dev, info.st_ino});
  }
  auto add = [&](const std::string& path, const std::string& named, JobKind kind) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && own.count({info.st_dev, info.st_ino})) {
      problems.push_back(named + ": the catalogue itself, or a file of it; it is not read");
    } else {
      jobs.push_back({path, kind});
    }
  };
  for (const std::string& given : options.paths) {
    std::string path = Absolute(given);
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
      // Nothing there (a path mistyped): nothing to record.
      problems.push_back(given + ": " + std::strerror(errno));
    } else if (S_ISBLK(info.st_mode)) {
      jobs.push_back({path, JobKind::kDevice});
    } else if (S_ISDIR(info.st_mode) && options.folders_are_drives) {
      jobs.push_back({path, JobKind::kFolder});
    } else if (S_ISDIR(info.st_mode)) {
      std::vector<std::string> found;
      Walk(path, found, problems, passed);
      std::sort(found.begin(), found.end());
      for (const std::string& file : found) add(file, file, KindOfFile(file));
    } else if (std::optional<std::string> why = NotAFile(info.st_mode)) {
      problems.push_back(given + ": " + *why);
    } else {
      add(path, given, KindOfFile(path));
    }
  }
  // A path named and found in a folder named too is told once.
  std::set<std::string> told;
  std::erase_if(problems, [&](const std::string& problem) { return !told.insert(problem).second; });
  std::sort(jobs.begin(), jobs.end(),
            [](const ScanJob& a, const ScanJob& b) { return a.path < b.path; });
  jobs.erase(std::unique(jobs.begin(), jobs.end(),
                         [](const ScanJob& a, const ScanJob& b) { return a.path == b.path; }),
             jobs.end());
  return jobs;
}

/// What the workers share, in memory mapped into all of them: the next job to take.
struct Shared {
  std::atomic<std::size_t> next{0};
};

// A worker's messages, each `length (4 bytes) tag index (8 bytes) body`: a disk it read for the
// job `index`, a member of its archive passed over (its name, a NUL, why), and the job's end
// (with the reason an archive could not be read to its end).
constexpr char kDiskTag = 'D';
constexpr char kPassedTag = 'P';
constexpr char kEndTag = 'E';
constexpr std::size_t kFrameHead = 4 + 1 + 8;

/// Starts a message in `out` (emptied); SendFrame() fills in its length.
void StartFrame(std::string& out, char tag, std::size_t index) {
  out.assign(4, '\0');
  out += tag;
  process::AppendLittleEndian(out, index, 8);
}

bool SendFrame(int fd, std::string& frame) {
  const std::uint64_t length = frame.size() - 4;
  for (int i = 0; i < 4; ++i)
    frame[static_cast<std::size_t>(i)] = static_cast<char>(length >> (8 * i));
  return process::WriteAll(fd, frame);
}

/// A worker: takes the next job from the shared counter until none is left, reads it and sends
/// each disk on `out`. It never opens the catalogue: the scan's own process writes it.
void Work(const std::vector<ScanJob>& jobs, const std::vector<std::size_t>& todo, Shared* shared,
          int out) {
  prctl(PR_SET_NAME, "scan-worker");
  std::vector<std::uint8_t> buffer;
  std::string frame;
  bool sent = true;
  for (std::size_t k; sent && (k = shared->next.fetch_add(1)) < todo.size();) {
    const std::size_t index = todo[k];
    std::optional<ArchiveFailure> failure = ReadJob(
        jobs[index], buffer,
        [&](const DiskRecord& disk) {
          StartFrame(frame, kDiskTag, index);
          EncodeDisk(disk, frame);
          sent = sent && SendFrame(out, frame);
        },
        [&](const std::string& member, const std::string& why) {
          StartFrame(frame, kPassedTag, index);
          frame += member + '\0' + why;
          sent = sent && SendFrame(out, frame);
        });
    StartFrame(frame, kEndTag, index);
    frame += !failure ? '0' : failure->whole ? '2' : '1';
    if (failure) frame += failure->reason;
    sent = sent && SendFrame(out, frame);
  }
  drives::EndDiskReading();
}

/// How many workers a scan runs on `cores`: one a core, but from ten cores on one is left to
/// this process, which writes what they read. A disk takes it about a twentieth of the time a
/// worker takes to read one, so ten workers keep it busy about half the time, and measured, a
/// core of its own then pays more than the worker it costs.
std::size_t WorkersFor(std::size_t cores) { return cores >= 10 ? cores - 1 : cores; }

[[noreturn]] void StartFailed(int error) {
  throw StoreError(std::string("cannot start the scan: ") + std::strerror(error));
}

/// The workers' Shared, mapped into this process and every worker forked from it.
class SharedMemory {
 public:
  SharedMemory() {
    memory_ =
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory_ == MAP_FAILED) StartFailed(errno);
    shared_ = new (memory_) Shared();
  }
  ~SharedMemory() { munmap(memory_, sizeof(Shared)); }
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;
  Shared* get() const { return shared_; }

 private:
  void* memory_;
  Shared* shared_;
};

/// A worker started, and the end of its pipe that this process reads.
struct Worker {
  process::Child child;
  process::OwnedFd messages;
  std::string pending;  ///< bytes read that make no whole message yet
};

/// Starts `count` workers, each with a pipe of its own. Each is a group of its own that ends
/// with the scan, however the scan ends.
std::vector<Worker> StartWorkers(const std::vector<ScanJob>& jobs,
                                 const std::vector<std::size_t>& todo, Shared* shared,
                                 std::size_t count) {
  // With a worker on every core, the workers wait until the last one is started (the gate's
  // end here is closed), so that starting one never waits for a core the others hold. With a
  // core left to this process, each goes as soon as it is started.
  int gate_ends[2];
  if (pipe2(gate_ends, O_CLOEXEC) != 0) StartFailed(errno);
  process::OwnedFd gate(gate_ends[0]), open_gate(gate_ends[1]);
  if (count < UsableCores()) open_gate.Reset();
  std::vector<Worker> workers(count);
  for (Worker& worker : workers) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) StartFailed(errno);
    worker.messages.Reset(ends[0]);
    process::OwnedFd out(ends[1]);
    process::StartOptions start;
    start.keep = {gate.get(), out.get()};
    start.parent_death_signal = SIGKILL;
    // A worker writes nothing there itself; what a crash or a sanitizer says is not lost.
    start.error = process::kInherited;
    const int fd = out.get(), wait = gate.get();
    int error = process::StartFunction(
        [&] {
          char ignored;
          while (read(wait, &ignored, 1) < 0 && errno == EINTR) {
          }
          Work(jobs, todo, shared, fd);
        },
        start, worker.child);
    if (error != 0) StartFailed(error);
  }
  open_gate.Reset();  // they go
  return workers;
}

/// The writer's side of a scan: keeps what the workers send, one disk a transaction, and shows
/// each job's end. Jobs are kept in the order of their paths, whichever worker ends first: what
/// comes for a later job waits until the jobs before it have ended, so that the disks new to the
/// catalogue take their ids in that order, the same in every scan of the same collection however
/// many workers read it.
class Keeper {
 public:
  /// `todo`: the jobs the workers read, in order.
  Keeper(Store& store, const std::vector<ScanJob>& jobs, const std::vector<std::size_t>& todo,
         const std::map<std::string, std::vector<KnownDisk>>& known, ScanProgress& progress)
      : store_(store), jobs_(jobs), todo_(todo), known_(known), progress_(progress) {}

  /// Takes the whole messages at the start of `pending` and drops them from it; false when a
  /// message is not one a worker sends.
  bool TakeMessages(std::string& pending) {
    std::string_view rest = pending;
    bool good = true;
    while (good && rest.size() >= 4) {
      const std::uint64_t length = process::LittleEndianAt(rest.data(), 4);
      if (rest.size() - 4 < length) break;
      good = Take(rest.substr(4, length));
      rest.remove_prefix(4 + length);
    }
    if (rest.empty()) {
      pending.clear();
    } else {
      pending.erase(0, pending.size() - rest.size());
    }
    return good;
  }

  std::size_t finished() const { return finished_; }

  /// Keeps what still waits, in order: for the end of a scan whose workers have all ended, one
  /// of them without finishing its job.
  bool KeepWaiting() {
    bool good = true;
    for (auto& [index, messages] : waiting_) {
      for (const std::string& message : messages) good = good && Keep(message);
    }
    waiting_.clear();
    return good;
  }

 private:
  bool Take(std::string_view message) {
    if (message.size() < kFrameHead - 4) return false;
    const std::uint64_t index = process::LittleEndianAt(message.data() + 1, 8);
    if (index >= jobs_.size()) return false;
    if (next_ < todo_.size() && index != todo_[next_]) {
      waiting_[index].emplace_back(message);
      return true;
    }
    if (!Keep(message)) return false;
    // The jobs that waited for this one, each until one has not ended yet.
    while (ended_ && ++next_ < todo_.size()) {
      ended_ = false;
      auto waited = waiting_.find(todo_[next_]);
      if (waited == waiting_.end()) break;
      std::vector<std::string> messages = std::move(waited->second);
      waiting_.erase(waited);
      for (const std::string& kept : messages) {
        if (!Keep(kept)) return false;
      }
    }
    ended_ = false;
    return true;
  }

  /// Keeps one message of a worker's; sets ended_ at a job's end.
  bool Keep(std::string_view message) {
    const char tag = message[0];
    const std::uint64_t index = process::LittleEndianAt(message.data() + 1, 8);
    message.remove_prefix(kFrameHead - 4);
    JobKeeper& keeper = KeeperOf(index);
    if (tag == kPassedTag) {
      const std::size_t cut = message.find('\0');
      if (cut == std::string_view::npos) return false;
      progress_.Passed(DiskPlace(jobs_[index].path, std::string(message.substr(0, cut))),
                       std::string(message.substr(cut + 1)));
      return true;
    }
    if (tag == kDiskTag) {
      DiskRecord disk;
      if (!DecodeDisk(message, disk) || !message.empty()) return false;
      keeper.Take(disk);
      return true;
    }
    if (tag != kEndTag || message.empty()) return false;
    std::optional<ArchiveFailure> failure;
    if (message[0] != '0') {
      failure = ArchiveFailure{std::string(message.substr(1)), message[0] == '2'};
    }
    progress_.Done(jobs_[index], keeper.Finish(failure));
    under_way_.erase(index);
    ++finished_;
    ended_ = true;
    return true;
  }

  JobKeeper& KeeperOf(std::size_t index) {
    auto at = under_way_.find(index);
    if (at == under_way_.end()) {
      auto known = known_.find(jobs_[index].path);
      at = under_way_
               .try_emplace(index, store_, jobs_[index],
                            known == known_.end() ? std::vector<KnownDisk>{} : known->second)
               .first;
    }
    return at->second;
  }

  Store& store_;
  const std::vector<ScanJob>& jobs_;
  const std::vector<std::size_t>& todo_;
  const std::map<std::string, std::vector<KnownDisk>>& known_;
  ScanProgress& progress_;
  std::map<std::size_t, JobKeeper> under_way_;
  std::size_t next_ = 0;  ///< the place in todo_ of the job kept now
  bool ended_ = false;    ///< the message just kept ended its job
  std::map<std::size_t, std::vector<std::string>> waiting_;  ///< messages of later jobs
  std::size_t finished_ = 0;
};

/// Keeps what the workers send as it comes, until the last one has closed its pipe.
void FollowWorkers(std::vector<Worker>& workers, Keeper& keeper, ScanProgress& progress) {
  std::vector<pollfd> waits;
  for (Worker& worker : workers) waits.push_back({worker.messages.get(), POLLIN, 0});
  std::vector<char> buffer(1 << 16);
  for (std::size_t open = workers.size(); open > 0;) {
    if (process::PollUntil(waits.data(), static_cast<int>(waits.size()),
                           process::Clock::now() + std::chrono::milliseconds(100)) <= 0) {
      progress.Draw(false);
      continue;
    }
    for (std::size_t i = 0; i < waits.size(); ++i) {
      if (waits[i].fd < 0 || waits[i].revents == 0) continue;
      ssize_t n = read(waits[i].fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      Worker& worker = workers[i];
      if (n > 0) {
        worker.pending.append(buffer.data(), static_cast<std::size_t>(n));
        if (keeper.TakeMessages(worker.pending)) continue;
      }
      // Its end, or a message no worker sends: what it has not finished is not read.
      waits[i].fd = -1;
      worker.messages.Reset();
      --open;
    }
  }
}

}  // namespace

std::size_t UsableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
    return static_cast<std::size_t>(CPU_COUNT(&cores));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

int RunScan(const ScanOptions& options) {
  // Opens the catalogue (and makes it) before any work starts, and learns what it holds. The
  // connection stays this process's own: a worker, forked with every descriptor but its pipes
  // closed, never touches it.
  Store store(options.catalogue, Access::kWrite, options.make_folder);
  SweepScanScratch();  // what scans killed outright left
  std::map<std::string, std::vector<KnownDisk>> known = store.AllKnown();
  std::vector<std::string> problems, passed;
  std::vector<ScanJob> jobs = Plan(options, problems, passed);
  for (const std::string& problem : problems) {
    std::fprintf(stderr, "quorvent-catalogue: %s\n", quorvent::TerminalText(problem).c_str());
  }
  ScanProgress progress(jobs.size());
  progress.PassedOver(passed, options.verbose);
  // What is unchanged is told at once; only the rest is read.
  std::vector<std::size_t> todo;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    auto kept = known.find(jobs[i].path);
    std::optional<JobOutcome> unchanged =
        kept == known.end() ? std::nullopt : UnchangedJob(jobs[i], kept->second, options.full);
    if (unchanged) {
      progress.Done(jobs[i], *unchanged);
    } else {
      todo.push_back(i);
    }
  }
  bool store_failed = false;
  std::size_t finished = 0;
  if (!todo.empty()) {
    std::size_t count =
        options.workers > 0 ? static_cast<std::size_t>(options.workers) : WorkersFor(UsableCores());
    ScanScratch scratch;
    SharedMemory shared;
    std::vector<Worker> workers =
        StartWorkers(jobs, todo, shared.get(), std::min(count, todo.size()));
    try {
      Checkpointer checkpointer(options.catalogue, store);
      Keeper keeper(store, jobs, todo, known, progress);
      FollowWorkers(workers, keeper, progress);
      keeper.KeepWaiting();
      finished = keeper.finished();
    } catch (const StoreError& error) {
      progress.Line(std::string("quorvent-catalogue: ") + error.what());
      store_failed = true;
    }
    // After a failure to write, the workers are ended with their groups as they are left.
    for (Worker& worker : workers) {
      if (store_failed) worker.child.Signal(SIGKILL);
      worker.child.Reap();
    }
  }

  std::size_t missing = todo.size() - finished;
  if (missing && !store_failed) {
    progress.Line("quorvent-catalogue: " + std::to_string(missing) +
                  (missing == 1 ? " image was" : " images were") +
                  " not read: a worker ended early");
  }
  if (!problems.empty()) {
    progress.Line("quorvent-catalogue: " + std::to_string(problems.size()) +
                  (problems.size() == 1 ? " path was" : " paths were") +
                  " not scanned (each is named above)");
  }
  progress.Finish();
  if (jobs.empty()) {
    std::fprintf(stderr, "quorvent-catalogue: no diskette image was found in what was named\n");
    return 1;
  }
  return store_failed || missing || progress.failed() || progress.changed_in_place() ||
                 !problems.empty()
             ? 1
             : 0;
}

}  // namespace catalogue
