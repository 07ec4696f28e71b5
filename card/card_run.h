// One run of torvanel-card: its arguments, the files it rates one after
// another, the output and its reports, and the exit status.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "card/card_input.h"
#include "card/card_output.h"
#include "console/printer_channel.h"

namespace torvanel::card {

inline constexpr std::string_view kProgramName = "torvanel-card";

// Exit status: every row rated; some rows not rated (or the printer failed);
// a usage error, or a file that could not be read or written.
inline constexpr int kAllRated = 0;
inline constexpr int kSomeNotRated = 1;
inline constexpr int kTrouble = 2;

struct CardOptions {
  CardFormat format = CardFormat::Csv;
  char separator = '\0';  // '\0': found from each file's first row
  bool print = false;
  // The threads at work: one reads and writes, the others rate the rows;
  // 1 rates them on that one thread too; 0 as many as the CPUs allow.
  unsigned jobs = 0;
  std::string output;              // "" or "-": the standard output
  std::vector<std::string> files;  // none: the standard input; "-" is it too
};

struct ParsedArguments {
  enum class Action : unsigned char { Rate, Help, Version, UsageError };
  Action action = Action::Rate;
  CardOptions options;
  std::string message;  // for a usage error: what was wrong
};

// GNU style: long options with "=" or a separate value, short ones bundled
// or with their value attached, "--" ending the options.
ParsedArguments parseArguments(std::span<const std::string_view> arguments);

// What a run reads and writes through; the real ones are files and the
// standard streams, the tests' ones memory.
class CardFiles {
 public:
  virtual ~CardFiles() = default;
  // The standard input for "-"; nullptr with the system's reason in
  // `failure` when the file cannot be opened.
  virtual std::unique_ptr<BlockInput> openInput(const std::string& name, std::string& failure) = 0;
  // The standard output for "" and "-".
  virtual std::unique_ptr<BlockOutput> openOutput(const std::string& name, std::string& failure) = 0;
  // Standard error: one report line at a time.
  virtual void report(std::string_view line) = 0;
  // The CPUs that the run may use.
  virtual unsigned usableProcessors() { return 1; }
};

// The most threads a run takes by itself (one reading, eight rating, one
// writing): each rating thread costs some 50 KiB of memory (its stack and
// its block in flight), against a goal of 2 MiB in all, of which the C
// library's mapped code takes some 1 MiB (with 12, the median peak of a
// million rows reached 2 MiB).
inline constexpr unsigned kMostAutomaticJobs = 10;
// The most that --jobs takes.
inline constexpr unsigned kMostJobs = 64;

std::string_view usageText();
std::string_view versionText();

// Rates every file into the output. With `printer`, each rated row's summary
// line goes to it, all in one printer job, given back at the end.
int rateCard(const CardOptions& options, CardFiles& files, PrinterChannel* printer);

// The whole program: arguments to exit status (help and version to the
// output, usage errors to the report).
int runCardProgram(std::span<const std::string_view> arguments, CardFiles& files, PrinterChannel* printer);

}  // namespace torvanel::card
