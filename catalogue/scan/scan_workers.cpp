#include "catalogue/scan/scan_workers.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <thread>

#include "catalogue/scan/scan_job.h"
#include "collection/disk_message.h"
#include "collection/disk_record.h"
#include "collection/sqlite_db.h"
#include "drives/disk.h"
#include "process/io.h"
#include "process/little_endian.h"

namespace catalogue {
namespace {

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

[[noreturn]] void StartFailed(int error) {
  throw StoreError(std::string("cannot start the scan: ") + std::strerror(error));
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

std::size_t WorkersFor(std::size_t cores) { return cores >= 10 ? cores - 1 : cores; }

SharedMemory::SharedMemory() {
  memory_ =
      mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory_ == MAP_FAILED) StartFailed(errno);
  shared_ = new (memory_) Shared();
}

SharedMemory::~SharedMemory() { munmap(memory_, sizeof(Shared)); }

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

}  // namespace catalogue
