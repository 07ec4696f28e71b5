#include "console/prompted_entry.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/redirected_keys.h"
#include "tests/group_limit_cases.h"
#include "tests/test_support.h"

namespace torvanel {
namespace {

using testing::BufferedStringSource;
using testing::endingOf;
using testing::ScriptedKeys;
using testing::StringByteSource;
using testing::StringSink;
using testing::trimmedRow;

// Both streams redirected: what the answer file makes of one number prompt.
struct Transcript {
  std::string output;
  float value = 0;
};

Transcript numberTranscript(std::string_view prompt, std::string answers) {
  StringSink sink;
  StringByteSource source(std::move(answers));
  RedirectedKeys keys(source);
  Console console(ConsoleDevices::stream(sink));
  Transcript transcript;
  transcript.value = promptNumber(console, keys, prompt);
  console.flush();
  transcript.output = sink.bytes();
  return transcript;
}

TEST(PromptedEntry, RefusalTranscripts) {
  struct Case {
    const char* typed;
    const char* shown;  // everything after the first "Distance   ? "
  };
  const Case cases[] = {
      {"12X", "12X\r\n\r\nRedo from start\r\n"},
      {"1E39", "1E39\r\n\r\nOverflow\r\nRedo from start\r\n"},
      {"40000%", "40000%\r\n\r\nType mismatch\r\nRedo from start\r\n"},
      {"1,2", "1,2\r\n\r\nRedo from start\r\n"},
      {"5,", "5,\r\n\r\nRedo from start\r\n"},
      {"5 X", "5 X\r\n\r\nRedo from start\r\n"},
  };
  for (const Case& c : cases) {
    const Transcript t = numberTranscript("Distance   ", std::string(c.typed) + "\n6\n");
    EXPECT_EQ(t.output, std::string("Distance   ? ") + c.shown + "Distance   ? 6\r\n") << c.typed;
    EXPECT_EQ(t.value, 6.0f) << c.typed;
  }
}

// The prompt, the "? ", the entry and its line end of a line taken whole are
// one copy into the stream block where it has room and every piece is
// short, and piece by piece where not: both give the bytes of the entry read
// key by key, with the block's end anywhere in the lines, the refused one
// included. The empty line asked for with the entry goes with it in the
// same copy: the bytes are those of endLine after the entry.
TEST(PromptedEntry, ALineTakenWholeWritesWhatItsKeysWriteAtEveryBlockEnd) {
  constexpr std::size_t kBlock = 64 * 1024;
  // Accepted at once, and after a refusal.
  for (const std::string refused : {"", "12X"}) {
    const std::string answers = (refused.empty() ? "" : refused + "\n") + "45.4\n";
    for (const std::string& prompt : {std::string("Distance   "), std::string(70, 'P')}) {
      for (const bool thenEndLine : {false, true}) {
        for (std::size_t room = 0; room <= prompt.size() + 40; ++room) {
          SCOPED_TRACE(::testing::Message() << (refused.empty() ? "" : "after a refusal, ") << prompt.size()
                                            << "-character prompt, " << (thenEndLine ? "then endLine, " : "")
                                            << room << " bytes of room");
          const std::string fill(kBlock - room, 'x');
          Transcript transcripts[2];
          for (const bool whole : {false, true}) {
            StringSink sink;
            StringByteSource keyByKey(answers, testing::Feed::ByteByByte);
            BufferedStringSource buffered(answers, answers.size());
            RedirectedKeys keys(whole ? static_cast<ByteSource&>(buffered) : keyByKey);
            {
              Console console(ConsoleDevices::stream(sink));
              console.writeCharacters(fill);
              if (thenEndLine) {
                transcripts[whole].value = promptNumberThenEndLine(console, keys, prompt);
              } else {
                transcripts[whole].value = promptNumber(console, keys, prompt);
              }
              console.flush();
            }
            transcripts[whole].output = sink.bytes();
          }
          const std::string refusal =
              refused.empty() ? "" : prompt + "? " + refused + "\r\n\r\nRedo from start\r\n";
          EXPECT_EQ(transcripts[0].output,
                    fill + refusal + prompt + "? 45.4\r\n" + (thenEndLine ? "\r\n" : ""));
          EXPECT_EQ(transcripts[1].output, transcripts[0].output);
          EXPECT_EQ(transcripts[1].value, transcripts[0].value);
        }
      }
    }
  }
}

TEST(PromptedEntry, AcceptedNumbersReachTheCaller) {
  struct Case {
    const char* typed;
    float value;
  };
  const Case cases[] = {
      {"", 0}, {"   ", 0}, {"1 2 3", 123}, {"- 5", -5}, {"3.0", 3}, {"  3  ", 3}, {"&HFFFF", -1},
      {"5!", 5}, {"40000!", 40000},
  };
  for (const Case& c : cases) {
    const Transcript t = numberTranscript("X", std::string(c.typed) + "\r");
    EXPECT_EQ(t.value, c.value) << c.typed;
    EXPECT_EQ(t.output, std::string("X? ") + c.typed + "\r\n") << c.typed;
  }
  // «-0» is positive zero.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(numberTranscript("X", "-0\r").value), 0u);
}

TEST(PromptedEntry, TextItems) {
  struct Case {
    const char* typed;
    const char* text;
  };
  const Case cases[] = {
      {"  ABC  ", "ABC"},       {"AB CD", "AB CD"}, {"\"  AB  \"", "  AB  "}, {"\"AB", "AB"},
      {"\"AB,CD\"", "AB,CD"},   {"AB\"CD", "AB\"CD"}, {"", ""},              {"\"\"", ""},
  };
  for (const Case& c : cases) {
    StringSink sink;
    StringByteSource source(std::string(c.typed) + "\n");
    RedirectedKeys keys(source);
    Console console(ConsoleDevices::stream(sink));
    EXPECT_EQ(promptText(console, keys, "Horse ID "), c.text) << c.typed;
  }
  // A comma outside quotes, or anything after the closing quote, is refused.
  for (const char* refused : {"AB,CD", "\"AB\" X"}) {
    StringSink sink;
    StringByteSource source(std::string(refused) + "\nOK\n");
    RedirectedKeys keys(source);
    Console console(ConsoleDevices::stream(sink));
    EXPECT_EQ(promptText(console, keys, "Horse ID "), "OK") << refused;
    console.flush();
    EXPECT_NE(sink.bytes().find("Redo from start"), std::string::npos) << refused;
  }
}

TEST(PromptedEntry, EndOfInputInsideAnEntry) {
  StringSink sink;
  StringByteSource source("6");
  RedirectedKeys keys(source);
  Console console(ConsoleDevices::stream(sink));
  const auto ending = endingOf([&] { promptNumber(console, keys, "Distance   "); });
  ASSERT_TRUE(ending.has_value());
  EXPECT_EQ(ending->kind, EndingKind::Failure);
  EXPECT_EQ(ending->code, RunErrorCode::InputPastEndOfFile);
  // The unfinished text never reaches the stream.
  console.flush();
  EXPECT_EQ(sink.bytes(), "Distance   ? ");
}

// The stream's writes and flushes and the waits for a key in one log, in
// the order they happen: the bytes written, "|" for a flush, "<wait>" for
// a key asked for while none is there yet.
struct OrderLog {
  std::string events;
};

class LoggedSink : public ByteSink {
 public:
  explicit LoggedSink(OrderLog& log) : log_(log) {}
  void write(std::string_view bytes) override { log_.events += bytes; }
  void flush() override { log_.events += "|"; }

 private:
  OrderLog& log_;
};

class LoggedKeys : public KeyInput {
 public:
  LoggedKeys(ScriptedKeys& keys, OrderLog& log) : keys_(keys), log_(log) {}
  std::optional<Key> readKey() override {
    if (!keys_.keyWaiting()) log_.events += "<wait>";
    return keys_.readKey();
  }
  bool keyWaiting() override { return keys_.keyWaiting(); }
  void discardTypedAhead() override { keys_.discardTypedAhead(); }
  void waitForAnyKey() override { keys_.waitForAnyKey(); }

 private:
  ScriptedKeys& keys_;
  OrderLog& log_;
};

// A program that drives this one through pipes answers a prompt once it
// sees it: everything written before a wait for a key, the prompt and a
// refusal included, is flushed before that wait.
TEST(PromptedEntry, OutputIsFlushedBeforeWaitingForInput) {
  struct Case {
    const char* what;
    bool number;
    std::vector<std::string> lines;  // each typed after a pause
    std::string upToLastWait;       // the log up to the last wait for a key
  };
  const Case cases[] = {
      {"a number", true, {"2"}, "Q? |<wait>"},
      {"a text", false, {"ABC"}, "Q? |<wait>"},
      {"a number refused, then taken", true, {"12X", "6"},
       "Q? |<wait>12X\r\n\r\nRedo from start\r\nQ? |<wait>"},
  };
  for (const Case& c : cases) {
    OrderLog log;
    LoggedSink sink(log);
    ScriptedKeys script;
    for (const std::string& line : c.lines) script.pause().line(line);
    LoggedKeys keys(script, log);
    Console console(ConsoleDevices::stream(sink));
    if (c.number) {
      promptNumber(console, keys, "Q");
    } else {
      promptText(console, keys, "Q");
    }
    const std::size_t lastWait = log.events.rfind("<wait>");
    ASSERT_NE(lastWait, std::string::npos) << c.what;
    EXPECT_EQ(log.events.substr(0, lastWait + 6), c.upToLastWait) << c.what << ": " << log.events;
  }
}

// On the screen: the refusal rows of a typed 12X and 1E39.
TEST(PromptedEntry, RefusalRowsOnTheScreen) {
  Console console(ConsoleDevices{});
  ScriptedKeys keys;
  keys.line("12X").line("1E39").line("6");
  EXPECT_EQ(promptNumber(console, keys, "Distance   "), 6.0f);
  const ScreenModel& screen = console.screen();
  const char* rows[] = {"Distance   ? 12X", "", "Redo from start", "Distance   ? 1E39", "",
                        "Overflow", "Redo from start", "Distance   ? 6"};
  for (int row = 1; row <= 8; ++row) EXPECT_EQ(trimmedRow(screen, row), rows[row - 1]) << row;
  EXPECT_EQ(screen.cursorRow(), 9);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(PromptedEntry, EditingOnTheScreen) {
  Console console(ConsoleDevices{});
  ScriptedKeys keys;
  // Overwrite, Ins, Home and Left: "45.4" typed as "4x.4", mended.
  keys.type("4x.4").pause().press(KeyAction::Home).press(KeyAction::Right).type("5").pause();
  keys.press(KeyAction::End).press(KeyAction::ToggleInsert).type("0").pause();
  keys.press(KeyAction::Left).press(KeyAction::Backspace).press(KeyAction::Enter);
  EXPECT_EQ(promptNumber(console, keys, "A-TIME   "), 45.0f);
  EXPECT_EQ(trimmedRow(console.screen(), 1), "A-TIME   ? 45.0");
}

TEST(PromptedEntry, LongEntryWrapsAndLeftCrossesTheRowEdge) {
  Console console(ConsoleDevices{});
  ScriptedKeys keys;
  const std::string digits(70, '1');  // "Horse ID ? " is 11 columns: 69 fit on row 1
  keys.type(digits).pause();
  Console& c = console;
  // Left once from the cursor at row 2, column 2 lands on column 1; once more on column 80 above.
  keys.press(KeyAction::Left).press(KeyAction::Left).type("2").pause().press(KeyAction::Enter);
  const std::string text = promptText(c, keys, "Horse ID ");
  EXPECT_EQ(text.size(), 70u);
  EXPECT_EQ(text[68], '2');
  EXPECT_EQ(c.screen().cell(1, 80), '2');
  EXPECT_EQ(c.screen().cell(2, 1), '1');
  EXPECT_EQ(c.screen().cursorRow(), 3);
}

TEST(PromptedEntry, PromptEndingAtTheEdgeStartsTheEntryBelow) {
  Console console(ConsoleDevices{});
  ScriptedKeys keys;
  keys.line("7");
  EXPECT_EQ(promptNumber(console, keys, std::string(78, 'P')), 7.0f);
  EXPECT_EQ(trimmedRow(console.screen(), 2), "7");
  EXPECT_EQ(console.screen().cursorRow(), 3);
}

TEST(PromptedEntry, BreakLeavesTheCursorAfterTheText) {
  Console console(ConsoleDevices{});
  ScriptedKeys keys;
  keys.type("6").pause().press(KeyAction::Home).press(KeyAction::Break).type("999");
  const auto ending = endingOf([&] { promptNumber(console, keys, "Distance   "); });
  ASSERT_TRUE(ending.has_value());
  EXPECT_EQ(ending->kind, EndingKind::Break);
  EXPECT_EQ(console.screen().cursorColumn(), 15);  // right after «Distance   ? 6»
  EXPECT_EQ(keys.discards(), 1);
  EXPECT_TRUE(keys.finished());  // typed-ahead keys were thrown away
}

// Typed on the keyboard without a pause, a burst is grouped as a redirected
// line is: the bell rings where a group is refused.
class PromptedEntryGroupLimit : public ::testing::TestWithParam<testing::GroupLimitCase> {};

TEST_P(PromptedEntryGroupLimit, KeepsTheGroupsThatFit) {
  const testing::GroupLimitCase& c = GetParam();
  Console console(ConsoleDevices{});
  ScriptedKeys keys;
  keys.type(c.typed).press(KeyAction::Enter);
  EXPECT_EQ(promptText(console, keys, "Horse ID "), c.kept);
  EXPECT_EQ(console.screen().takeBell(), c.kept.size() < c.typed.size());
}

INSTANTIATE_TEST_SUITE_P(Bursts, PromptedEntryGroupLimit, ::testing::ValuesIn(testing::groupLimitCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvanel
