// The CUPS module: a CUPS queue as the printer, one raw job per print job, through libcups.
// Built as a module of its own that the program loads only for a cups: destination, so that a
// run that prints to a file or a device never loads libcups and the libraries it pulls in.
//
// At the first byte the queue is looked up and its state checked, so that a queue that is
// missing, refuses jobs, is stopped or whose printer reports a condition fails then, before
// anything is queued. The job is created (with the destination's saved options) and its one
// document started at once; the bytes go out as a chunked request as they are produced, and
// the job's end finishes the document. The finished job is then followed until the scheduler's
// backend has taken it or stopped it, so that a job the printer never printed is an error.
//
// A job that must not print is cancelled: the connection that carries the unfinished document
// is dropped (the scheduler discards a document whose request never ended) and the job is
// cancelled on a fresh connection. The job open now is noted where the end of a run by a signal
// finds it, so that it is cancelled then too, before the terminal is given back.

#include "services/platform/cups/cups_job.h"

#include <cups/cups.h>
#include <cups/http.h>
#include <cups/ipp.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <iterator>
#include <optional>
#include <ratio>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "codes/error_numbers.h"
#include "process/signals.h"
#include "services/platform/cups/cups_module.h"
#include "services/platform/printer_device.h"

namespace quorvent::cups {
namespace {

constexpr const char* kJobTitle = "QUORVENT";
// The longest queue name the scheduler allows.
constexpr std::size_t kMaxQueueName = 127;
// How long the end of a run by a signal may spend cancelling the open job: less than the time
// the end steps are given, so that the terminal is still given back in time.
constexpr std::chrono::milliseconds kCancelAtEndLimit =
    process::kEndStepsLimit - std::chrono::seconds(1);
// How long a connection attempt to the scheduler may take at most.
constexpr std::chrono::milliseconds kConnectLimit{30'000};
// How often a finished job's state is asked: soon at first, as a file or a fast printer takes
// a label at once, then more rarely.
constexpr std::chrono::milliseconds kFirstLook{20};
constexpr std::chrono::milliseconds kLongestLook{250};

// Whether the last request on `http` failed because the scheduler took or said nothing for the
// limit: libcups then reports EAGAIN from its own wait, or ETIMEDOUT from the system.
bool NotAnswering(http_t* http) {
  const int error = httpError(http);
  return error == EAGAIN || error == EWOULDBLOCK || error == ETIMEDOUT;
}

// libcups asks this when the scheduler has answered nothing for the limit: give up.
int GiveUp(http_t*, void*) { return 0; }

// A connection to the scheduler, made within `limit`, on which every request gives up after
// `limit` without an answer (a scheduler that stops answering is a printer that does not answer).
http_t* ConnectToScheduler(std::chrono::milliseconds limit) {
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              static_cast<int>(std::min(limit, kConnectLimit).count()), nullptr);
  if (http) httpSetTimeout(http, std::chrono::duration<double>(limit).count(), GiveUp, nullptr);
  return http;
}

std::string SchedulerSaid() {
  const char* text = cupsLastErrorString();
  return text ? text : "";
}

// What the scheduler says of a queue, asked on our own connection: libcups's destination
// lookups open connections of their own, which wait for a silent scheduler without a limit.
struct QueueState {
  bool found = false;
  int state = 0;  // printer-state: 3 idle, 4 processing, 5 stopped
  bool accepting = true;
  std::string reasons;  // printer-state-reasons, comma-separated
  std::string message;  // printer-state-message
  int queued_jobs = 0;  // queued-job-count
};

std::string Strings(ipp_t* response, const char* name) {
  std::string text;
  ipp_attribute_t* found = ippFindAttribute(response, name, IPP_TAG_ZERO);
  for (int i = 0; found && i < ippGetCount(found); ++i) {
    if (const char* value = ippGetString(found, i, nullptr)) {
      if (!text.empty()) text += ',';
      text += value;
    }
  }
  return text;
}

QueueState AskForQueue(http_t* http, const std::string& name) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                   "/printers/%s", name.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  static const char* const kWanted[] = {"printer-state", "printer-state-reasons",
                                        "printer-state-message", "printer-is-accepting-jobs",
                                        "queued-job-count"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  ipp_t* response = cupsDoRequest(http, request, "/");
  QueueState queue;
  if (response && ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING) {
    queue.found = true;
    if (ipp_attribute_t* state = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM)) {
      queue.state = ippGetInteger(state, 0);
    }
    if (ipp_attribute_t* accepting =
            ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN)) {
      queue.accepting = ippGetBoolean(accepting, 0) != 0;
    }
    if (ipp_attribute_t* queued = ippFindAttribute(response, "queued-job-count", IPP_TAG_INTEGER)) {
      queue.queued_jobs = ippGetInteger(queued, 0);
    }
    queue.reasons = Strings(response, "printer-state-reasons");
    queue.message = Strings(response, "printer-state-message");
  }
  ippDelete(response);
  return queue;
}

// The queue's condition for the report: "queue S: stopped, reasons paused".
std::string QueueCondition(const std::string& name, const QueueState& queue) {
  std::string text = "queue " + name + ": " +
                     (queue.state == IPP_PSTATE_IDLE         ? "idle"
                      : queue.state == IPP_PSTATE_PROCESSING ? "processing"
                      : queue.state == IPP_PSTATE_STOPPED    ? "stopped"
                                                          : "state " + std::to_string(queue.state));
  if (!queue.accepting) text += ", not accepting jobs";
  text += ", reasons " + queue.reasons;
  if (!queue.message.empty()) text += " (" + queue.message + ")";
  return text;
}

// The job open now, for CancelOpenJob() on the signal thread. The thread that owns the job may
// be held still at any instruction, so the note is complete before its id is published, and the
// id is withdrawn before the note changes. One job is open at a time.
struct OpenJobNote {
  char queue[kMaxQueueName + 1] = {};
  std::atomic<int> job_id{0};
};
OpenJobNote open_job;

void NoteOpenJob(const std::string& queue, int job_id) {
  open_job.job_id.store(0, std::memory_order_release);
  queue.copy(open_job.queue, kMaxQueueName);
  open_job.queue[std::min(queue.size(), kMaxQueueName)] = '\0';
  open_job.job_id.store(job_id, std::memory_order_release);
}

void ForgetOpenJob() { open_job.job_id.store(0, std::memory_order_release); }

class CupsJob : public PrinterDevice {
 public:
  CupsJob(http_t* http, std::string queue, int job_id, std::chrono::milliseconds limit)
      : http_(http), queue_(std::move(queue)), job_id_(job_id), limit_(limit) {
    NoteOpenJob(queue_, job_id_);
  }
  ~CupsJob() override { Abandon(); }

  WriteResult Write(std::span<const std::byte> bytes) override {
    if (!http_) return {0, false, {.error_number = kDeviceUnavailable}};
    if (cupsWriteRequestData(http_, reinterpret_cast<const char*>(bytes.data()), bytes.size()) ==
        HTTP_STATUS_CONTINUE) {
      return {bytes.size(), true, {}};
    }
    // How much the scheduler took is not known: count none, and never let the job print.
    DeviceReport report{.error_number = NotAnswering(http_) ? kDeviceTimeout : kDeviceIoError,
                        .detail = JobFailure("sending")};
    Abandon();
    return {0, false, report};
  }

  void Close() override { CloseAndReport(); }

  std::optional<DeviceReport> CloseAndReport() override {
    if (!http_) return std::nullopt;
    const ipp_status_t status = cupsFinishDocument(http_, queue_.c_str());
    if (status > IPP_STATUS_OK_CONFLICTING) {
      DeviceReport report{.error_number = NotAnswering(http_) ? kDeviceTimeout : kDeviceIoError,
                          .detail = JobFailure("finishing")};
      Abandon();
      return report;
    }
    // The job is whole now: an end of the run may leave it to print.
    ForgetOpenJob();
    std::optional<DeviceReport> fate = FollowUntilTaken();
    httpClose(http_);
    http_ = nullptr;
    return fate;
  }

  bool MakesJobs() const override { return true; }

  void Abandon() override {
    if (!http_) return;
    httpClose(http_);
    http_ = nullptr;
    if (http_t* http = ConnectToScheduler(limit_)) {
      cupsCancelJob2(http, queue_.c_str(), job_id_, 0);
      httpClose(http);
    }
    // Only now: a signal that ends the run half-way through the cancel must cancel it again.
    ForgetOpenJob();
  }

 private:
  std::string JobFailure(const char* step) const {
    std::string text = "job " + queue_ + "-" + std::to_string(job_id_) + ": " + step;
    if (const std::string said = SchedulerSaid(); !said.empty()) text += ": " + said;
    return text;
  }

  struct JobState {
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    std::string reasons;  // job-state-reasons, comma-separated
  };

  // Where the scheduler has the job now; nothing when it cannot tell.
  std::optional<JobState> AskForJob() {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                     "/jobs/%d", job_id_);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    static const char* const kWanted[] = {"job-state", "job-state-reasons"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kWanted)), nullptr, kWanted);
    ipp_t* response = cupsDoRequest(http_, request, "/");
    std::optional<JobState> job;
    if (ipp_attribute_t* found = ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) {
      job = JobState{static_cast<ipp_jstate_t>(ippGetInteger(found, 0)),
                     Strings(response, "job-state-reasons")};
    }
    ippDelete(response);
    return job;
  }

  // Follows the finished job until the scheduler's backend has taken it (printed it, or holds
  // it at the user's wish) or stopped it, within the limit: a backend that cancels or aborts
  // the job, or a printer that stops under it, means the label never came out. A job still
  // printing or queued behind others at the limit is left to the scheduler.
  std::optional<DeviceReport> FollowUntilTaken() {
    const auto deadline = std::chrono::steady_clock::now() + limit_;
    auto pause = kFirstLook;
    for (;;) {
      const std::optional<JobState> job = AskForJob();
      if (!job) return std::nullopt;
      const bool printer_stopped =
          (job->state == IPP_JSTATE_PENDING || job->state == IPP_JSTATE_HELD) &&
          ("," + job->reasons + ",").find(",printer-stopped,") != std::string::npos;
      const char* lost = job->state == IPP_JSTATE_CANCELED                     ? "was cancelled"
                         : job->state == IPP_JSTATE_ABORTED                    ? "was aborted"
                         : job->state == IPP_JSTATE_STOPPED || printer_stopped ? "was stopped"
                                                                               : nullptr;
      if (lost) {
        return DeviceReport{.error_number = kDeviceIoError,
                            .detail = "job " + queue_ + "-" + std::to_string(job_id_) + " " + lost +
                                      " (" + job->reasons + ")"};
      }
      if (job->state == IPP_JSTATE_COMPLETED || job->state == IPP_JSTATE_HELD) return std::nullopt;
      if (std::chrono::steady_clock::now() + pause > deadline) return std::nullopt;
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, kLongestLook);
    }
  }

  http_t* http_;
  std::string queue_;
  int job_id_;
  std::chrono::milliseconds limit_;
};

// The job options among a destination's options, owned. The destination also carries the
// queue's own description (its state, its device, its markers), which is no option of a job.
struct DestinationOptions {
  explicit DestinationOptions(const cups_dest_t& dest) {
    for (int i = 0; i < dest.num_options; ++i) {
      const std::string_view name = dest.options[i].name;
      if (name.starts_with("printer-") || name.starts_with("marker-") || name == "device-uri") {
        continue;
      }
      count = cupsAddOption(dest.options[i].name, dest.options[i].value, count, &options);
    }
  }
  ~DestinationOptions() { cupsFreeOptions(count, options); }
  DestinationOptions(const DestinationOptions&) = delete;
  DestinationOptions& operator=(const DestinationOptions&) = delete;

  int count = 0;
  cups_option_t* options = nullptr;
};

DeviceReport Unavailable(std::string detail) {
  return {.at_open = true, .error_number = kDeviceUnavailable, .detail = std::move(detail)};
}

struct Destination {
  std::string name;
  QueueState state;
  std::unique_ptr<DestinationOptions> options;
};

// The queue that `queue` names, its state and the options saved for it, asked on `http`:
// "QUEUE/INSTANCE" is the queue with the options saved for that instance; "QUEUE" alone, or
// nothing (the user's choice of destination, else the scheduler's default), with the options
// saved for it (lpoptions -p QUEUE -o ...). Nothing, with `failure` filled, when there is none.
std::optional<Destination> FindDestination(http_t* http, const std::string& queue,
                                           DeviceReport& failure) {
  std::string name = queue;
  std::string instance;
  if (const std::size_t slash = name.find('/'); slash != std::string::npos) {
    instance = name.substr(slash + 1);
    name.resize(slash);
    if (name.empty()) {
      failure = Unavailable("an instance needs its queue, e.g. cups:QUEUE/" + instance);
      return std::nullopt;
    }
  }
  // A named queue is asked for first: libcups's lookup of a name waits far beyond the limit
  // for a scheduler that has gone silent, its lookup of the default does not.
  std::optional<QueueState> asked;
  if (!name.empty()) {
    asked = AskForQueue(http, name);
    if (!asked->found) {
      failure = Unavailable(name + ": " + SchedulerSaid());
      return std::nullopt;
    }
  }
  cups_dest_t* chosen = cupsGetNamedDest(http, name.empty() ? nullptr : name.c_str(),
                                         instance.empty() ? nullptr : instance.c_str());
  if (!chosen) {
    failure =
        Unavailable((name.empty() ? "no default destination" : name) + ": " + SchedulerSaid());
    return std::nullopt;
  }
  Destination destination{chosen->name, {}, std::make_unique<DestinationOptions>(*chosen)};
  cupsFreeDests(1, chosen);
  destination.state = asked ? *asked : AskForQueue(http, destination.name);
  if (!destination.state.found) {
    failure = Unavailable(destination.name + ": " + SchedulerSaid());
    return std::nullopt;
  }
  return destination;
}

}  // namespace

void CancelOpenJob() {
  const int job_id = open_job.job_id.load(std::memory_order_acquire);
  if (job_id <= 0) return;
  if (http_t* http = ConnectToScheduler(kCancelAtEndLimit)) {
    cupsCancelJob2(http, open_job.queue, job_id, 0);
    httpClose(http);
  }
}

std::unique_ptr<PrinterDevice> OpenJob(const std::string& queue, std::chrono::milliseconds limit,
                                       DeviceReport& report) {
  http_t* http = ConnectToScheduler(limit);
  if (!http) {
    // libcups keeps no reason worth showing ("Host is down" for a missing socket too).
    report = Unavailable(std::string("cannot reach the scheduler at ") + cupsServer() +
                         " (is it running? CUPS_SERVER and client.conf choose it)");
    return nullptr;
  }
  const auto fail = [&](DeviceReport failure) {
    // A scheduler that took the connection and then said nothing is a printer that does not
    // answer.
    if (NotAnswering(http)) {
      failure.error_number = kDeviceTimeout;
      failure.detail = std::string("the scheduler at ") + cupsServer() + " did not answer for " +
                       std::to_string(std::chrono::ceil<std::chrono::seconds>(limit).count()) +
                       " seconds";
    }
    report = std::move(failure);
    httpClose(http);
    return nullptr;
  };
  DeviceReport failure;
  const std::optional<Destination> destination = FindDestination(http, queue, failure);
  if (!destination) return fail(std::move(failure));
  const std::string& name = destination->name;
  const QueueState& state = destination->state;
  const DestinationOptions& options = *destination->options;
  if (const int condition =
          QueueErrorNumber(state.state, state.accepting, state.reasons, state.queued_jobs)) {
    return fail(
        {.at_open = true, .error_number = condition, .detail = QueueCondition(name, state)});
  }
  const int job_id = cupsCreateJob(http, name.c_str(), kJobTitle, options.count, options.options);
  if (job_id <= 0) return fail(Unavailable(name + ": " + SchedulerSaid()));
  // From here on an end of the run must cancel it.
  NoteOpenJob(name, job_id);
  if (cupsStartDocument(http, name.c_str(), job_id, kJobTitle, CUPS_FORMAT_RAW, 1) !=
      HTTP_STATUS_CONTINUE) {
    report = Unavailable(name + ": " + SchedulerSaid());
    CupsJob(http, name, job_id, limit).Abandon();
    return nullptr;
  }
  return std::make_unique<CupsJob>(http, name, job_id, limit);
}

}  // namespace quorvent::cups

// The module's one entry point: the only symbol it exports.
extern "C" __attribute__((visibility("default"))) const quorvent::cups::ModuleTable*
quorvent_cups_module() {
  static const quorvent::cups::ModuleTable table{
      .version = QUORVENT_VERSION,
      .report_size = sizeof(quorvent::DeviceReport),
      .open_job = &quorvent::cups::OpenJob,
      .cancel_open_job = &quorvent::cups::CancelOpenJob,
  };
  return &table;
}
