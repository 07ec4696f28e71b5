#include "tests/transcript.h"

#include "tests/printed_example.h"

namespace torvanel::testing {

// Written out here as a user reads it on the screen, independently of the
// program's own table.
const std::vector<std::string>& instructionRows() {
  static const std::vector<std::string> rows{
      "",
      std::string(26, ' ') + "TORVANEL INSTRUCTIONS",
      "USE 4 FURLONG CALL FOR A-TIME ON SPRINTS OR 6 FURLONG CALL ON ROUTES,",
      "USE FINAL CALL FOR B-TIME.",
      "",
      "TRACK VARIANT IS THE RACING FORM VARIANT AS PRINTED IN FORM. ",
      "",
      "CONVERT FIFTHS FRACTIONS TO TENTHS.1/5=.2; 2/5=.4;3/5=.6;4/5=/8.......",
      "LB'S:",
      "      NS=.06, HD=.15,NK=.2, 1/4=.25, 1/2=.5 FOR LB'S (LB=LENGTHS BACK)",
      "Distances:",
      "      4.5=4.5f.. 5f 5.5f 6f 6.5f 7f 7.5f 14=1mi40 17=1mi70 8f 8.5f 9f 9.5f ",
      "Rating:",
      "      EPR=EARLY RATING , FFR=FINAL RATING, (EPR+FFR=TPR)",
      "      TPR=TOTAL RATING,  E%=EPR/FFR,  S-RATE = SPRINT RATING",
      "",
      "RESOURCE BOOK FOR TPR'S...MODERN PACE HANDICAPPING-TOM BROHAMER",
      "RESOURCE BOOK FOR S-RATE...PICKING WINNERS-ANDREW BEYER 1975",
      "THIS PROGRAM IS NOT AFFILIATED WITH THE ABOVE BOOKS OR THEIR AUTHORS",
      "",
      "TORVANEL IS NOT AFFILIATED TO ABOVE AUTHORS OR BOOKS ",
      "",
  };
  return rows;
}

Transcript& Transcript::instructionScreen(std::string_view answer) {
  for (const std::string& row : instructionRows()) line(row);
  return entry(kInstructionQuestion, answer);
}

Transcript& Transcript::closingScreen(std::string_view answer) {
  line("             ");
  return entry("Start over? 2=no...3=Yes ENTER ", answer);
}

// The stream holds the example's screen rows, each ended: an entry's row is
// its prompt, "? " and what was typed, as the stream has them too.
namespace {

constexpr std::size_t kRowsUpToEpr = 18;

}  // namespace

Transcript& Transcript::exampleUpToEpr() {
  const std::vector<std::string> rows = exampleAnswerRows();
  for (std::size_t i = 0; i < kRowsUpToEpr; ++i) line(rows[i]);
  return *this;
}

Transcript& Transcript::exampleAnswer() {
  for (const std::string& row : exampleAnswerRows()) line(row);
  return *this;
}

}  // namespace torvanel::testing
