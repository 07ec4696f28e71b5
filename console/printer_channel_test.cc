#include "console/printer_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/posix/printer_device.h"
#include "console/program_frame.h"
#include "tests/command_runner.h"
#include "tests/item_fitting_cases.h"
#include "tests/printed_answers_cases.h"
#include "tests/printed_example.h"
#include "tests/printer_addresses.h"
#include "tests/test_support.h"

namespace torvanel {
namespace {

using testing::DeviceCondition;
using testing::kDeviceConditions;
using testing::kFiguresPart;
using testing::kPrinterOpenAddress;
using testing::kPrinterWriteAddress;
using testing::kSummaryLine;
using testing::printExampleSummaryLine;
using testing::sameSite;

template <typename Action>
ProgramEnding endingOf(Action action) {
  try {
    action();
  } catch (const ProgramEnding& ending) {
    return ending;
  }
  ADD_FAILURE() << "no run error was raised";
  return ProgramEnding{};
}

// The reports of an open failure and of a write failure, as the user reads
// them: each point has its own fixed address.
TEST(PrinterFailureSites, ReportsShowTheAddressOfTheirPoint) {
  FakePrinterDevice refusing;
  refusing.openError = ENOENT;
  PrinterChannel unopened(refusing, "/dev/lp0");
  const ProgramEnding open = endingOf([&] { unopened.printText("A", ItemSeparator::Semicolon); });
  EXPECT_EQ(failureReport(open.code, open.site),
            "\r\nDevice unavailable in module TORVANEL at address 1C42:0A16\r\n");

  FakePrinterDevice faulty;
  faulty.writeFault = FakePrinterDevice::WriteFault{0, -EIO};
  PrinterChannel written(faulty, "/dev/lp0");
  const ProgramEnding write = endingOf([&] { written.printText("A", ItemSeparator::Semicolon); });
  EXPECT_EQ(failureReport(write.code, write.site),
            "\r\nDevice fault in module TORVANEL at address 1C42:0B3E\r\n");
}

// The first printer is the parallel port when it is there, else the first
// USB printer; neither there, no printer. Looked up among files of a folder
// of the test's own, in the order the program looks.
TEST(FirstPrinter, ParallelPortBeforeTheUsbPrinter) {
  EXPECT_STREQ(kPrinterPaths[0], "/dev/lp0");
  EXPECT_STREQ(kPrinterPaths[1], "/dev/usb/lp0");
  struct Case {
    const char* what;
    bool parallel, usb;  // which of the two exist
    const char* found;   // "lp0", "usb/lp0" or ""
  };
  const Case cases[] = {
      {"both", true, true, "lp0"},
      {"only the USB printer", false, true, "usb/lp0"},
      {"only the parallel port", true, false, "lp0"},
      {"neither", false, false, ""},
  };
  for (const Case& c : cases) {
    testing::TemporaryDirectory folder;
    const std::string parallel = (folder.path() / "lp0").string();
    const std::string usb = (folder.path() / "usb" / "lp0").string();
    std::filesystem::create_directory(folder.path() / "usb");
    if (c.parallel) std::ofstream(parallel).put('\n');
    if (c.usb) std::ofstream(usb).put('\n');
    const std::array<const char*, 2> candidates{parallel.c_str(), usb.c_str()};
    const std::string expected =
        *c.found == '\0' ? std::string() : (folder.path() / c.found).string();
    EXPECT_EQ(findFirstPrinter(candidates), expected) << c.what;
  }
}

// ---------------------------------------------------------------------------
// On a real character device: a pseudo-terminal slave, opened by its path
// through the real device operations, read back on the master side.
// ---------------------------------------------------------------------------
class PrinterOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    const char* name = ::ttyname(slave_);
    ASSERT_NE(name, nullptr);
    path_ = name;
    ASSERT_EQ(::fcntl(master_, F_SETFL, O_NONBLOCK), 0);
  }

  void TearDown() override {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }

  void makeSlaveRaw() {
    termios modes{};
    ASSERT_EQ(::tcgetattr(slave_, &modes), 0);
    ::cfmakeraw(&modes);
    ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &modes), 0);
  }

  bool slaveHasOutputProcessing() {
    termios modes{};
    EXPECT_EQ(::tcgetattr(slave_, &modes), 0);
    return (modes.c_oflag & OPOST) != 0;
  }

  // Reads at least `expected` bytes (waiting up to a few seconds for them),
  // then whatever else arrives before the line goes quiet.
  std::string received(std::size_t expected) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    std::string bytes;
    for (;;) {
      const bool waitingForMore = bytes.size() < expected && Clock::now() < deadline;
      pollfd ready{master_, POLLIN, 0};
      const int timeoutMs = waitingForMore ? 100 : 50;
      if (::poll(&ready, 1, timeoutMs) <= 0) {
        if (waitingForMore) continue;
        return bytes;
      }
      char chunk[512];
      const ssize_t count = ::read(master_, chunk, sizeof chunk);
      if (count <= 0) return bytes;
      bytes.append(chunk, static_cast<std::size_t>(count));
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

TEST_F(PrinterOnPty, SummaryLineArrivesWithItsLineEndAndNothingElse) {
  makeSlaveRaw();
  PrinterChannel printer(posixPrinterDevice(), path_);
  printExampleSummaryLine(printer, "ABC");
  EXPECT_TRUE(printer.isOpen());
  EXPECT_EQ(printer.printColumn(), 0);
  EXPECT_EQ(received(kSummaryLine.size()), kSummaryLine);

  printer.closeReportingFailure();
  EXPECT_FALSE(printer.isOpen());
  EXPECT_EQ(received(0), "") << "close sent something";
}

TEST_F(PrinterOnPty, IdentifierLengthDecidesWhereTheLineBreaks) {
  makeSlaveRaw();
  const std::string id80(80, 'H');
  const std::string id21 = "ABCDEFGHIJKLMNOPQRSTU";
  struct Case {
    std::string_view what;
    std::string horseId;
    std::string expected;
  };
  const Case cases[] = {
      {"empty identifier: the labels meet", "",
       "  ID  EPR 90.99999  FFR 81.50002  TPR 172.5  E% 52  SR 941 \r\n"},
      // 80 characters do not fit in the 75 left after "  ID ": a new line
      // first, the identifier fills it and wraps, the figures go on a third.
      {"80-character identifier", id80,
       "  ID \r\n" + id80 + "\r\n" + std::string(kFiguresPart)},
      // The last item ends in column 80: the wrap and the line end each give
      // a CR LF, so an empty printed line follows.
      {"line of exactly 80 characters", id21,
       "  ID " + id21 + std::string(kFiguresPart) + "\r\n"},
  };
  for (const Case& c : cases) {
    PrinterChannel printer(posixPrinterDevice(), path_);
    printExampleSummaryLine(printer, c.horseId);
    printer.closeReportingFailure();
    EXPECT_EQ(received(c.expected.size()), c.expected) << c.what;
  }
}

// Each answer's line has come out whole before the next answer opens the
// printer again.
class PrinterOnPtyAnswers : public PrinterOnPty,
                            public ::testing::WithParamInterface<testing::PrintedAnswersCase> {};

TEST_P(PrinterOnPtyAnswers, EachIsAnOpenOfItsOwn) {
  makeSlaveRaw();
  const testing::PrintedAnswersCase& c = GetParam();
  PrinterChannel printer(posixPrinterDevice(), path_);
  for (std::size_t i = 0; i < c.horseIds.size(); ++i) {
    EXPECT_FALSE(printer.isOpen()) << "answer " << i + 1;
    printExampleSummaryLine(printer, c.horseIds[i]);
    EXPECT_TRUE(printer.isOpen()) << "answer " << i + 1;
    printer.closeReportingFailure();
    EXPECT_FALSE(printer.isOpen()) << "answer " << i + 1;
    EXPECT_EQ(received(c.printed[i].size()), c.printed[i]) << "answer " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PrinterOnPtyAnswers, ::testing::ValuesIn(testing::printedAnswersCases()),
                         testing::PrintedAnswersCaseName{});

TEST_F(PrinterOnPty, SerialPrinterIsSwitchedToRawTransfer) {
  // Left in its default modes the line would turn each LF into CR LF.
  ASSERT_TRUE(slaveHasOutputProcessing());
  PrinterChannel printer(posixPrinterDevice(), path_);
  printer.printText("\x1b\x7f\xff\n", ItemSeparator::EndLine);
  printer.closeReportingFailure();
  EXPECT_FALSE(slaveHasOutputProcessing());
  EXPECT_EQ(received(6), "\x1b\x7f\xff\n\r\n");
}

// A printer that stops taking bytes (its buffer full, nobody reading the
// line) is "Device timeout" once a byte has waited the time-out, with every
// byte before it delivered.
TEST_F(PrinterOnPty, PrinterThatStopsTakingBytesTimesOut) {
  makeSlaveRaw();
  const auto device = makePosixPrinterDevice(std::chrono::milliseconds(200));
  PrinterChannel printer(*device, path_);
  // Far more than the line's buffer holds; the item wraps every 80 characters.
  const std::string text(1 << 20, 'x');
  const ProgramEnding ending = endingOf([&] { printer.printText(text, ItemSeparator::Semicolon); });
  EXPECT_EQ(ending.code, RunErrorCode::DeviceTimeout);
  EXPECT_TRUE(sameSite(ending.site, kPrinterWriteAddress));
  printer.closeReportingFailure();
  const std::string taken = received(1);
  ASSERT_GT(taken.size(), 80u);
  ASSERT_LT(taken.size(), text.size());
  std::string expected;
  while (expected.size() < taken.size()) expected += std::string(80, 'x') + "\r\n";
  EXPECT_EQ(taken, expected.substr(0, taken.size()));
}

TEST(PrinterOnRealDevice, NoPrinterThereIsDeviceUnavailableAtTheFirstByte) {
  testing::TemporaryDirectory directory;
  const std::string filePath = directory.path() / "file";
  const std::string fifoPath = directory.path() / "fifo";
  std::FILE* file = std::fopen(filePath.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  ASSERT_EQ(::mkfifo(fifoPath.c_str(), 0600), 0);
  struct Case {
    std::string_view what;
    std::string path;
    bool reader;  // a FIFO with a reader opens; one without refuses the open
  };
  // A FIFO must be refused without waiting for a reader to come.
  const Case cases[] = {
      {"a regular file", filePath, false},
      {"a FIFO that nobody reads", fifoPath, false},
      {"a FIFO with a reader", fifoPath, true},
      {"a missing device", "/dev/torvanel_no_such_printer", false},
      {"no printer found", "", false},
  };
  for (const Case& c : cases) {
    const int reader = c.reader ? ::open(c.path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    PrinterChannel printer(posixPrinterDevice(), c.path);
    printer.printText("", ItemSeparator::Semicolon);  // writes nothing, opens nothing
    EXPECT_FALSE(printer.isOpen()) << c.what;
    const ProgramEnding ending =
        endingOf([&] { printer.printText("  ID ", ItemSeparator::Semicolon); });
    EXPECT_EQ(ending.kind, EndingKind::Failure) << c.what;
    EXPECT_EQ(ending.code, RunErrorCode::DeviceUnavailable) << c.what;
    EXPECT_TRUE(sameSite(ending.site, kPrinterOpenAddress)) << c.what;
    EXPECT_FALSE(printer.isOpen()) << c.what;
    if (reader >= 0) {
      char byte = 0;
      EXPECT_LE(::read(reader, &byte, 1), 0) << c.what << ": a byte reached the FIFO";
      ::close(reader);
    }
  }
  EXPECT_EQ(std::filesystem::file_size(filePath), 0u);
}

// ---------------------------------------------------------------------------
// On a fake device: the opening checks, the byte rules and every failure.
// ---------------------------------------------------------------------------
class PrinterOnFake : public ::testing::Test {
 protected:
  FakePrinterDevice device_;
  PrinterChannel printer_{device_, "/dev/lp0"};
};

TEST_F(PrinterOnFake, OpenedByTheFirstByteOnly) {
  EXPECT_TRUE(device_.openedPaths.empty());
  printer_.printText("", ItemSeparator::Semicolon);
  EXPECT_TRUE(device_.openedPaths.empty()) << "an empty item opened the device";
  printer_.printText("A", ItemSeparator::Semicolon);
  ASSERT_EQ(device_.openedPaths.size(), 1u);
  EXPECT_EQ(device_.openedPaths[0], "/dev/lp0");
  EXPECT_EQ(device_.allBytes(), "A");
  EXPECT_EQ(device_.makeRawCount, 0) << "a printer that is not a terminal needs no raw mode";
}

TEST_F(PrinterOnFake, CloseWritesNothingAndKeepsTheColumn) {
  printer_.closeReportingFailure();
  EXPECT_EQ(device_.closeCount, 0) << "closing a closed channel reached the device";
  printer_.printText("AB", ItemSeparator::Semicolon);
  printer_.closeReportingFailure();
  printer_.closeReportingFailure();
  EXPECT_EQ(device_.closeCount, 1);
  EXPECT_FALSE(device_.isOpen());
  // The column belongs to the printed line, not to the open device.
  EXPECT_EQ(printer_.printColumn(), 2);
  printer_.printText(std::string(78, 'x'), ItemSeparator::Semicolon);
  printer_.closeReportingFailure();
  ASSERT_EQ(device_.sessions.size(), 2u);
  EXPECT_EQ(device_.sessions[0], "AB");
  EXPECT_EQ(device_.sessions[1], std::string(78, 'x') + "\r\n");
  EXPECT_EQ(device_.misuseCount, 0);
}

class PrinterOnFakeAnswers : public PrinterOnFake,
                             public ::testing::WithParamInterface<testing::PrintedAnswersCase> {};

TEST_P(PrinterOnFakeAnswers, EachIsAnOpenWriteCloseSequenceOfItsOwn) {
  const testing::PrintedAnswersCase& c = GetParam();
  testing::printAnswers(printer_, c);
  EXPECT_EQ(device_.sessions, c.printed);
  EXPECT_EQ(device_.openedPaths, std::vector<std::string>(c.printed.size(), "/dev/lp0"));
  EXPECT_EQ(device_.closeCount, static_cast<int>(c.printed.size()));
  EXPECT_FALSE(device_.isOpen());
  EXPECT_EQ(device_.misuseCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, PrinterOnFakeAnswers, ::testing::ValuesIn(testing::printedAnswersCases()),
                         testing::PrintedAnswersCaseName{});

TEST(PrinterBytes, EachKindOfByteMovesTheColumnItsWay) {
  struct Case {
    std::string text;
    std::string sent;
    int column;
  };
  const Case cases[] = {
      {"ABC", "ABC", 3},
      {"AB\r", "AB\r\n", 0},            // every CR brings one LF
      {"AB\rC", "AB\r\nC", 1},
      {"AB\b", "AB\b", 1},              // backspace steps back
      {"\b", "\b", 0},  // but not before the line start
      {"A\n\a\x1b", "A\n\a\x1b", 1},    // other controls leave it
      {"\x7f\x80\xff", "\x7f\x80\xff", 3},  // 8-bit codes are printable
  };
  for (const Case& c : cases) {
    FakePrinterDevice device;
    PrinterChannel printer(device, "/dev/lp0");
    printer.printText(c.text, ItemSeparator::Semicolon);
    EXPECT_EQ(device.allBytes(), c.sent) << "text " << c.text;
    EXPECT_EQ(printer.printColumn(), c.column) << "text " << c.text;
  }
}

TEST_F(PrinterOnFake, LineWrapsRightAfterItsEightiethCharacter) {
  printer_.printText(std::string(85, 'a'), ItemSeparator::Semicolon);
  EXPECT_EQ(device_.allBytes(), std::string(80, 'a') + "\r\n" + std::string(5, 'a'));
  EXPECT_EQ(printer_.printColumn(), 5);
  // 75 more fill the line exactly: the wrap comes at once.
  printer_.printText(std::string(75, 'b'), ItemSeparator::Semicolon);
  EXPECT_EQ(printer_.printColumn(), 0);
  // At the line start an item of any length is written, wrapping as it goes;
  // the line end after a full line leaves an empty printed line.
  printer_.printText(std::string(320, 'c'), ItemSeparator::EndLine);
  std::string fullLinesOfC;
  for (int line = 0; line < 4; ++line) fullLinesOfC += std::string(80, 'c') + "\r\n";
  EXPECT_EQ(device_.allBytes(), std::string(80, 'a') + "\r\n" + std::string(5, 'a') +
                                    std::string(75, 'b') + "\r\n" + fullLinesOfC + "\r\n");
  EXPECT_EQ(printer_.printColumn(), 0);
}

// The printer's line wraps at 80 columns: what stands on the item's own line
// is what the device gets first.
TEST(PrinterFitting, ItemThatDoesNotFitStartsANewLine) {
  for (const testing::ItemFittingCase& c : testing::itemFittingCases()) {
    FakePrinterDevice device;
    PrinterChannel printer(device, "/dev/lp0");
    const std::string start(static_cast<std::size_t>(c.used), '.');
    printer.printText(start, ItemSeparator::Semicolon);
    if (c.number) {
      printer.printNumber(*c.number, ItemSeparator::Semicolon);
    } else {
      printer.printText(c.shown, ItemSeparator::Semicolon);
    }
    const std::string expected = start + (c.newLine ? "\r\n" : "") + c.shown.substr(0, c.shownOnItsLine());
    EXPECT_EQ(device.allBytes().substr(0, expected.size()), expected) << c.name;
  }
}

TEST(PrinterFitting, CommaMovesToTheNextZoneOfThePrinterLine) {
  struct Case {
    int column;  // characters already on the line
    std::string sent;
  };
  const Case cases[] = {
      {2, std::string(12, ' ')},  // to the zone at column 15
      {55, " "},                  // to the last zone, at column 57
      {56, "\r\n"},               // no whole zone left: the line ends
  };
  for (const Case& c : cases) {
    FakePrinterDevice device;
    PrinterChannel printer(device, "/dev/lp0");
    const std::string start(static_cast<std::size_t>(c.column), '.');
    printer.printText(start, ItemSeparator::Comma);
    EXPECT_EQ(device.allBytes(), start + c.sent) << "column " << c.column;
  }
}

TEST(PrinterOpening, EveryRefusedOpenIsDeviceUnavailable) {
  struct Case {
    std::string_view what;
    int openError;
    bool characterDevice;
    bool terminal;
    int makeRawError;
    int closes;  // a handle that was obtained is given back
  };
  const Case cases[] = {
      {"open refused", ENOENT, true, false, 0, 0},
      {"open refused by a busy port", EBUSY, true, false, 0, 0},
      {"not a character device", 0, false, false, 0, 1},
      {"a terminal that cannot be made raw", 0, true, true, EIO, 1},
  };
  for (const Case& c : cases) {
    FakePrinterDevice device;
    device.openError = c.openError;
    device.characterDevice = c.characterDevice;
    device.terminal = c.terminal;
    device.makeRawError = c.makeRawError;
    PrinterChannel printer(device, "/dev/lp0");
    const ProgramEnding ending =
        endingOf([&] { printer.printText("  ID ", ItemSeparator::Semicolon); });
    EXPECT_EQ(ending.code, RunErrorCode::DeviceUnavailable) << c.what;
    EXPECT_TRUE(sameSite(ending.site, kPrinterOpenAddress)) << c.what;
    EXPECT_FALSE(printer.isOpen()) << c.what;
    EXPECT_EQ(printer.printColumn(), 0) << c.what;
    EXPECT_EQ(device.writeCalls, 0) << c.what;
    EXPECT_EQ(device.closeCount, c.closes) << c.what;
    EXPECT_EQ(device.misuseCount, 0) << c.what;
    printer.closeReportingFailure();
    EXPECT_EQ(device.closeCount, c.closes) << c.what << ": closed twice";
  }
}

TEST(PrinterOpening, SerialPrinterIsMadeRawOnce) {
  FakePrinterDevice device;
  device.terminal = true;
  PrinterChannel printer(device, "/dev/lp0");
  printExampleSummaryLine(printer, "ABC");
  EXPECT_EQ(device.makeRawCount, 1);
  EXPECT_EQ(device.allBytes(), kSummaryLine);
}

TEST(PrinterWriting, EachDeviceConditionIsItsRunError) {
  struct Case {
    long result;  // what the device answers for the failing byte
    RunErrorCode code;
    std::size_t failingByte;
  };
  // Every condition in the middle of the identifier, and a few at the
  // line's edges: its first byte, a figure, the CR of the line end and the
  // LF after it.
  std::vector<Case> cases;
  for (const DeviceCondition& condition : kDeviceConditions) cases.push_back({condition.result, condition.code, 9});
  cases.push_back({-ETIMEDOUT, RunErrorCode::DeviceTimeout, 0});
  cases.push_back({-ENOSPC, RunErrorCode::OutOfPaper, 30});
  cases.push_back({-EIO, RunErrorCode::DeviceFault, 62});
  cases.push_back({-EIO, RunErrorCode::DeviceFault, 63});
  const std::string line(kSummaryLine);
  for (const Case& c : cases) {
    FakePrinterDevice device;
    device.writeFault = FakePrinterDevice::WriteFault{c.failingByte, c.result};
    PrinterChannel printer(device, "/dev/lp0");
    const ProgramEnding ending = endingOf([&] { printExampleSummaryLine(printer, "ABC"); });
    const std::string where = "result " + std::to_string(c.result) + " at byte " +
                              std::to_string(c.failingByte);
    EXPECT_EQ(ending.kind, EndingKind::Failure) << where;
    EXPECT_EQ(ending.code, c.code) << where;
    EXPECT_TRUE(sameSite(ending.site, kPrinterWriteAddress)) << where;
    // The bytes before stay sent; nothing is tried after the failing one.
    EXPECT_EQ(device.allBytes(), line.substr(0, c.failingByte)) << where;
    EXPECT_EQ(device.writeCalls, static_cast<int>(c.failingByte) + 1) << where;
    EXPECT_TRUE(printer.isOpen()) << where;
    printer.closeReportingFailure();
    EXPECT_EQ(device.closeCount, 1) << where;
    EXPECT_EQ(device.misuseCount, 0) << where;
  }
}

TEST(PrinterWriting, InterruptedWriteSendsTheByteAgain) {
  FakePrinterDevice device;
  device.writeFault = FakePrinterDevice::WriteFault{9, -EINTR};
  PrinterChannel printer(device, "/dev/lp0");
  printExampleSummaryLine(printer, "ABC");
  const std::string line(kSummaryLine);
  EXPECT_EQ(device.allBytes(), line);
  EXPECT_EQ(device.writeCalls, static_cast<int>(line.size()) + 1);
}

// A printer whose every write is interrupted (a signal storm) takes
// nothing: the byte is tried again only until its time-out, then it is
// "Device timeout". The fake gives up on its own after a long while, so that
// a channel that never stops trying fails here instead of hanging.
TEST(PrinterWriting, WriteInterruptedForEverIsDeviceTimeout) {
  using Clock = std::chrono::steady_clock;
  struct InterruptedDevice : FakePrinterDevice {
    Clock::time_point giveUp = Clock::now() + std::chrono::seconds(5);
    int interrupted = 0;
    long writeByte(int, std::uint8_t) override {
      if (Clock::now() > giveUp) return -EIO;
      ++interrupted;
      return -EINTR;
    }
  };
  constexpr auto kTimeout = std::chrono::milliseconds(50);
  InterruptedDevice device;
  PrinterChannel printer(device, "/dev/lp0", nullptr, kTimeout);
  const auto started = Clock::now();
  const ProgramEnding ending = endingOf([&] { printExampleSummaryLine(printer, "ABC"); });
  EXPECT_EQ(ending.code, RunErrorCode::DeviceTimeout);
  EXPECT_TRUE(sameSite(ending.site, kPrinterWriteAddress));
  EXPECT_GE(Clock::now() - started, kTimeout);
  EXPECT_GT(device.interrupted, 1) << "the interrupted byte was not tried again";
  EXPECT_EQ(device.allBytes(), "");
}

}  // namespace
}  // namespace torvanel
