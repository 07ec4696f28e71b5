/*
 * Checks how a row's fields become entries, figures or an error. The rows are built in memory by
 * rowOf, with no RowReader taking part, and go through rateRow. One test holds a number field to
 * what promptNumber makes of the same typed line; a table of cases then holds whole rows to their
 * shown figures or their error text. The last tests cover quote faults, one RatedRow used for
 * several rows, and the text that shownNumber gives.
 */
#include "card/row_rating.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "card/memory_input.h"
#include "console/console.h"
#include "console/prompted_entry.h"
#include "console/redirected_keys.h"
#include "tests/test_support.h"

namespace torvanel::card {
namespace {

// The count follows the list, so a list of three or eight fields makes a row that rateRow refuses
// for its number of fields. Quote faults are not set here; a test that needs one sets it on the
// row afterwards.
Row rowOf(const std::vector<std::string>& fields) {
  Row row;
  row.line = 1;
  row.fieldCount = fields.size();
  for (const std::string& text : fields) row.fields.push_back(Field{text});
  return row;
}

// The worked example's fields with one of them replaced.
std::vector<std::string> exampleWith(std::size_t index, std::string text) {
  // The index is a place in kFieldNames: 0 is the identifier, 1 the Distance, 6 the VARIANT. The
  // same entry stands one lower in RatedRow's arrays, so field 1 is entries[0].
  std::vector<std::string> fields{"ABC", "6", "45.4", "111.2", "2", "1.5", "17"};
  fields[index] = std::move(text);
  return fields;
}

// What a typed line gives at the program's own number prompt, read once as
// a line taken whole and once key by key through the line editor: the value,
// or nullopt when the prompt refused the line (and then read the next one).
std::optional<float> promptValue(const std::string& typed, bool wholeLines) {
  // A refused line makes the prompt ask again, so a second line must be waiting for it. Getting
  // 4242 back shows that the refusal used up the typed line and no more.
  constexpr float kAfterRefusal = 4242.0f;
  const std::string answers = typed + "\n4242\n";
  testing::StringSink sink;
  testing::BufferedStringSource buffered(answers, 4096);
  testing::StringByteSource bytes(answers);
  // The casts give both arms of the choice one type, ByteSource&.
  RedirectedKeys keys(wholeLines ? static_cast<ByteSource&>(buffered) : static_cast<ByteSource&>(bytes));
  Console console(ConsoleDevices::stream(sink));
  const float value = promptNumber(console, keys, "Distance   ");
  // Flushed before the sink is searched, so that a refusal message still held by the console is
  // not missed.
  console.flush();
  if (sink.bytes().find("Redo from start") != std::string::npos) {
    EXPECT_EQ(value, kAfterRefusal);
    return std::nullopt;
  }
  return value;
}

// Every number field is read as the prompt reads the same typed line: the
// same value to the bit, or a refusal where the prompt refuses.
TEST(CardRowRating, EntriesReadAsThePromptReadsThem) {
  const std::string typed[] = {
      "6",         "45.4",         " 45.4",       "45.4 ",      "1 2 3",
      "- 5",       "-0",           ".5",          "5.",         "007",
      "1d3",       "1.5E-2",       "1E",          "E5",         "-",
      ".",         "..",           "5!",          "5#",         "5%",
      "5&",        "100000&",      "&H1F",        "&h1f",       "&O17",
      "&17",       "&HFFFF",       "&HFFFF&",     "&H80000000", "&HFFFF%",
      "123456789", "3.4028235E38", "1E-40",       "1E-46",      "",
      "   ",       "12X",          "1,2",         "5,",         "5 X",
      "1.2.3",     "--5",          "$5",          "&H 1F",      "1:11.2",
      "1E39",      "3.4028236E38", "1E400",       "40000%",     "1.5%",
      "1.5&",      "1E2&",         "&H80000000&", "&H10000%",   "12345678901234567890",
  };
  for (const std::string& text : typed) {
    RatedRow rated;
    rateRow(rowOf(exampleWith(1, text)), rated);
    // entryRead is looked at rather than rated: a distance of 0 is read well and still stops the
    // arithmetic later, which is no matter here.
    const bool cardRead = rated.entryRead[0];
    for (const bool wholeLines : {true, false}) {
      const std::optional<float> prompt = promptValue(text, wholeLines);
      // An ASSERT, since the comparison below dereferences the prompt's value and must not be
      // reached without one.
      ASSERT_EQ(cardRead, prompt.has_value()) << "«" << text << "»";
      if (cardRead) {
        // Compared as bits because 0 and -0 are equal as floats, and the typed line «-0» would not
        // show a lost sign.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(rated.entries[0]), std::bit_cast<std::uint32_t>(*prompt)) << text;
      }
    }
  }
}

struct RatingCase {
  const char* name;
  std::vector<std::string> fields;
  std::string error;                 // "" when rated
  std::vector<std::string> shown{};  // EPR, FFR, TPR, E%, S-RATE when rated
};

class RatingCases : public ::testing::TestWithParam<RatingCase> {};

TEST_P(RatingCases, RatesOrSaysWhy) {
  const RatingCase& c = GetParam();
  RatedRow rated;
  rateRow(rowOf(c.fields), rated);
  std::string error;
  if (rated.error.any()) {
    error = std::string(rated.error.field) + ": " + std::string(rated.error.reason) + ": " + rated.error.text;
  }
  EXPECT_EQ(error, c.error);
  EXPECT_EQ(rated.rated, c.error.empty());
  // rateRow does not clear the shown figures, and a failure in S-RATE comes after the first four
  // are stored, so a refused row's figures mean nothing.
  if (!rated.rated) return;
  std::vector<std::string> shown;
  for (const float figure : rated.shown) shown.push_back(shownNumber(figure));
  EXPECT_EQ(shown, c.shown);
}

// These stand on either side of kLongestEntry. They must stay above kRatingCases, which copies
// them while the file's globals are initialized in order.
const std::string k255(255, 'N');
const std::string k256(256, 'N');

// Where several fields are bad the first is named: «x» as Distance wins over «1E39» as A-TIME. An
// empty B-TIME reads as 0 and is then refused as zero, with no text after the reason.
const RatingCase kRatingCases[] = {
    {"WorkedExample", exampleWith(0, "ABC"), "", {"90.99999", "81.50002", "172.5", "52", "941"}},
    {"NegativeFigures",
     {"X1", "6", "66", "131.2", "1", ".5", "17"},
     "",
     {"-11", "84.50002", "73.50002", "-15", "736"}},
    {"RouteWithVariant",
     {"R", "8.5", "111.4", "144.2", "1", ".5", "15"},
     "",
     {"86.39999", "83.10002", "169.5", "50", "944"}},
    {"NoTableDistance",
     {"D", "10", "112", "203.2", "1", ".5", "17"},
     "",
     {"84", "100.5", "184.5", "45", "66924"}},
    {"EmptyIdentifier", exampleWith(0, ""), "", {"90.99999", "81.50002", "172.5", "52", "941"}},
    {"Identifier255", exampleWith(0, k255), "", {"90.99999", "81.50002", "172.5", "52", "941"}},
    {"Identifier256", exampleWith(0, k256), "Horse ID: longer than 255 characters: " + k256},
    {"NotANumber", exampleWith(3, "1:11.2"), "B-TIME: not a number: 1:11.2"},
    {"CommaRefused", exampleWith(4, "1,2"), "LB1: not a number: 1,2"},
    {"SecondItemRefused", exampleWith(5, "5 X"), "LB2: not a number: 5 X"},
    {"NumberOverflow", exampleWith(2, "1E39"), "A-TIME: overflow: 1E39"},
    {"JustBeyondTheFloats", exampleWith(1, "3.4028236E38"), "Distance: overflow: 3.4028236E38"},
    {"TypeMismatch", exampleWith(6, "40000%"), "VARIANT: type mismatch: 40000%"},
    {"FirstRefusalNamed", {"A", "x", "1E39", "6", "6", "6", "6"}, "Distance: not a number: x"},
    {"EntryLongerThanALine", exampleWith(4, std::string(256, '1')),
     "LB1: longer than 255 characters: " + std::string(256, '1')},
    {"BTimeZero", exampleWith(3, "0"), "B-TIME: zero: 0"},
    {"BTimeMinusZero", exampleWith(3, "-0"), "B-TIME: zero: -0"},
    {"BTimeEmpty", exampleWith(3, ""), "B-TIME: zero: "},
    {"DivisionByZero",
     {"Z", "6", "44", "146", "0", "0", "17"},
     "figures: Division by zero: at address 1F3A:01A5"},
    {"ZeroByZero", {"Z", "6", "64", "146", "0", "0", "17"}, "figures: Overflow: at address 1F3A:01A5"},
    {"DivisionByZeroAfterTheVariant",
     {"Z", "8.5", "111", "177", "0", "0", "3"},
     "figures: Division by zero: at address 1F3A:02DA"},
    {"DistanceZeroFailsSRate",
     {"Z", "0", "46", "111.2", "0", "0", "17"},
     "figures: Division by zero: at address 1F7E:005C"},
    {"TooFewFields", {"A", "6", "45.4"}, "row: too few fields: 3 of 7"},
    {"TooManyFields", {"A", "6", "45.4", "111.2", "2", "1.5", "17", "x"}, "row: too many fields: 8 of 7"},
};

// The case's name becomes part of the test's name, so it must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Card, RatingCases, ::testing::ValuesIn(kRatingCases),
                         [](const ::testing::TestParamInfo<RatingCase>& info) { return info.param.name; });

TEST(CardRowRating, QuoteFaultsNameTheirField) {
  // «45» is a good number, so a refusal can come only from the fault set on the field.
  Row row = rowOf(exampleWith(2, "45"));
  row.fields[2].quoteFault = QuoteFault::TextAfterClose;
  RatedRow rated;
  rateRow(row, rated);
  EXPECT_EQ(rated.error.field, "A-TIME");
  EXPECT_EQ(rated.error.reason, "text after the closing quote");
  row.fields[2].quoteFault = QuoteFault::Unclosed;
  // The same record again: the new reason appears only if rateRow clears the old error first, as
  // refuse keeps the first one it is given.
  rateRow(row, rated);
  EXPECT_EQ(rated.error.reason, "no closing quote");
}

// The record is reused from row to row: nothing of a row outlasts it.
TEST(CardRowRating, NothingCarriesOverToTheNextRow) {
  RatedRow rated;
  rateRow(rowOf({"A", "8.5", "111.4", "144.2", "1", ".5", "15"}), rated);
  rateRow(rowOf(exampleWith(0, "ABC")), rated);
  RatedRow fresh;
  rateRow(rowOf(exampleWith(0, "ABC")), fresh);
  EXPECT_EQ(rated.shown, fresh.shown);
  // Two fields are too few, so no entry is read, not even to refuse «x»; the identifier is still
  // kept. The flags left true by the row before must be false again.
  rateRow(rowOf({"B", "x"}), rated);
  EXPECT_FALSE(rated.rated);
  EXPECT_EQ(rated.figures.horseId, "B");
  EXPECT_EQ(rated.entryRead, (std::array<bool, kEntries>{}));
}

TEST(CardRowRating, ShownNumbersDropOnlyTheSignBlank) {
  EXPECT_EQ(shownNumber(90.99999f), "90.99999");
  EXPECT_EQ(shownNumber(-11.0f), "-11");
  EXPECT_EQ(shownNumber(0.25f), ".25");
  EXPECT_EQ(shownNumber(-0.0f), "0");
  // Seven digits are shown, and 1.6777205 lies halfway between two of them: it goes up to
  // 1.677721.
  EXPECT_EQ(shownNumber(16777205.0f), "1.677721E+07");
}

}  // namespace
}  // namespace torvanel::card
