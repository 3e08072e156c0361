// A CUPS queue as the printer: one raw job per print job, through libcups.
//
// At the first byte the queue is looked up and its state checked, so that a queue that is
// missing, refuses jobs, is stopped or whose printer reports a condition fails then, before
// anything is queued. The job is created and its one document started at once; the bytes go
// out as a chunked request as they are produced, and the job's end finishes the document.
//
// A job that must not print is cancelled: the connection that carries the unfinished document
// is dropped (the scheduler discards a document whose request never ended) and the job is
// cancelled on a fresh connection. An ending signal cannot do that much from its handler; the
// process simply ends, the document stays unfinished and the scheduler never prints it.

#include "services/platform/linux_printer_cups.h"

#include <cups/cups.h>
#include <sys/socket.h>

#include <cerrno>
#include <iterator>
#include <string>
#include <string_view>

#include "services/error_numbers.h"

namespace quorvent::linux_printer {
namespace {

constexpr const char* kJobTitle = "QUORVENT";
// How long a connection attempt to the scheduler may take.
constexpr int kConnectLimitMs = 30'000;
constexpr int kQueueStopped = 5;  // printer-state

// libcups asks this when the scheduler has answered nothing for the limit: give up.
int GiveUp(http_t*, void*) { return 0; }

// A connection to the scheduler on which every request gives up after `limit` without an
// answer (a scheduler that stops answering is a printer that does not answer).
http_t* ConnectToScheduler(std::chrono::milliseconds limit) {
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              kConnectLimitMs, nullptr);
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
                                        "printer-state-message", "printer-is-accepting-jobs"};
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
    queue.reasons = Strings(response, "printer-state-reasons");
    queue.message = Strings(response, "printer-state-message");
  }
  ippDelete(response);
  return queue;
}

// The queue's condition for the report: "queue S: stopped, reasons paused".
std::string QueueCondition(const std::string& name, const QueueState& queue) {
  std::string text = "queue " + name + ": " +
                     (queue.state == 3               ? "idle"
                      : queue.state == 4             ? "processing"
                      : queue.state == kQueueStopped ? "stopped"
                                                     : "state " + std::to_string(queue.state));
  if (!queue.accepting) text += ", not accepting jobs";
  text += ", reasons " + queue.reasons;
  if (!queue.message.empty()) text += " (" + queue.message + ")";
  return text;
}

class CupsJob : public PrinterDevice {
 public:
  CupsJob(http_t* http, std::string queue, int job_id, std::chrono::milliseconds limit)
      : http_(http), queue_(std::move(queue)), job_id_(job_id), limit_(limit) {}
  ~CupsJob() override { Abandon(); }

  WriteResult Write(std::span<const std::byte> bytes) override {
    if (!http_) return {0, false, {.error_number = kDeviceUnavailable}};
    if (cupsWriteRequestData(http_, reinterpret_cast<const char*>(bytes.data()), bytes.size()) ==
        HTTP_STATUS_CONTINUE) {
      return {bytes.size(), true, {}};
    }
    // How much the scheduler took is not known: count none, and never let the job print.
    const bool timed_out = httpError(http_) == ETIMEDOUT;
    DeviceReport report{.error_number = timed_out ? kDeviceTimeout : kDeviceIoError,
                        .detail = JobFailure("sending")};
    Abandon();
    return {0, false, report};
  }

  void Close() override { CloseAndReport(); }

  std::optional<DeviceReport> CloseAndReport() override {
    if (!http_) return std::nullopt;
    const ipp_status_t status = cupsFinishDocument(http_, queue_.c_str());
    if (status > IPP_STATUS_OK_CONFLICTING) {
      DeviceReport report{.error_number = kDeviceIoError, .detail = JobFailure("finishing")};
      Abandon();
      return report;
    }
    const ipp_jstate_t state = JobState();
    httpClose(http_);
    http_ = nullptr;
    if (state == IPP_JSTATE_CANCELED || state == IPP_JSTATE_ABORTED) {
      return DeviceReport{
          .error_number = kDeviceIoError,
          .detail = "job " + queue_ + "-" + std::to_string(job_id_) +
                    (state == IPP_JSTATE_CANCELED ? " was cancelled" : " was aborted")};
    }
    return std::nullopt;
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
  }

 private:
  std::string JobFailure(const char* step) const {
    std::string text = "job " + queue_ + "-" + std::to_string(job_id_) + ": " + step;
    if (const std::string said = SchedulerSaid(); !said.empty()) text += ": " + said;
    return text;
  }

  // Where the scheduler has the job now; pending when it cannot tell.
  ipp_jstate_t JobState() {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                     "/jobs/%d", job_id_);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "job-state");
    ipp_t* response = cupsDoRequest(http_, request, "/");
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    if (ipp_attribute_t* found = ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) {
      state = static_cast<ipp_jstate_t>(ippGetInteger(found, 0));
    }
    ippDelete(response);
    return state;
  }

  http_t* http_;
  std::string queue_;
  int job_id_;
  std::chrono::milliseconds limit_;
};

DeviceReport Unavailable(std::string detail) {
  return {.at_open = true, .error_number = kDeviceUnavailable, .detail = std::move(detail)};
}

}  // namespace

std::unique_ptr<PrinterDevice> OpenCupsJob(const std::string& queue,
                                           std::chrono::milliseconds limit, DeviceReport& report) {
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
    if (httpError(http) == ETIMEDOUT) {
      failure.error_number = kDeviceTimeout;
      failure.detail = std::string("the scheduler at ") + cupsServer() + " did not answer for " +
                       std::to_string(std::chrono::ceil<std::chrono::seconds>(limit).count()) +
                       " seconds";
    }
    report = std::move(failure);
    httpClose(http);
    return nullptr;
  };
  std::string name = queue;
  if (name.empty()) {
    // The user's choice (LPDEST, PRINTER, an lpoptions default as `lpoptions -d` sets it),
    // else the scheduler's default, asked on our connection and so within its limit. An
    // instance's options ("epson/labels") are for documents that are rendered, never for a raw
    // job: only the queue is taken.
    cups_dest_t* chosen = cupsGetNamedDest(http, nullptr, nullptr);
    if (!chosen) return fail(Unavailable("no default destination: " + SchedulerSaid()));
    name = chosen->name;
    cupsFreeDests(1, chosen);
  }
  const QueueState state = AskForQueue(http, name);
  if (!state.found) return fail(Unavailable(name + ": " + SchedulerSaid()));
  if (const int condition = CupsQueueErrorNumber(state.state, state.accepting, state.reasons)) {
    return fail(
        {.at_open = true, .error_number = condition, .detail = QueueCondition(name, state)});
  }
  const int job_id = cupsCreateJob(http, name.c_str(), kJobTitle, 0, nullptr);
  if (job_id <= 0) return fail(Unavailable(name + ": " + SchedulerSaid()));
  if (cupsStartDocument(http, name.c_str(), job_id, kJobTitle, CUPS_FORMAT_RAW, 1) !=
      HTTP_STATUS_CONTINUE) {
    report = Unavailable(name + ": " + SchedulerSaid());
    CupsJob(http, name, job_id, limit).Abandon();
    return nullptr;
  }
  return std::make_unique<CupsJob>(http, name, job_id, limit);
}

}  // namespace quorvent::linux_printer
