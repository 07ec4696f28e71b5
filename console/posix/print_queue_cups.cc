// The print queue of the CUPS scheduler. libcups is opened only when the
// first job needs it: a run that prints nothing never loads it, and a
// machine without it simply has no print queue.
#include <cups/cups.h>
#include <dlfcn.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "console/posix/print_queue_cups.h"

namespace torvanel {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kLibrary = "libcups.so.2";
constexpr const char* kJobTitle = "TORVANEL";
// The library looks at the clock this often while it waits on the
// scheduler, so that a wait ends close to its deadline.
constexpr auto kWaitSlice = std::chrono::milliseconds(100);
// A job given up after the scheduler stopped answering is cancelled without
// waiting for an answer, on a connection made within this: the scheduler
// has already kept the program waiting a whole time-out, and the job is
// held, so it cannot print either way.
constexpr auto kGiveUpWait = std::chrono::milliseconds(300);

// The entry points the queue uses, typed as the library declares them.
struct CupsLibrary {
  decltype(&::cupsServer) server = nullptr;
  decltype(&::ippPort) port = nullptr;
  decltype(&::cupsEncryption) encryption = nullptr;
  decltype(&::cupsUser) user = nullptr;
  decltype(&::cupsSetPasswordCB2) setPasswordCallback = nullptr;
  decltype(&::httpConnect2) connect = nullptr;
  decltype(&::httpClose) closeConnection = nullptr;
  decltype(&::httpSetTimeout) setTimeout = nullptr;
  decltype(&::httpFlushWrite) flushWrite = nullptr;
  decltype(&::httpClearFields) clearFields = nullptr;
  decltype(&::httpSetField) setField = nullptr;
  decltype(&::httpSetLength) setLength = nullptr;
  decltype(&::httpPost) post = nullptr;
  decltype(&::cupsGetNamedDest) getNamedDest = nullptr;
  decltype(&::cupsFreeDests) freeDests = nullptr;
  decltype(&::cupsCreateJob) createJob = nullptr;
  decltype(&::cupsStartDocument) startDocument = nullptr;
  decltype(&::cupsWriteRequestData) writeRequestData = nullptr;
  decltype(&::cupsGetResponse) getResponse = nullptr;
  decltype(&::cupsDoRequest) doRequest = nullptr;
  decltype(&::ippNewRequest) newRequest = nullptr;
  decltype(&::ippAddString) addString = nullptr;
  decltype(&::ippLength) messageLength = nullptr;
  decltype(&::ippWrite) writeMessage = nullptr;
  decltype(&::ippFindAttribute) findAttribute = nullptr;
  decltype(&::ippGetInteger) getInteger = nullptr;
  decltype(&::ippDelete) deleteMessage = nullptr;
  decltype(&::cupsCancelJob2) cancelJob = nullptr;
  decltype(&::cupsLastError) lastError = nullptr;
};

template <typename Function>
bool lookUp(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

bool lookUpAll(void* library, CupsLibrary& cups) {
  return lookUp(library, "cupsServer", cups.server) && lookUp(library, "ippPort", cups.port) &&
         lookUp(library, "cupsEncryption", cups.encryption) &&
         lookUp(library, "cupsUser", cups.user) &&
         lookUp(library, "cupsSetPasswordCB2", cups.setPasswordCallback) &&
         lookUp(library, "httpConnect2", cups.connect) &&
         lookUp(library, "httpClose", cups.closeConnection) &&
         lookUp(library, "httpSetTimeout", cups.setTimeout) &&
         lookUp(library, "httpFlushWrite", cups.flushWrite) &&
         lookUp(library, "httpClearFields", cups.clearFields) &&
         lookUp(library, "httpSetField", cups.setField) &&
         lookUp(library, "httpSetLength", cups.setLength) &&
         lookUp(library, "httpPost", cups.post) &&
         lookUp(library, "cupsGetNamedDest", cups.getNamedDest) &&
         lookUp(library, "cupsFreeDests", cups.freeDests) &&
         lookUp(library, "cupsCreateJob", cups.createJob) &&
         lookUp(library, "cupsStartDocument", cups.startDocument) &&
         lookUp(library, "cupsWriteRequestData", cups.writeRequestData) &&
         lookUp(library, "cupsGetResponse", cups.getResponse) &&
         lookUp(library, "cupsDoRequest", cups.doRequest) &&
         lookUp(library, "ippNewRequest", cups.newRequest) &&
         lookUp(library, "ippAddString", cups.addString) &&
         lookUp(library, "ippLength", cups.messageLength) &&
         lookUp(library, "ippWrite", cups.writeMessage) &&
         lookUp(library, "ippFindAttribute", cups.findAttribute) &&
         lookUp(library, "ippGetInteger", cups.getInteger) &&
         lookUp(library, "ippDelete", cups.deleteMessage) &&
         lookUp(library, "cupsCancelJob2", cups.cancelJob) &&
         lookUp(library, "cupsLastError", cups.lastError);
}

// The library, loaded once; nullptr when it is not installed.
const CupsLibrary* cupsLibrary() {
  static const CupsLibrary* const loaded = []() -> const CupsLibrary* {
    void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static CupsLibrary cups;
    if (lookUpAll(library, cups)) return &cups;
    ::dlclose(library);
    return nullptr;
  }();
  return loaded;
}

// The library's own answer to a server that wants a password is a prompt on
// the terminal, read from /dev/tty: it would land in the middle of the
// screen, eat the typed keys, and hold a redirected run for ever. The program
// has nobody to ask, so it declines, and the request fails as refused.
const char* declinePassword(const char*, http_t*, const char*, const char*, void*) {
  return nullptr;
}

int waitSliceMs(std::chrono::milliseconds timeout) {
  return static_cast<int>(std::min(timeout, std::chrono::milliseconds(kWaitSlice)).count());
}

class CupsPrintQueue : public PrintQueue {
 public:
  explicit CupsPrintQueue(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  // The default destination by the library's own rules: LPDEST and PRINTER,
  // the lpoptions files, then the scheduler's default.
  QueueStatus findDestination() override {
    cups_ = cupsLibrary();
    if (cups_ == nullptr) return ipp::kServiceUnavailable;
    cups_->setPasswordCallback(declinePassword, nullptr);
    timedOut_ = false;
    beginStep(timeout_);
    http_ = connect();
    if (http_ == nullptr) return stepDeadlinePassed() ? ipp::kNoAnswer : ipp::kServiceUnavailable;
    cups_dest_t* destination = cups_->getNamedDest(http_, nullptr, nullptr);
    if (destination == nullptr) return timedOut_ ? ipp::kNoAnswer : failureOr(ipp::kNotFound);
    destination_ = destination->name;
    cups_->freeDests(1, destination);
    return ipp::kOk;
  }

  // The job is held from the start: a document the scheduler completes only
  // after the program has given the job up must not print.
  QueueStatus createJob() override {
    char copiesName[] = "copies";
    char oneCopy[] = "1";
    char holdName[] = "job-hold-until";
    char indefinitely[] = "indefinite";
    cups_option_t options[] = {{copiesName, oneCopy}, {holdName, indefinitely}};
    beginStep(timeout_);
    const int jobId = cups_->createJob(http_, destination_.c_str(), kJobTitle, 2, options);
    if (jobId == 0) return timedOut_ ? ipp::kNoAnswer : failureOr(ipp::kNotPossible);
    jobId_ = jobId;
    const http_status_t started =
        cups_->startDocument(http_, destination_.c_str(), jobId, kJobTitle, CUPS_FORMAT_TEXT, 1);
    if (started != HTTP_STATUS_CONTINUE) {
      const QueueStatus status = timedOut_ ? ipp::kNoAnswer : statusOf(started);
      giveUpJob();
      return status;
    }
    documentOpen_ = true;
    return ipp::kOk;
  }

  // Each byte leaves at once, so the job holds what was printed up to the
  // moment it fails.
  QueueStatus send(std::uint8_t byte) override {
    const char data = static_cast<char>(byte);
    beginStep(timeout_);
    const http_status_t written = cups_->writeRequestData(http_, &data, 1);
    if (written != HTTP_STATUS_CONTINUE) return timedOut_ ? ipp::kNoAnswer : statusOf(written);
    if (cups_->flushWrite(http_) < 0) return timedOut_ ? ipp::kNoAnswer : ipp::kServiceUnavailable;
    return ipp::kOk;
  }

  QueueStatus finishJob() override {
    const QueueStatus status = documentOpen_ ? finishDocument() : ipp::kOk;
    closeDocumentConnection();
    documentOpen_ = false;
    jobId_ = 0;
    destination_.clear();
    return status;
  }

 private:
  // The document's end, the scheduler's answer to it, the job's state, and
  // only then the job's release: a job that fails on the way is given up.
  // (The library's own cupsFinishDocument reports success when the
  // connection has broken before the end could be sent: a job lost with the
  // scheduler would look printed.)
  QueueStatus finishDocument() {
    if (timedOut_) return giveUp(ipp::kNoAnswer);
    beginStep(timeout_);
    const std::string resource = "/printers/" + destination_;
    ipp_t* answer = cups_->getResponse(http_, resource.c_str());
    if (answer == nullptr) return giveUp(failureOr(ipp::kServiceUnavailable));
    cups_->deleteMessage(answer);
    const QueueStatus finished = cups_->lastError();
    if (finished >= ipp::kFirstFailure) return giveUp(finished);
    int state = 0;
    if (const QueueStatus asked = askJobState(state); asked >= ipp::kFirstFailure) {
      return giveUp(asked);
    }
    // Cancelled or aborted while it was open (by `cancel`, by an
    // administrator, by the scheduler itself): the document went nowhere.
    if (state == IPP_JSTATE_CANCELED || state == IPP_JSTATE_ABORTED) return ipp::kJobEnded;
    if (state == IPP_JSTATE_HELD) {
      if (const QueueStatus released = jobRequest(IPP_OP_RELEASE_JOB, nullptr);
          released >= ipp::kFirstFailure) {
        return giveUp(released);
      }
    }
    return finished;
  }

  QueueStatus askJobState(int& state) {
    ipp_t* answer = nullptr;
    const QueueStatus status = jobRequest(IPP_OP_GET_JOB_ATTRIBUTES, &answer);
    if (answer != nullptr) {
      if (ipp_attribute_t* found = cups_->findAttribute(answer, "job-state", IPP_TAG_ENUM)) {
        state = cups_->getInteger(found, 0);
      }
      cups_->deleteMessage(answer);
    }
    return status;
  }

  // One request about the job on the document's connection; its answer is
  // kept in `answer` when one is wanted.
  QueueStatus jobRequest(ipp_op_t operation, ipp_t** answer) {
    beginStep(timeout_);
    ipp_t* response = cups_->doRequest(http_, newJobRequest(operation, jobId_), "/jobs/");
    if (response == nullptr) return failureOr(ipp::kServiceUnavailable);
    const QueueStatus status = cups_->lastError();
    if (answer != nullptr) {
      *answer = response;
    } else {
      cups_->deleteMessage(response);
    }
    return status;
  }

  ipp_t* newJobRequest(ipp_op_t operation, int jobId) const {
    ipp_t* request = cups_->newRequest(operation);
    const std::string uri = "ipp://localhost/jobs/" + std::to_string(jobId);
    cups_->addString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    cups_->addString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     cups_->user());
    return request;
  }

  // The job will not print: it is cancelled, on a connection of its own (the
  // document's may stand in the middle of a request). `status` is what the
  // step reports; a time-out on the way is reported as such.
  QueueStatus giveUp(QueueStatus status) {
    const QueueStatus reported = timedOut_ ? ipp::kNoAnswer : status;
    giveUpJob();
    return reported;
  }

  void giveUpJob() {
    const int jobId = jobId_;
    jobId_ = 0;
    closeDocumentConnection();
    if (jobId == 0) return;
    beginStep(timedOut_ ? std::min(timeout_, std::chrono::milliseconds(kGiveUpWait)) : timeout_);
    http_t* connection = connect();
    if (connection == nullptr) return;
    if (timedOut_) {
      postCancel(connection, jobId);
    } else {
      cups_->cancelJob(connection, destination_.c_str(), jobId, 0);
    }
    cups_->closeConnection(connection);
  }

  // The cancel request for a scheduler that does not answer: written whole
  // and left for it to carry out when it goes on. The library's own requests
  // first ask the scheduler whether it will take the request's body and wait
  // a second for its yes; a scheduler that finds the asker gone by then
  // drops the request, so this one does not ask.
  void postCancel(http_t* connection, int jobId) {
    ipp_t* request = newJobRequest(IPP_OP_CANCEL_JOB, jobId);
    cups_->clearFields(connection);
    cups_->setField(connection, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    cups_->setLength(connection, cups_->messageLength(request));
    if (cups_->post(connection, "/jobs/") == 0) {
      ipp_state_t state = IPP_STATE_IDLE;
      while (state != IPP_STATE_DATA && state != IPP_STATE_ERROR) {
        state = cups_->writeMessage(connection, request);
      }
      cups_->flushWrite(connection);
    }
    cups_->deleteMessage(request);
  }

  // A connection whose every wait ends at the step's deadline.
  http_t* connect() {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
    http_t* connection =
        cups_->connect(cups_->server(), cups_->port(), nullptr, AF_UNSPEC, cups_->encryption(), 1,
                       static_cast<int>(std::max<long long>(left.count(), 1)), nullptr);
    if (connection == nullptr) return nullptr;
    cups_->setTimeout(connection, waitSliceMs(timeout_) / 1000.0, keepWaiting, this);
    return connection;
  }

  void closeDocumentConnection() {
    if (http_ != nullptr) cups_->closeConnection(http_);
    http_ = nullptr;
  }

  void beginStep(std::chrono::milliseconds limit) { deadline_ = Clock::now() + limit; }
  bool stepDeadlinePassed() const { return Clock::now() >= deadline_; }

  // Asked by the library each time a wait slice passes with nothing from the
  // scheduler: go on waiting until the step's deadline, then give up. Once
  // the scheduler has let a deadline pass, the job is given up whatever the
  // library makes of the broken exchange.
  static int keepWaiting(http_t*, void* data) {
    auto* queue = static_cast<CupsPrintQueue*>(data);
    if (!queue->stepDeadlinePassed()) return 1;
    queue->timedOut_ = true;
    return 0;
  }

  // The library's own status for the call that just failed; `fallback` when
  // it left none.
  QueueStatus failureOr(QueueStatus fallback) const {
    if (timedOut_) return ipp::kNoAnswer;
    const QueueStatus status = cups_->lastError();
    return status >= ipp::kFirstFailure ? status : fallback;
  }

  // A connection that failed has no IPP answer: the scheduler is gone.
  QueueStatus statusOf(http_status_t http) const {
    if (http == HTTP_STATUS_ERROR) return ipp::kServiceUnavailable;
    return failureOr(ipp::kInternalError);
  }

  std::chrono::milliseconds timeout_;
  const CupsLibrary* cups_ = nullptr;
  http_t* http_ = nullptr;
  std::string destination_;
  int jobId_ = 0;
  bool documentOpen_ = false;
  Clock::time_point deadline_{};
  bool timedOut_ = false;
};

}  // namespace

PrintQueue& cupsPrintQueue() {
  static CupsPrintQueue queue(kSchedulerTimeout);
  return queue;
}

std::unique_ptr<PrintQueue> makeCupsPrintQueue(std::chrono::milliseconds timeout) {
  return std::make_unique<CupsPrintQueue>(timeout);
}

}  // namespace torvanel
