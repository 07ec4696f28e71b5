/*
 * Feeds keys to the line editor and compares the text, cursor, insert mode, bells and reported
 * changes with what is expected. A table of key scripts covers the editing keys, and separate
 * tests cover the length limit, the pending group and the merging of changes. Typed characters
 * reach text() only once placePending, an editing key or a seventeenth character places them, so
 * the checks depend on which of these came last. takeBells and takeChange clear what they return,
 * so a later check sees only what happened since the earlier one.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/group_limit_cases.h"

namespace torvanel {
namespace {

using enum KeyAction;

// Keys as a script: plain characters, then editing keys by action.
struct Script {
  std::vector<Key> keys;
  Script& type(std::string_view text) {
    for (char c : text) keys.push_back(characterKey(static_cast<std::uint8_t>(c)));
    return *this;
  }
  // Returning the script itself lets calls be chained, as in typed("123").press(Home).type("x").
  Script& press(KeyAction action) {
    keys.push_back(actionKey(action));
    return *this;
  }
};

// type returns a reference to the temporary, so the script is copied into the result before the
// temporary ends.
Script typed(std::string_view text) { return Script{}.type(text); }

// One row of the table: the keys to send and the state expected after them. bells is the total for
// the whole script, because takeBells is called once, at the end.
struct EditCase {
  // Also names the generated test, so it must be unique in the table and hold only letters, digits
  // and underscores.
  const char* name;
  Script script;
  std::string text;
  std::size_t cursor;
  bool insertMode;
  int bells;
};

class LineEditorKeys : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineEditorKeys, LeaveTextCursorModeAndBells) {
  const EditCase& c = GetParam();
  LineEditor editor;
  for (const Key& key : c.script.keys) editor.handle(key);
  // Characters that end a script, or the blank from a last Right, are still pending here; without
  // this call the text would lack them.
  editor.placePending();  // the typist pauses
  EXPECT_EQ(editor.text(), c.text);
  EXPECT_EQ(editor.cursor(), c.cursor);
  EXPECT_EQ(editor.insertMode(), c.insertMode);
  EXPECT_EQ(editor.takeBells(), c.bells);
}

// Each script starts with an empty line and insert mode off, so typing overwrites until
// ToggleInsert. In RightAtTheEndAddsABlank the first Right leaves a blank pending, the second
// places it and adds another, and the final placePending brings the cursor to 4. LineFeed and
// Ignore both leave the text alone, but only LineFeed ends insert mode.
INSTANTIATE_TEST_SUITE_P(
    Table, LineEditorKeys,
    ::testing::Values(
        EditCase{"Typing", typed("45.4"), "45.4", 4, false, 0},
        EditCase{"OverwriteReplaces", typed("12345").press(Home).type("ab"), "ab345", 2, false, 0},
        EditCase{"OverwriteGrowsPastTheEnd", typed("123").press(Left).type("abc"), "12abc", 5, false, 0},
        EditCase{"InsertMovesTheRestRight", typed("12345").press(Home).press(ToggleInsert).type("ab"),
                 "ab12345", 2, true, 0},
        EditCase{"LeftSwitchesInsertOff",
                 typed("12345").press(ToggleInsert).press(Left).type("x"), "1234x", 5, false, 0},
        EditCase{"HomeSwitchesInsertOff", typed("123").press(ToggleInsert).press(Home).type("x"),
                 "x23", 1, false, 0},
        EditCase{"BackspaceDeletesBeforeTheCursor", typed("123").press(Backspace), "12", 2, false, 0},
        EditCase{"BackspaceAtZeroDeletesUnderTheCursor", typed("123").press(Home).press(Backspace),
                 "23", 0, false, 0},
        EditCase{"BackspaceOnEmptyDoesNothing", Script{}.press(Backspace), "", 0, false, 0},
        EditCase{"DeleteUnderTheCursor", typed("123").press(Home).press(Delete), "23", 0, false, 0},
        EditCase{"DeleteAtTheEndDoesNothing", typed("123").press(Delete), "123", 3, false, 0},
        EditCase{"EscErasesTheLine", typed("123").press(Left).press(EraseLine), "", 0, false, 0},
        EditCase{"EraseToEnd", typed("12345").press(Home).press(Right).press(EraseToEnd), "1", 1,
                 false, 0},
        EditCase{"RightAtTheEndAddsABlank", typed("12").press(Right).press(Right), "12  ", 4, false, 0},
        EditCase{"RightInsideMoves", typed("12").press(Home).press(Right), "12", 1, false, 0},
        EditCase{"EndMovesToTheEnd", typed("12").press(Home).press(End), "12", 2, false, 0},
        EditCase{"LeftAtZeroStays", Script{}.press(Left), "", 0, false, 0},
        EditCase{"TabToNextMultipleOfEight", typed("abc").press(Tab), "abc     ", 8, false, 0},
        EditCase{"TabAtAStopAddsEight", typed("12345678").press(Tab), std::string("12345678") + "        ",
                 16, false, 0},
        EditCase{"TabOverwritesAtZero", typed("12345").press(Home).press(Tab), "        ", 8, false, 0},
        EditCase{"WordLeftToStartOfWord", typed("AB CD..EF").press(WordLeft), "AB CD..EF", 7, false, 0},
        EditCase{"WordLeftOverSeparators", typed("AB CD..EF").press(WordLeft).press(WordLeft),
                 "AB CD..EF", 3, false, 0},
        EditCase{"WordRightToNextWord", typed("AB CD..EF").press(Home).press(WordRight), "AB CD..EF", 3,
                 false, 0},
        EditCase{"WordRightToTheEnd", typed("AB CD").press(Home).press(WordRight).press(WordRight),
                 "AB CD", 5, false, 0},
        EditCase{"BellKeyRings", typed("1").press(Bell).press(Bell), "1", 1, false, 2},
        EditCase{"IgnoredKeysDoNothing", typed("1").press(ToggleInsert).press(Ignore), "1", 1, true, 0},
        EditCase{"LineFeedSwitchesInsertOff", typed("1").press(ToggleInsert).press(LineFeed), "1", 1,
                 false, 0},
        EditCase{"EnterMovesTheCursorToTheEnd", typed("123").press(Home).press(Enter), "123", 3, false,
                 0}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return info.param.name; });

TEST(LineEditor, LimitOf255CharactersRefusesWithOneBell) {
  LineEditor editor;
  // Groups of one character bring the text to exactly 255, the longest length allowed, without a
  // bell.
  for (int i = 0; i < 255; ++i) {
    editor.handle(characterKey('7'));
    editor.placePending();
  }
  EXPECT_EQ(editor.text().size(), 255u);
  EXPECT_EQ(editor.takeBells(), 0);
  editor.handle(characterKey('8'));
  editor.placePending();
  EXPECT_EQ(editor.text(), std::string(255, '7'));
  EXPECT_EQ(editor.takeBells(), 1);
  // Overwriting inside a full line is always possible.
  editor.handle(actionKey(Home));
  // At cursor 0 in overwrite mode the new length is max(255, 0 + 1) = 255, which does not pass the
  // limit.
  editor.handle(characterKey('X'));
  editor.placePending();
  EXPECT_EQ(editor.text()[0], 'X');
  EXPECT_EQ(editor.takeBells(), 0);
  // Neither Right nor Tab may add blanks to a full line.
  editor.handle(actionKey(End));
  // Tab is refused at once: 255 % 8 is 7, so its single blank would make 256. Right only leaves a
  // blank pending, which placePending then refuses, so each key accounts for one bell.
  editor.handle(actionKey(Tab));
  editor.handle(actionKey(Right));
  editor.placePending();
  EXPECT_EQ(editor.text().size(), 255u);
  EXPECT_EQ(editor.takeBells(), 2);
}

TEST(LineEditor, PendingGroupOfSixteenIsRefusedWhole) {
  LineEditor editor;
  for (int i = 0; i < 250; ++i) editor.handle(characterKey('a'));
  editor.placePending();
  // 15 full groups of 16 and one of 10: all fit.
  EXPECT_EQ(editor.text().size(), 250u);
  // Sixteen characters fill the group without placing it, so the refusal comes once, in
  // placePending, with one bell.
  for (int i = 0; i < 16; ++i) editor.handle(characterKey('b'));
  editor.placePending();
  // 250 + 16 > 255: the whole group goes, even though 5 would have fitted.
  EXPECT_EQ(editor.text().size(), 250u);
  EXPECT_EQ(editor.takeBells(), 1);
}

class LineEditorGroupLimit : public ::testing::TestWithParam<testing::GroupLimitCase> {};

// The burst goes in without a pause, so it is cut into groups of sixteen, each kept or refused
// whole. A refused group does not stop a shorter one after it: of 260 characters, 15 groups make
// 240, the next would make 256 and is dropped, and the last 4 fit, giving 244.
TEST_P(LineEditorGroupLimit, KeepsTheGroupsThatFit) {
  const testing::GroupLimitCase& c = GetParam();
  LineEditor editor;
  for (char ch : c.typed) editor.handle(characterKey(static_cast<std::uint8_t>(ch)));
  editor.placePending();
  EXPECT_EQ(editor.text(), c.kept);
  // Only the presence of a bell is compared, since a long burst can have several groups refused,
  // with a bell for each.
  EXPECT_EQ(editor.takeBells() > 0, c.kept.size() < c.typed.size());
}

INSTANTIATE_TEST_SUITE_P(Bursts, LineEditorGroupLimit, ::testing::ValuesIn(testing::groupLimitCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineEditor, SeventeenthCharacterPlacesTheGroupFirst) {
  LineEditor editor;
  for (int i = 0; i < 16; ++i) editor.handle(characterKey('a'));
  EXPECT_TRUE(editor.text().empty());
  // This character finds the group full, so the sixteen go into the text and it waits alone in a
  // new group.
  editor.handle(characterKey('b'));
  EXPECT_EQ(editor.text(), std::string(16, 'a'));
  EXPECT_TRUE(editor.hasPending());
}

TEST(LineEditor, EditingKeyPlacesPendingGroupInTheModeItWasTypedIn) {
  LineEditor editor;
  for (char c : std::string("1234")) editor.handle(characterKey(static_cast<std::uint8_t>(c)));
  editor.placePending();
  editor.handle(actionKey(Home));
  // Insert mode is switched on after Home, because Home would switch it off again.
  editor.handle(actionKey(ToggleInsert));
  editor.handle(characterKey('x'));
  editor.handle(actionKey(Left));  // places 'x' inserted, then switches insert off
  EXPECT_EQ(editor.text(), "x1234");
  EXPECT_FALSE(editor.insertMode());
  // Placing 'x' at 0 moves the cursor to 1, and Left then takes it back to 0.
  EXPECT_EQ(editor.cursor(), 0u);
}

TEST(LineEditor, ChangeReportsFirstChangedPositionAndOldLength) {
  LineEditor editor;
  for (char c : std::string("12345")) editor.handle(characterKey(static_cast<std::uint8_t>(c)));
  editor.placePending();
  // Taking the change left by the typing clears it, so the checks below see only what the later
  // keys do.
  ASSERT_TRUE(editor.takeChange().has_value());
  editor.handle(actionKey(Home));
  editor.handle(actionKey(Right));
  EXPECT_FALSE(editor.takeChange().has_value());  // moves change no text
  editor.handle(actionKey(EraseToEnd));
  const auto change = editor.takeChange();
  ASSERT_TRUE(change.has_value());
  EXPECT_EQ(change->from, 1u);
  // The length is the one before the cut: the text now ends at 1, so cells 1 to 4 are left to
  // blank.
  EXPECT_EQ(change->oldLength, 5u);
}

TEST(LineEditor, MergedChangeKeepsTheLengthTheScreenShows) {
  // One key places the pending group (the text grows to 12) and then cuts
  // the text back to 7: the screen still shows the 5 characters of before,
  // so no cell past them may be blanked.
  LineEditor editor;
  for (char c : std::string("12345")) editor.handle(characterKey(static_cast<std::uint8_t>(c)));
  editor.placePending();
  ASSERT_TRUE(editor.takeChange().has_value());
  editor.handle(actionKey(Home));
  editor.handle(actionKey(ToggleInsert));
  for (char c : std::string("abcdefg")) editor.handle(characterKey(static_cast<std::uint8_t>(c)));
  // The seven characters are still pending when this key arrives. Placing them records position 0
  // and length 5; the cut at cursor 7 would record length 12, but merging keeps the smaller
  // position and the first length.
  editor.handle(actionKey(EraseToEnd));
  EXPECT_EQ(editor.text(), "abcdefg");
  const auto change = editor.takeChange();
  ASSERT_TRUE(change.has_value());
  EXPECT_EQ(change->from, 0u);
  EXPECT_EQ(change->oldLength, 5u);
}

TEST(LineEditor, BreakAndEnterFinishWithTheCursorAtTheEnd) {
  LineEditor editor;
  editor.handle(characterKey('6'));
  // Home places the '6' and moves the cursor to 0, so the 1 expected below shows that Break itself
  // moved it to the end.
  editor.handle(actionKey(Home));
  EXPECT_EQ(editor.handle(actionKey(Break)), LineEditor::Outcome::Break);
  EXPECT_EQ(editor.cursor(), 1u);
  EXPECT_EQ(editor.text(), "6");
}

}  // namespace
}  // namespace torvanel
