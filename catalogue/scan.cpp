#include "catalogue/scan.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>
#include <thread>
#include <type_traits>

#include "catalogue/containers.h"
#include "catalogue/scan_job.h"
#include "catalogue/sqlite_db.h"
#include "catalogue/store.h"
#include "process/child.h"
#include "process/io.h"
#include "process/owned_fd.h"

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

/// The jobs for what the user named: a folder's images and archives (recursively, in name
/// order; links to folders are not followed, so no loop), a file named as itself whatever its
/// extension, a device or a folder given as a drive as one disk. Each path once; a path where
/// nothing is goes to `missing`, with the reason.
std::vector<ScanJob> Plan(const ScanOptions& options, std::vector<std::string>& missing) {
  std::vector<ScanJob> jobs;
  for (const std::string& given : options.paths) {
    std::string path = Absolute(given);
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode)) {
      jobs.push_back({path, JobKind::kDevice});
    } else if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      if (options.folders_are_drives) {
        jobs.push_back({path, JobKind::kFolder});
        continue;
      }
      std::vector<std::string> found;
      std::error_code error;
      for (auto it = fs::recursive_directory_iterator(
               path, fs::directory_options::skip_permission_denied, error);
           !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::string name = it->path().filename().string();
        if (it->is_regular_file() && (IsImageName(name) || IsArchiveName(name))) {
          found.push_back(it->path().string());
        }
      }
      std::sort(found.begin(), found.end());
      for (const std::string& file : found) jobs.push_back({file, KindOfFile(file)});
    } else if (stat(path.c_str(), &info) == 0) {
      jobs.push_back({path, KindOfFile(path)});
    } else {
      // Nothing there (a path mistyped): nothing to record.
      missing.push_back(given + ": " + std::strerror(errno));
    }
  }
  std::sort(jobs.begin(), jobs.end(),
            [](const ScanJob& a, const ScanJob& b) { return a.path < b.path; });
  jobs.erase(std::unique(jobs.begin(), jobs.end(),
                         [](const ScanJob& a, const ScanJob& b) { return a.path == b.path; }),
             jobs.end());
  return jobs;
}

/// What the workers share, in memory mapped into all of them: the next job to take, and the
/// turn to write the catalogue. The turn is a robust mutex, so that a worker killed while it
/// holds it hands it on (SQLite rolls its transaction back) instead of stopping the rest.
struct Shared {
  std::atomic<std::size_t> next{0};
  pthread_mutex_t turn;

  Shared() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&turn, &attributes);
    pthread_mutexattr_destroy(&attributes);
  }
  void TakeTurn() {
    if (pthread_mutex_lock(&turn) == EOWNERDEAD) pthread_mutex_consistent(&turn);
  }
  void GiveTurn() { pthread_mutex_unlock(&turn); }
};

/// A worker's report of one job: a line short enough for one atomic pipe write.
std::string Report(std::size_t index, const JobOutcome& outcome) {
  std::string reason = outcome.reason.substr(0, 1000);
  std::replace(reason.begin(), reason.end(), '\n', ' ');
  return std::to_string(index) + ' ' + std::to_string(outcome.recorded) + ' ' +
         std::to_string(outcome.unchanged) + ' ' + std::to_string(outcome.failed) + ' ' + reason +
         '\n';
}

/// A worker: takes the next job from the shared counter until none is left. It has its own
/// connection to the catalogue, opened after the fork, and writes it in its turn.
void Work(const ScanOptions& options, const std::vector<ScanJob>& jobs, Shared* shared,
          int report) {
  int status = 0;
  try {
    Store store(options.catalogue, Access::kWrite);
    store.SetWriteTurn([shared] { shared->TakeTurn(); }, [shared] { shared->GiveTurn(); });
    // Fewer checkpoints, each of which syncs the file while the others wait for their turn;
    // the last connection to close checkpoints what is left.
    store.db().Execute("PRAGMA wal_autocheckpoint = 16384");
    for (;;) {
      std::size_t index = shared->next.fetch_add(1);
      if (index >= jobs.size()) break;
      std::string line = Report(index, RunScanJob(store, jobs[index], options.full));
      if (write(report, line.data(), line.size()) < 0) break;
    }
  } catch (const std::exception& error) {
    std::string line = std::string("! ") + error.what() + '\n';
    [[maybe_unused]] ssize_t ignored = write(report, line.data(), line.size());
    status = 1;
  }
  // The toolkit ends a worker with status 0 when it returns; a catalogue it could not write
  // has been reported already.
  if (status != 0) _exit(status);
}

std::string Clock(double seconds) {
  long s = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

/// What the user sees while the workers run: a progress line on a terminal, plain lines
/// otherwise.
class Progress {
 public:
  Progress(std::size_t total) : total_(total), terminal_(isatty(2)) {}

  void Done(const ScanJob& job, std::size_t recorded, std::size_t unchanged, std::size_t failed,
            const std::string& reason) {
    ++done_;
    recorded_ += recorded;
    unchanged_ += unchanged;
    failed_ += failed;
    if (failed) Line("could not read " + job.path + ": " + reason);
    if (!terminal_ && recorded) Line("recorded " + job.path);
    if (!terminal_ && unchanged && !recorded && !failed) Line("unchanged " + job.path);
    Draw(false);
  }

  void Line(const std::string& text) {
    std::fprintf(stderr, "%s%s\n", terminal_ ? "\r\033[K" : "", text.c_str());
    Draw(true);
  }

  void Draw(bool now) {
    if (!terminal_) return;
    auto at = std::chrono::steady_clock::now();
    if (!now && at - drawn_ < std::chrono::milliseconds(100) && done_ < total_) return;
    drawn_ = at;
    double seconds = std::chrono::duration<double>(at - start_).count();
    double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0;
    std::string left = rate > 0 ? Clock(static_cast<double>(total_ - done_) / rate) : "?";
    std::fprintf(stderr, "\r\033[K%zu/%zu images, %.1f/s, %s left", done_, total_, rate,
                 left.c_str());
    std::fflush(stderr);
  }

  void Finish(const char* ending) {
    if (terminal_) std::fprintf(stderr, "\r\033[K");
    std::fprintf(stderr, "%s%zu disks recorded, %zu unchanged, %zu could not be read\n", ending,
                 recorded_, unchanged_, failed_);
  }

  std::size_t failed() const { return failed_; }
  std::size_t done() const { return done_; }

 private:
  std::size_t total_;
  bool terminal_;
  std::size_t done_ = 0, recorded_ = 0, unchanged_ = 0, failed_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point drawn_{};
};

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

/// Starts `count` workers that report on `report`. Each is a group of its own that ends with
/// the scan, however the scan ends: a signal ends them all at once, and a disk half-recorded
/// then is rolled back by SQLite.
std::vector<process::Child> StartWorkers(const ScanOptions& options,
                                         const std::vector<ScanJob>& jobs, Shared* shared,
                                         std::size_t count, int report) {
  process::StartOptions start;
  start.keep = {report};
  start.parent_death_signal = SIGKILL;
  // A worker writes nothing there itself; what a crash or a sanitizer says is not lost.
  start.error = process::kInherited;
  std::vector<process::Child> workers(count);
  for (process::Child& worker : workers) {
    int error = process::StartFunction([&] { Work(options, jobs, shared, report); }, start, worker);
    if (error != 0) StartFailed(error);
  }
  return workers;
}

/// Takes one report line; true when it says the catalogue could not be written.
bool TakeReport(const std::string& line, const std::vector<ScanJob>& jobs, Progress& progress) {
  if (line.rfind("! ", 0) == 0) {
    progress.Line("quorvent-catalogue: " + line.substr(2));
    return true;
  }
  std::size_t index = 0, recorded = 0, unchanged = 0, failed = 0;
  int used = 0;
  if (std::sscanf(line.c_str(), "%zu %zu %zu %zu %n", &index, &recorded, &unchanged, &failed,
                  &used) >= 4 &&
      index < jobs.size()) {
    progress.Done(jobs[index], recorded, unchanged, failed,
                  line.substr(static_cast<std::size_t>(used)));
  }
  return false;
}

/// Shows the workers' reports as they come, until the last worker has closed its end; true
/// when one said the catalogue could not be written.
bool FollowReports(int reports, const std::vector<ScanJob>& jobs, Progress& progress) {
  std::string pending;
  bool store_failed = false;
  for (;;) {
    pollfd wait{reports, POLLIN, 0};
    if (process::PollUntil(&wait, 1, process::Clock::now() + std::chrono::milliseconds(100)) <= 0) {
      progress.Draw(false);
      continue;
    }
    char buffer[8192];
    ssize_t n = read(reports, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return store_failed;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t cut; (cut = pending.find('\n')) != std::string::npos;) {
      store_failed = TakeReport(pending.substr(0, cut), jobs, progress) || store_failed;
      pending.erase(0, cut + 1);
    }
  }
}

}  // namespace

int RunScan(const ScanOptions& options) {
  // Checks the catalogue (and makes it) before any work starts, then closes it: a connection
  // must not cross a fork.
  { Store check(options.catalogue, Access::kWrite, options.make_folder); }
  std::vector<std::string> missing_paths;
  std::vector<ScanJob> jobs = Plan(options, missing_paths);
  for (const std::string& missing : missing_paths) {
    std::fprintf(stderr, "quorvent-catalogue: %s\n", missing.c_str());
  }
  Progress progress(jobs.size());
  if (jobs.empty()) {
    progress.Finish("");
    return missing_paths.empty() ? 0 : 1;
  }
  std::size_t count = options.workers > 0 ? static_cast<std::size_t>(options.workers)
                                          : std::max(1u, std::thread::hardware_concurrency());
  SharedMemory shared;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) StartFailed(errno);
  process::OwnedFd reports(ends[0]), report(ends[1]);
  std::vector<process::Child> workers =
      StartWorkers(options, jobs, shared.get(), std::min(count, jobs.size()), report.get());
  report.Reset();  // the workers' ends alone keep the pipe open
  bool store_failed = FollowReports(reports.get(), jobs, progress);
  for (process::Child& worker : workers) worker.Reap();

  std::size_t missing = jobs.size() - progress.done();
  if (missing && !store_failed) {
    progress.Line("quorvent-catalogue: " + std::to_string(missing) +
                  " images were not read: a worker ended early");
  }
  progress.Finish("");
  return store_failed || missing || progress.failed() || !missing_paths.empty() ? 1 : 0;
}

}  // namespace catalogue
