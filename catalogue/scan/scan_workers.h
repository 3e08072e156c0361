#pragma once
// The workers of a scan: processes forked from it, each single-threaded, that take the next job
// from a counter they share, read it and send what they found on a pipe of their own, as
// messages this process keeps (scan_keeper.h).

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "catalogue/scan/scan_job.h"
#include "process/child.h"
#include "process/owned_fd.h"

namespace catalogue {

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

/// The cores this process may run on (fewer than the machine's under taskset or a container's
/// limit).
std::size_t UsableCores();

/// How many workers a scan runs on `cores`: one a core, but from ten cores on one is left to
/// this process, which writes what they read. A disk takes it about a twentieth of the time a
/// worker takes to read one, so ten workers keep it busy about half the time, and measured, a
/// core of its own then pays more than the worker it costs.
std::size_t WorkersFor(std::size_t cores);

/// The workers' Shared, mapped into this process and every worker forked from it. Throws
/// StoreError when it cannot be mapped.
class SharedMemory {
 public:
  SharedMemory();
  ~SharedMemory();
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

/// Starts `count` workers for the jobs `todo` (places in `jobs`), each with a pipe of its own.
/// Each is a group of its own that ends with the scan, however the scan ends. Throws StoreError
/// when one cannot be started.
std::vector<Worker> StartWorkers(const std::vector<ScanJob>& jobs,
                                 const std::vector<std::size_t>& todo, Shared* shared,
                                 std::size_t count);

}  // namespace catalogue
