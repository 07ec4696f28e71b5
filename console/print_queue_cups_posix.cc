// The print queue of the CUPS scheduler. libcups is opened only when the
// first job needs it: a run that prints nothing never loads it, and a
// machine without it simply has no print queue.
#include <cups/cups.h>
#include <dlfcn.h>
#include <sys/socket.h>

#include <string>

#include "console/print_queue.h"

namespace torvanel {

namespace {

constexpr const char* kLibrary = "libcups.so.2";
constexpr const char* kJobTitle = "TORVANEL";
// How long reaching the scheduler may take before it counts as unreachable.
constexpr int kConnectTimeoutMs = 30000;

// The entry points the queue uses, typed as the library declares them.
struct CupsLibrary {
  decltype(&::cupsServer) server = nullptr;
  decltype(&::ippPort) port = nullptr;
  decltype(&::cupsEncryption) encryption = nullptr;
  decltype(&::httpConnect2) connect = nullptr;
  decltype(&::httpClose) closeConnection = nullptr;
  decltype(&::httpFlushWrite) flushWrite = nullptr;
  decltype(&::cupsGetNamedDest) getNamedDest = nullptr;
  decltype(&::cupsFreeDests) freeDests = nullptr;
  decltype(&::cupsCreateJob) createJob = nullptr;
  decltype(&::cupsStartDocument) startDocument = nullptr;
  decltype(&::cupsWriteRequestData) writeRequestData = nullptr;
  decltype(&::cupsGetResponse) getResponse = nullptr;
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
         lookUp(library, "httpConnect2", cups.connect) &&
         lookUp(library, "httpClose", cups.closeConnection) &&
         lookUp(library, "httpFlushWrite", cups.flushWrite) &&
         lookUp(library, "cupsGetNamedDest", cups.getNamedDest) &&
         lookUp(library, "cupsFreeDests", cups.freeDests) &&
         lookUp(library, "cupsCreateJob", cups.createJob) &&
         lookUp(library, "cupsStartDocument", cups.startDocument) &&
         lookUp(library, "cupsWriteRequestData", cups.writeRequestData) &&
         lookUp(library, "cupsGetResponse", cups.getResponse) &&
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

class CupsPrintQueue : public PrintQueue {
 public:
  // The default destination by the library's own rules: LPDEST and PRINTER,
  // the lpoptions files, then the scheduler's default.
  QueueStatus findDestination() override {
    cups_ = cupsLibrary();
    if (cups_ == nullptr) return ipp::kServiceUnavailable;
    http_ = cups_->connect(cups_->server(), cups_->port(), nullptr, AF_UNSPEC, cups_->encryption(),
                           1, kConnectTimeoutMs, nullptr);
    if (http_ == nullptr) return ipp::kServiceUnavailable;
    cups_dest_t* destination = cups_->getNamedDest(http_, nullptr, nullptr);
    if (destination == nullptr) return failureOr(ipp::kNotFound);
    destination_ = destination->name;
    cups_->freeDests(1, destination);
    return ipp::kOk;
  }

  QueueStatus createJob() override {
    char copiesName[] = "copies";
    char oneCopy[] = "1";
    cups_option_t copies{copiesName, oneCopy};
    const int jobId = cups_->createJob(http_, destination_.c_str(), kJobTitle, 1, &copies);
    if (jobId == 0) return failureOr(ipp::kNotPossible);
    const http_status_t started =
        cups_->startDocument(http_, destination_.c_str(), jobId, kJobTitle, CUPS_FORMAT_TEXT, 1);
    if (started != HTTP_STATUS_CONTINUE) {
      const QueueStatus status = statusOf(started);
      cups_->cancelJob(http_, destination_.c_str(), jobId, 1);
      return status;
    }
    documentOpen_ = true;
    return ipp::kOk;
  }

  // Each byte leaves at once, so the job holds what was printed up to the
  // moment it fails.
  QueueStatus send(std::uint8_t byte) override {
    const char data = static_cast<char>(byte);
    const http_status_t written = cups_->writeRequestData(http_, &data, 1);
    if (written != HTTP_STATUS_CONTINUE) return statusOf(written);
    if (cups_->flushWrite(http_) < 0) return ipp::kServiceUnavailable;
    return ipp::kOk;
  }

  QueueStatus finishJob() override {
    const QueueStatus status = documentOpen_ ? finishDocument() : ipp::kOk;
    if (http_ != nullptr) cups_->closeConnection(http_);
    http_ = nullptr;
    documentOpen_ = false;
    destination_.clear();
    return status;
  }

 private:
  // The document's end, and the scheduler's answer to the whole job. (The
  // library's own cupsFinishDocument reports success when the connection has
  // broken before the end could be sent: a job lost with the scheduler
  // would look printed.)
  QueueStatus finishDocument() {
    const std::string resource = "/printers/" + destination_;
    ipp_t* answer = cups_->getResponse(http_, resource.c_str());
    if (answer == nullptr) return failureOr(ipp::kServiceUnavailable);
    cups_->deleteMessage(answer);
    return cups_->lastError();
  }

  // The library's own status for the call that just failed; `fallback` when
  // it left none.
  QueueStatus failureOr(QueueStatus fallback) const {
    const QueueStatus status = cups_->lastError();
    return status >= ipp::kFirstFailure ? status : fallback;
  }

  // A connection that failed has no IPP answer: the scheduler is gone.
  QueueStatus statusOf(http_status_t http) const {
    if (http == HTTP_STATUS_ERROR) return ipp::kServiceUnavailable;
    return failureOr(ipp::kInternalError);
  }

  const CupsLibrary* cups_ = nullptr;
  http_t* http_ = nullptr;
  std::string destination_;
  bool documentOpen_ = false;
};

}  // namespace

PrintQueue& cupsPrintQueue() {
  static CupsPrintQueue queue;
  return queue;
}

}  // namespace torvanel
