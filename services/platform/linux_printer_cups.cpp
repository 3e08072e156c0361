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
#include <cstdlib>
#include <string>

#include "services/error_numbers.h"

namespace quorvent::linux_printer {
namespace {

constexpr const char* kJobTitle = "QUORVENT";
// How long a connection attempt to the scheduler may take.
constexpr int kConnectLimitMs = 30'000;

http_t* ConnectToScheduler() {
  return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                      kConnectLimitMs, nullptr);
}

std::string SchedulerSaid() {
  const char* text = cupsLastErrorString();
  return text ? text : "";
}

// libcups asks this when the scheduler has taken nothing for the no-progress limit: give up.
int GiveUp(http_t*, void*) { return 0; }

std::string Option(const cups_dest_t& dest, const char* name) {
  const char* value = cupsGetOption(name, dest.num_options, dest.options);
  return value ? value : "";
}

// The scheduler's own view of the queue, for the report: "queue S: stopped, reasons paused".
std::string QueueCondition(const cups_dest_t& dest) {
  const std::string state = Option(dest, "printer-state");
  std::string text = std::string("queue ") + dest.name + ": " +
                     (state == "3"   ? "idle"
                      : state == "4" ? "processing"
                      : state == "5" ? "stopped"
                                     : "state " + state);
  if (Option(dest, "printer-is-accepting-jobs") == "false") text += ", not accepting jobs";
  text += ", reasons " + Option(dest, "printer-state-reasons");
  if (const std::string message = Option(dest, "printer-state-message"); !message.empty()) {
    text += " (" + message + ")";
  }
  return text;
}

class CupsJob : public PrinterDevice {
 public:
  CupsJob(http_t* http, std::string queue, int job_id)
      : http_(http), queue_(std::move(queue)), job_id_(job_id) {}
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
    if (http_t* http = ConnectToScheduler()) {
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
};

DeviceReport Unavailable(std::string detail) {
  return {.at_open = true, .error_number = kDeviceUnavailable, .detail = std::move(detail)};
}

}  // namespace

std::unique_ptr<PrinterDevice> OpenCupsJob(const std::string& queue,
                                           std::chrono::milliseconds limit, DeviceReport& report) {
  http_t* http = ConnectToScheduler();
  if (!http) {
    // libcups keeps no reason worth showing ("Host is down" for a missing socket too).
    report = Unavailable(std::string("cannot reach the scheduler at ") + cupsServer() +
                         " (is it running? CUPS_SERVER and client.conf choose it)");
    return nullptr;
  }
  cups_dest_t* dest = cupsGetNamedDest(http, queue.empty() ? nullptr : queue.c_str(), nullptr);
  if (!dest) {
    std::string said = SchedulerSaid();
    if (said.empty()) said = queue.empty() ? "no default destination" : "no such queue";
    report =
        Unavailable((queue.empty() ? std::string("default destination") : queue) + ": " + said);
    httpClose(http);
    return nullptr;
  }
  const std::string name = dest->name;
  const int condition = CupsQueueErrorNumber(std::atoi(Option(*dest, "printer-state").c_str()),
                                             Option(*dest, "printer-is-accepting-jobs") != "false",
                                             Option(*dest, "printer-state-reasons"));
  const std::string condition_text = QueueCondition(*dest);
  cupsFreeDests(1, dest);
  if (condition != 0) {
    report = {.at_open = true, .error_number = condition, .detail = condition_text};
    httpClose(http);
    return nullptr;
  }
  httpSetTimeout(http, std::chrono::duration<double>(limit).count(), GiveUp, nullptr);
  const int job_id = cupsCreateJob(http, name.c_str(), kJobTitle, 0, nullptr);
  if (job_id <= 0) {
    report = Unavailable(name + ": " + SchedulerSaid());
    httpClose(http);
    return nullptr;
  }
  if (cupsStartDocument(http, name.c_str(), job_id, kJobTitle, CUPS_FORMAT_RAW, 1) !=
      HTTP_STATUS_CONTINUE) {
    report = Unavailable(name + ": " + SchedulerSaid());
    CupsJob(http, name, job_id).Abandon();
    return nullptr;
  }
  return std::make_unique<CupsJob>(http, name, job_id);
}

}  // namespace quorvent::linux_printer
