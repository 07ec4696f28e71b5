// The printer on Windows: each condition a port or the spooler reports
// becomes the run error of the same condition on Linux. The spooler's
// failures are shown by a fake spooler, since wine's own can be made to
// show only a few of them.
#include "console/windows/printer_windows.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "console/printer_channel.h"
#include "tests/printed_answers_cases.h"
#include "tests/test_support.h"

namespace torvanel {
namespace {

using testing::endingOf;

// Keeps "the run did not end" apart from every code: an empty ending gives nullopt, which equals
// no expected code, so a case whose error went unnoticed fails its comparison instead of reading
// an empty optional.
std::optional<RunErrorCode> codeOf(const std::optional<ProgramEnding>& ending) {
  if (!ending) return std::nullopt;
  return ending->code;
}

// ---- The port ----

struct PortCase {
  // Also the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  std::string name;
  DWORD error;
  RunErrorCode code;
};

// GoogleTest prints the parameter of a failed case through this; without it the message would show
// the struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const PortCase& portCase) { return out << portCase.name; }

class PortErrors : public ::testing::TestWithParam<PortCase> {};

// Follows one Win32 error through both translations. ERROR_OUT_OF_PAPER, for instance, becomes
// ENOSPC in errnoForPortError, the device answers -ENOSPC, and the channel must end the run with
// OutOfPaper.
TEST_P(PortErrors, BecomeTheRunErrorOfTheirCondition) {
  FakePrinterDevice device;
  // The errno is negated because that is how WindowsPrinterDevice::writeByte reports a failure.
  device.writeFault = FakePrinterDevice::WriteFault{1, -errnoForPortError(GetParam().error)};
  PrinterChannel channel(device, std::string(kFirstPrinterPort));
  const auto ending = endingOf([&] { channel.printText("TPR", ItemSeparator::EndLine); });
  EXPECT_EQ(codeOf(ending), GetParam().code);
  EXPECT_EQ(device.allBytes(), "T");  // the byte before the failing one was sent
}

// Several rows share a run error but reach it through different errnos: NotReady is ETIMEDOUT and
// Busy is EBUSY, AccessDenied is EACCES and WriteProtected is EROFS. ERROR_INVALID_FUNCTION has no
// entry in kPortConditions, so the last row covers the EINVAL fallback.
const PortCase kPortCases[] = {
    {"SemaphoreTimeout", ERROR_SEM_TIMEOUT, RunErrorCode::DeviceTimeout},
    {"NotReady", ERROR_NOT_READY, RunErrorCode::DeviceTimeout},
    {"Busy", ERROR_BUSY, RunErrorCode::DeviceTimeout},
    {"OutOfPaper", ERROR_OUT_OF_PAPER, RunErrorCode::OutOfPaper},
    {"WriteFault", ERROR_WRITE_FAULT, RunErrorCode::DeviceFault},
    {"GeneralFailure", ERROR_GEN_FAILURE, RunErrorCode::DeviceFault},
    {"DeviceNotConnected", ERROR_DEVICE_NOT_CONNECTED, RunErrorCode::DeviceUnavailable},
    {"NetworkNameDeleted", ERROR_NETNAME_DELETED, RunErrorCode::DeviceUnavailable},
    {"AccessDenied", ERROR_ACCESS_DENIED, RunErrorCode::PermissionDenied},
    {"WriteProtected", ERROR_WRITE_PROTECT, RunErrorCode::PermissionDenied},
    {"AnythingElse", ERROR_INVALID_FUNCTION, RunErrorCode::DeviceIoError},
};

INSTANTIATE_TEST_SUITE_P(Windows, PortErrors, ::testing::ValuesIn(kPortCases),
                         [](const ::testing::TestParamInfo<PortCase>& info) { return info.param.name; });

// The real port operations: a port that is not there cannot be opened.
TEST(Port, APortThatIsNotThereIsDeviceUnavailable) {
  // The time-out's value has no bearing here: open returns its error before it sets any time-out.
  // The test relies on the machine having no LPT9.
  const auto device = makeWindowsPrinterDevice(std::chrono::milliseconds(50));
  PrinterChannel missing(*device, "\\\\.\\LPT9");
  EXPECT_EQ(codeOf(endingOf([&] { missing.printText("X", ItemSeparator::EndLine); })),
            RunErrorCode::DeviceUnavailable);
}

// ---- The spooler ----

enum class SpoolerCall { DefaultPrinter, OpenPrinter, PrinterState, StartDocument, Write, EndDocument };

// A spooler with one printer, "Handicapper", that keeps each document and
// fails one chosen call with one error (for Write: the byte with that
// index in the document).
class FakeSpooler : public Spooler {
 public:
  // Empty means that no call is made to fail, since an empty optional equals no SpoolerCall.
  std::optional<SpoolerCall> failingCall;
  // Left at ERROR_SUCCESS, even the chosen call succeeds; the cases about a paused or offline
  // printer use this.
  DWORD failure = ERROR_SUCCESS;
  // Compared with the number of bytes already kept, so 3 lets three bytes through and fails the
  // fourth.
  std::size_t failingByte = 0;
  DWORD status = 0;
  DWORD attributes = 0;

  // Added only when startDocument succeeds, so a refused start leaves no entry behind.
  struct Document {
    std::wstring title;
    std::wstring dataType;
    std::string bytes;
    bool ended = false;
  };
  std::vector<Document> documents;
  // Successful opens less closes: above 0 a printer was kept, below 0 one was closed twice.
  int openPrinters = 0;

  DWORD defaultPrinter(std::wstring& name) override {
    name = L"Handicapper";
    return answer(SpoolerCall::DefaultPrinter);
  }
  DWORD openPrinter(const std::wstring& name, HANDLE& printer) override {
    // Holds the queue to opening the very name that defaultPrinter gave it.
    if (name != L"Handicapper") return ERROR_INVALID_PRINTER_NAME;
    // ERROR_SUCCESS is 0, so the branch is taken only on a failure. It then leaves the count and
    // the handle alone, as no close is due for a printer that did not open.
    if (const DWORD error = answer(SpoolerCall::OpenPrinter)) return error;
    ++openPrinters;
    // Any non-null address will do as a handle, because the fake does not read it back; null would
    // not, since finishJob closes only a printer that is not null.
    printer = reinterpret_cast<HANDLE>(&documents);
    return ERROR_SUCCESS;
  }
  DWORD printerState(HANDLE, DWORD& printerStatus, DWORD& printerAttributes) override {
    printerStatus = status;
    printerAttributes = attributes;
    return answer(SpoolerCall::PrinterState);
  }
  // What the print processor takes; `knowsDataTypes` false: it cannot say.
  std::vector<std::wstring> processorTypes{L"RAW", L"NT EMF 1.008", L"TEXT"};
  // Separate from failingCall because a failure here is no error of the job: dataTypeFor answers
  // it by choosing RAW.
  bool knowsDataTypes = true;
  DWORD dataTypes(HANDLE, std::vector<std::wstring>& types) override {
    if (!knowsDataTypes) return ERROR_FILE_NOT_FOUND;
    types = processorTypes;
    return ERROR_SUCCESS;
  }
  DWORD startDocument(HANDLE, const std::wstring& title, const std::wstring& dataType) override {
    if (const DWORD error = answer(SpoolerCall::StartDocument)) return error;
    documents.push_back(Document{title, dataType, {}, false});
    return ERROR_SUCCESS;
  }
  DWORD write(HANDLE, std::uint8_t byte) override {
    // A document must have been started, since back() needs a non-empty list. The failing byte is
    // not kept, so the size stays at failingByte and a further write to that document would fail
    // too.
    if (failingCall == SpoolerCall::Write && documents.back().bytes.size() == failingByte) return failure;
    documents.back().bytes += static_cast<char>(byte);
    return ERROR_SUCCESS;
  }
  DWORD endDocument(HANDLE) override {
    // Marked before the answer is given, so a document whose end is refused still shows that the
    // end was asked for.
    documents.back().ended = true;
    return answer(SpoolerCall::EndDocument);
  }
  void closePrinter(HANDLE) override { --openPrinters; }

 private:
  DWORD answer(SpoolerCall call) const { return failingCall == call ? failure : ERROR_SUCCESS; }
};

// Each printed answer is a text job of its own, titled TORVANEL, holding
// its own line and ended; the printer is given back at the last.
class SpoolerAnswers : public ::testing::TestWithParam<testing::PrintedAnswersCase> {};

TEST_P(SpoolerAnswers, EachIsOneTextJobTitledTorvanel) {
  const testing::PrintedAnswersCase& c = GetParam();
  FakeSpooler spooler;
  SpoolerPrintQueue queue(spooler);
  FakePrinterDevice device;
  PrinterChannel channel(device, "", &queue);
  EXPECT_EQ(endingOf([&] { testing::printAnswers(channel, c); }), std::nullopt);
  // Must stop the test on a mismatch, because the loop uses the same index for both lists.
  ASSERT_EQ(spooler.documents.size(), c.printed.size());
  for (std::size_t i = 0; i < c.printed.size(); ++i) {
    const FakeSpooler::Document& document = spooler.documents[i];
    EXPECT_EQ(document.title, L"TORVANEL") << "answer " << i + 1;
    EXPECT_EQ(document.dataType, L"TEXT") << "answer " << i + 1;
    EXPECT_TRUE(document.ended) << "answer " << i + 1;
    EXPECT_EQ(document.bytes, c.printed[i]) << "answer " << i + 1;
  }
  EXPECT_EQ(spooler.openPrinters, 0);
  // The port device is there only to show that the channel leaves it unopened when the queue takes
  // the answers.
  EXPECT_TRUE(device.openedPaths.empty());
}

INSTANTIATE_TEST_SUITE_P(Windows, SpoolerAnswers, ::testing::ValuesIn(testing::printedAnswersCases()),
                         testing::PrintedAnswersCaseName{});

// Plain text where the print processor lays it out; the bytes as they are
// where it does not take text or cannot say what it takes.
TEST(Spooler, TheDataTypeIsTextWhereTheProcessorTakesItElseRaw) {
  struct Case {
    std::vector<std::wstring> types;
    bool knows;
    std::wstring dataType;
  };
  // The second row lacks TEXT in its list; in the third the query itself fails. Both must fall
  // back to RAW and still print without an error.
  for (const Case& c : {Case{{L"RAW", L"TEXT"}, true, L"TEXT"}, Case{{L"RAW"}, true, L"RAW"},
                        Case{{}, false, L"RAW"}}) {
    FakeSpooler spooler;
    spooler.processorTypes = c.types;
    spooler.knowsDataTypes = c.knows;
    SpoolerPrintQueue queue(spooler);
    FakePrinterDevice device;
    PrinterChannel channel(device, "", &queue);
    EXPECT_EQ(endingOf([&] {
                channel.printText("ANSWER", ItemSeparator::EndLine);
                channel.closeReportingFailure();
              }),
              std::nullopt);
    ASSERT_EQ(spooler.documents.size(), 1U);
    EXPECT_EQ(spooler.documents[0].dataType, c.dataType);
  }
}

struct SpoolerCase {
  std::string name;
  SpoolerCall call;
  DWORD error;
  RunErrorCode code;
  // Bits that printerState reports. They matter only when that call succeeds, as createJob looks
  // at them only then.
  DWORD status = 0;
  DWORD attributes = 0;
};

std::ostream& operator<<(std::ostream& out, const SpoolerCase& spoolerCase) {
  return out << spoolerCase.name;
}

class SpoolerErrors : public ::testing::TestWithParam<SpoolerCase> {};

TEST_P(SpoolerErrors, BecomeTheRunErrorOfTheirConditionAndGiveThePrinterBack) {
  const SpoolerCase& row = GetParam();
  FakeSpooler spooler;
  spooler.failingCall = row.call;
  spooler.failure = row.error;
  // Read only when the failing call is Write; the other rows ignore it.
  spooler.failingByte = 3;
  spooler.status = row.status;
  spooler.attributes = row.attributes;
  SpoolerPrintQueue queue(spooler);
  FakePrinterDevice device;
  PrinterChannel channel(device, "", &queue);
  // Both calls are inside, so a row passes whichever of them ends the run; an error from
  // endDocument can come only from finishJob.
  const auto ending = endingOf([&] {
    channel.printText("ANSWER", ItemSeparator::EndLine);
    channel.closeReportingFailure();
  });
  EXPECT_EQ(codeOf(ending), row.code);
  // Closing may follow a close that already failed. finishJob clears its handle and its
  // open-document flag, so a repeat neither ends nor closes anything again, and the count below
  // stays 0 rather than -1.
  channel.closeIgnoringFailure();
  EXPECT_EQ(spooler.openPrinters, 0);
}

// Stands in none of the lists that spoolerStatus searches, so it comes out as kOtherFailure at
// whichever step it occurs.
constexpr DWORD kAnyOtherError = ERROR_NOT_ENOUGH_MEMORY;

// The step counts as well as the error: RPC_S_SERVER_UNAVAILABLE is DeviceUnavailable while the
// default printer is looked up, but DeviceFault once a document is being started or ended. The
// rows with ERROR_SUCCESS let printerState succeed, so that the status or attribute bits alone
// make createJob refuse, before any document starts.
const SpoolerCase kSpoolerCases[] = {
    {"NoDefaultPrinter", SpoolerCall::DefaultPrinter, ERROR_FILE_NOT_FOUND, RunErrorCode::DeviceUnavailable},
    {"NoSpoolerRunning", SpoolerCall::DefaultPrinter, RPC_S_SERVER_UNAVAILABLE,
     RunErrorCode::DeviceUnavailable},
    {"PrinterGoneBeforeOpen", SpoolerCall::OpenPrinter, ERROR_INVALID_PRINTER_NAME,
     RunErrorCode::DeviceUnavailable},
    {"OpenAccessDenied", SpoolerCall::OpenPrinter, ERROR_ACCESS_DENIED, RunErrorCode::PermissionDenied},
    {"OpenAnyOtherError", SpoolerCall::OpenPrinter, kAnyOtherError, RunErrorCode::DeviceIoError},
    {"PausedPrinter", SpoolerCall::PrinterState, ERROR_SUCCESS, RunErrorCode::DeviceFault,
     PRINTER_STATUS_PAUSED},
    {"OfflinePrinter", SpoolerCall::PrinterState, ERROR_SUCCESS, RunErrorCode::DeviceFault,
     PRINTER_STATUS_OFFLINE},
    {"PrinterSetToWorkOffline", SpoolerCall::PrinterState, ERROR_SUCCESS, RunErrorCode::DeviceFault, 0,
     PRINTER_ATTRIBUTE_WORK_OFFLINE},
    {"StateLostSpooler", SpoolerCall::PrinterState, RPC_S_CALL_FAILED, RunErrorCode::DeviceFault},
    {"StateAnyOtherError", SpoolerCall::PrinterState, kAnyOtherError, RunErrorCode::DeviceIoError},
    {"StartAccessDenied", SpoolerCall::StartDocument, ERROR_ACCESS_DENIED, RunErrorCode::PermissionDenied},
    {"StartAnyOtherError", SpoolerCall::StartDocument, kAnyOtherError, RunErrorCode::DeviceIoError},
    {"StartRejected", SpoolerCall::StartDocument, ERROR_PRINT_CANCELLED, RunErrorCode::DeviceFault},
    {"StartLostSpooler", SpoolerCall::StartDocument, RPC_S_SERVER_UNAVAILABLE, RunErrorCode::DeviceFault},
    {"StartPrinterDeleted", SpoolerCall::StartDocument, ERROR_PRINTER_DELETED,
     RunErrorCode::DeviceUnavailable},
    {"WriteLostSpooler", SpoolerCall::Write, RPC_S_CALL_FAILED, RunErrorCode::DeviceFault},
    {"WriteAccessDenied", SpoolerCall::Write, ERROR_ACCESS_DENIED, RunErrorCode::PermissionDenied},
    {"WriteAnyOtherError", SpoolerCall::Write, kAnyOtherError, RunErrorCode::DeviceIoError},
    {"EndLostSpooler", SpoolerCall::EndDocument, RPC_S_SERVER_UNAVAILABLE, RunErrorCode::DeviceFault},
    {"EndRejected", SpoolerCall::EndDocument, ERROR_PRINT_CANCELLED, RunErrorCode::DeviceFault},
    {"EndAnyOtherError", SpoolerCall::EndDocument, kAnyOtherError, RunErrorCode::DeviceIoError},
};

INSTANTIATE_TEST_SUITE_P(Windows, SpoolerErrors, ::testing::ValuesIn(kSpoolerCases),
                         [](const ::testing::TestParamInfo<SpoolerCase>& info) { return info.param.name; });

// A failed send leaves the queue's open-document flag set, and that flag is what makes finishJob
// call endDocument before it closes the printer.
TEST(Spooler, ADocumentCutShortByAFailedByteIsStillEnded) {
  FakeSpooler spooler;
  spooler.failingCall = SpoolerCall::Write;
  spooler.failure = kAnyOtherError;
  spooler.failingByte = 3;
  SpoolerPrintQueue queue(spooler);
  FakePrinterDevice device;
  PrinterChannel channel(device, "", &queue);
  // Only printText is inside, so the failed byte itself must end the run, without waiting for the
  // close.
  EXPECT_EQ(codeOf(endingOf([&] { channel.printText("ANSWER", ItemSeparator::EndLine); })),
            RunErrorCode::DeviceIoError);
  channel.closeIgnoringFailure();
  ASSERT_EQ(spooler.documents.size(), 1U);
  // With failingByte 3, A, N and S are kept at sizes 0, 1 and 2; W meets size 3 and is refused.
  EXPECT_EQ(spooler.documents[0].bytes, "ANS");
  EXPECT_TRUE(spooler.documents[0].ended);
  EXPECT_EQ(spooler.openPrinters, 0);
}

}  // namespace
}  // namespace torvanel
