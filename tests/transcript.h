// Expected output of the program on a redirected standard output, built line
// by line as the program writes it (every line ends with CR LF).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace torvanel::testing {

// The instruction screen's rows 1 to 22 as they stand on the screen, and the
// question of row 23 (its "? " and the answer follow it).
const std::vector<std::string>& instructionRows();
inline constexpr std::string_view kInstructionQuestion =
    "         DO YOU WANT A PRINTED ANSWER?... 2=NO..3=YES..ENTER";

class Transcript {
 public:
  Transcript& line(std::string_view text) {
    bytes_ += text;
    bytes_ += "\r\n";
    return *this;
  }
  Transcript& empty() { return line(""); }
  // A prompt and the answer typed at it.
  Transcript& entry(std::string_view prompt, std::string_view typed) {
    bytes_ += prompt;
    bytes_ += "? ";
    return line(typed);
  }
  Transcript& text(std::string_view raw) {
    bytes_ += raw;
    return *this;
  }
  Transcript& instructionScreen(std::string_view answer);
  // From the 13 blanks of the closing screen to the start-over answer.
  Transcript& closingScreen(std::string_view answer);
  // The example running line (6 furlongs, 45.4, 111.2, 2, 1.5, variant 17),
  // from its first entry to the "EPR " line and its empty line.
  Transcript& exampleUpToEpr();
  // The whole screen answer of the example, up to the answered pause.
  Transcript& exampleAnswer();
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace torvanel::testing
