#include "tests/transcript.h"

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

Transcript& Transcript::exampleUpToEpr() {
  return entry("Distance   ", "6").empty()
      .entry("A-TIME   ", "45.4").empty()
      .entry("B-TIME   ", "111.2").empty()
      .entry("LB1   ", "2").empty()
      .entry("LB2   ", "1.5").empty()
      .line("TIMES  45.4    111.2 ").empty()
      .line("LENGTHS  2    1.5   DISTANCE  6 ").empty()
      .entry("VARIANT  ", "17").empty()
      .line("EPR  90.99999   FFR 81.50002 ").empty();
}

Transcript& Transcript::exampleAnswer() {
  return exampleUpToEpr()
      .line("TPR 172.5  E% 52  S-RATE 941 ").empty()
      .entry("Press ENTER to continue ", "");
}

}  // namespace torvanel::testing
