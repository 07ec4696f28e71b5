/*
 * Turns a command line into one run of rating cards and an exit status. runCardProgram parses the
 * arguments first; help, version and usage errors end there, and the other runs go on to rateCard.
 * That function opens the output before any input, writes the header, then takes the files in
 * turn, either through a CardPipeline with several threads or through a RowReader and RowRater on
 * this one. Both ways report to the same CardOutcomes, which feeds the printer, the report lines
 * and the totals. The status is worked out last, after the pipeline has ended, the printer is
 * given back and the output is flushed.
 */
#include "card/card_run.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "card/card_pipeline.h"
#include "card/card_rows.h"
#include "card/row_rating.h"
#include "card/row_reader.h"
#include "common/run_error.h"
#include "dialogue/printed_answer.h"

namespace torvanel::card {

namespace {

constexpr std::string_view kStandardInputName = "(standard input)";

// The limits 64 and 10 are written out by hand here, so they have to be changed together with
// kMostJobs and kMostAutomaticJobs.
constexpr std::string_view kUsage =
    "Usage: torvanel-card [OPTION]... [FILE]...\n"
    "Rate a card of running lines: one row per horse, the fields in the order\n"
    "Horse ID, Distance, A-TIME, B-TIME, LB1, LB2, VARIANT, and one row of\n"
    "figures (EPR, FFR, TPR, E%, S-RATE) written per horse.\n"
    "\n"
    "With no FILE, or when FILE is -, read standard input.\n"
    "\n"
    "  -f, --format=FORMAT      write FORMAT: csv (the default), tsv or text\n"
    "  -s, --separator=SEP      fields are separated by SEP: comma, semicolon or tab\n"
    "                             (the characters , ; and a tab also do); by default\n"
    "                             the one that each file's first row uses most\n"
    "  -o, --output=FILE        write the figures to FILE instead of standard output\n"
    "  -p, --print              send each rated horse's summary line to the printer,\n"
    "                             all in one job\n"
    "  -j, --jobs=N             work on N threads at once (1 to 64): one reads and\n"
    "                             writes, the others rate the rows (from 8 on, one\n"
    "                             of them writes); with 1, one thread does all; by\n"
    "                             default one for each CPU the program may use, at\n"
    "                             most 10\n"
    "      --help               display this help and exit\n"
    "      --version            output version information and exit\n"
    "\n"
    "Every row that cannot be rated is reported on standard error as\n"
    "FILE:LINE: FIELD: REASON: TEXT and in its row's error column.\n"
    "\n"
    "Exit status:\n"
    " 0  if every row was rated,\n"
    " 1  if some rows were not rated, or the printer failed,\n"
    " 2  if the arguments were wrong or a file could not be read or written.\n"
    "\n"
    "Full documentation: man torvanel-card\n";

constexpr std::string_view kVersion =
    "torvanel-card (TORVANEL) 1.0.0\n"
    "Copyright (C) 2026 TORVANEL developers.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

std::optional<CardFormat> formatNamed(std::string_view name) {
  if (name == "csv") return CardFormat::Csv;
  if (name == "tsv") return CardFormat::Tsv;
  if (name == "text") return CardFormat::Text;
  return std::nullopt;
}

std::optional<char> separatorNamed(std::string_view name) {
  if (name == "comma" || name == ",") return ',';
  if (name == "semicolon" || name == ";") return ';';
  if (name == "tab" || name == "\t") return '\t';
  return std::nullopt;
}

// Takes plain decimal digits only, so a sign, a space or an empty text is refused; leading zeros
// are accepted, as in 007 for 7.
std::optional<unsigned> jobsNamed(std::string_view name) {
  unsigned jobs = 0;
  for (const char c : name) {
    // The limit is tested before the next digit is added, so jobs never passes 649 (64 * 10 + 9)
    // and cannot wrap around, however long the text. With 999 the third digit finds jobs at 99 and
    // stops.
    if (c < '0' || c > '9' || jobs > kMostJobs) return std::nullopt;
    jobs = jobs * 10 + static_cast<unsigned>(c - '0');
  }
  if (name.empty() || jobs < 1 || jobs > kMostJobs) return std::nullopt;
  return jobs;
}

ParsedArguments usageError(std::string message) {
  ParsedArguments parsed;
  parsed.action = ParsedArguments::Action::UsageError;
  parsed.message = std::move(message);
  return parsed;
}

// Sets the option `name` ("format", "separator", "jobs", "output") to `value`; a
// message when the value is not one it takes.
std::string setValue(CardOptions& options, std::string_view name, std::string_view value) {
  if (name == "format") {
    const std::optional<CardFormat> format = formatNamed(value);
    if (!format) return "invalid format '" + std::string(value) + "' (csv, tsv or text)";
    options.format = *format;
  } else if (name == "separator") {
    const std::optional<char> separator = separatorNamed(value);
    if (!separator) return "invalid separator '" + std::string(value) + "' (comma, semicolon or tab)";
    options.separator = *separator;
  } else if (name == "jobs") {
    const std::optional<unsigned> jobs = jobsNamed(value);
    if (!jobs) return "invalid number of jobs '" + std::string(value) + "' (1 to " + std::to_string(kMostJobs) + ")";
    options.jobs = *jobs;
  } else {
    // Everything not named above lands here, so a new option in kOptions that takes a value needs
    // its own branch, or it would set the output file. Any text is accepted, the empty one too,
    // which means the standard output.
    options.output = value;
  }
  return {};
}

struct OptionName {
  // '\0' for an option that has only a long name.
  char letter;
  std::string_view name;
  bool takesValue;
};
// The names start with seven different letters, so one letter is enough for each today: --f is
// --format. A new name that shares a start with another makes the shared part ambiguous.
constexpr OptionName kOptions[] = {
    {'f', "format", true}, {'s', "separator", true}, {'o', "output", true}, {'p', "print", false},
    {'j', "jobs", true},   {'\0', "help", false},    {'\0', "version", false},
};

// A long option may be abbreviated to any unambiguous start of its name.
const OptionName* longOption(std::string_view name, bool& ambiguous) {
  const OptionName* found = nullptr;
  ambiguous = false;
  for (const OptionName& option : kOptions) {
    // An exact name wins at once, so an option stays reachable even if its name is also the start
    // of a longer one.
    if (option.name == name) return &option;
    if (option.name.starts_with(name)) {
      // From the second match on this stays true. The empty name in --=x is a start of every
      // option and so is ambiguous.
      ambiguous = found != nullptr;
      found = &option;
    }
  }
  return ambiguous ? nullptr : found;
}

const OptionName* shortOption(char letter) {
  for (const OptionName& option : kOptions) {
    if (option.letter == letter) return &option;
  }
  return nullptr;
}

}  // namespace

std::string_view usageText() { return kUsage; }
std::string_view versionText() { return kVersion; }

namespace {

// The arguments, read one after another; `at` is the one being read.
struct ArgumentReader {
  std::span<const std::string_view> arguments;
  std::size_t at = 0;
  ParsedArguments parsed;

  // The value of an option that takes one: the rest of this argument, or
  // else the next argument.
  std::optional<std::string_view> value(std::string_view rest) {
    if (!rest.empty()) return rest;
    // Moves `at` onto the value, so the loop in parseArguments steps past it and does not read it
    // as an option or a file. The value is taken even when it begins with a dash.
    if (at + 1 < arguments.size()) return arguments[++at];
    return std::nullopt;
  }
  // --help, --version or --print. Each of the option readers below returns
  // false, with the usage error set, when the option is wrong.
  bool flag(const OptionName& option) {
    if (option.name == "help") parsed.action = ParsedArguments::Action::Help;
    // Help outranks version in either order: a later --help overwrites Version, while a later
    // --version leaves Help alone.
    if (option.name == "version" && parsed.action != ParsedArguments::Action::Help) {
      parsed.action = ParsedArguments::Action::Version;
    }
    if (option.name == "print") parsed.options.print = true;
    return true;
  }
  bool fail(std::string message) {
    // Replaces the whole result, so options, files and a --help read before the error are dropped.
    parsed = usageError(std::move(message));
    return false;
  }
  bool set(const OptionName& option, std::string_view value) {
    std::string message = setValue(parsed.options, option.name, value);
    return message.empty() || fail(std::move(message));
  }
  // --name, --name=value, --name value; a name may be shortened.
  bool longOptionArgument(std::string_view argument) {
    const std::string_view body = argument.substr(2);
    // Only the first equals sign divides name from value: --output=a=b names the file a=b. Without
    // one, substr takes the whole body as the name.
    const std::size_t equals = body.find('=');
    bool ambiguous = false;
    const OptionName* option = longOption(body.substr(0, equals), ambiguous);
    if (option == nullptr) {
      return fail(ambiguous ? "option '" + std::string(argument) + "' is ambiguous"
                            : "unrecognized option '" + std::string(argument) + "'");
    }
    const std::string name = "option '--" + std::string(option->name) + "'";
    if (!option->takesValue)
      return equals == std::string_view::npos ? flag(*option) : fail(name + " doesn't allow an argument");
    // The value goes straight to set, not through value(), so that an empty one as in --jobs=
    // counts as given and does not swallow the next argument.
    if (equals != std::string_view::npos) return set(*option, body.substr(equals + 1));
    const std::optional<std::string_view> given = value({});
    return given ? set(*option, *given) : fail(name + " requires an argument");
  }
  // -p, -fcsv, -f csv, bundled: -pf csv.
  bool shortOptionsArgument(std::string_view argument) {
    for (std::size_t letter = 1; letter < argument.size(); ++letter) {
      const OptionName* option = shortOption(argument[letter]);
      const std::string quoted = "'" + std::string(1, argument[letter]) + "'";
      if (option == nullptr) return fail("invalid option -- " + quoted);
      if (!option->takesValue) {
        flag(*option);
        continue;
      }
      const std::optional<std::string_view> given = value(argument.substr(letter + 1));
      // An option with a value ends the bundle, since the rest of the argument is its value:
      // -pfcsv sets print, then the format csv, while -fp asks for a format named p.
      return given ? set(*option, *given) : fail("option requires an argument -- " + quoted);
    }
    return true;
  }
};

}  // namespace

ParsedArguments parseArguments(std::span<const std::string_view> arguments) {
  ArgumentReader reader{arguments, 0, {}};
  bool optionsEnded = false;
  // Files and options may be mixed in any order. The index lives in the reader because value() may
  // advance it too.
  for (; reader.at < arguments.size(); ++reader.at) {
    const std::string_view argument = arguments[reader.at];
    if (optionsEnded || argument == "-" || !argument.starts_with('-')) {
      reader.parsed.options.files.emplace_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (!(argument.starts_with("--") ? reader.longOptionArgument(argument)
                                            : reader.shortOptionsArgument(argument))) {
      // The first error ends the reading, so its message is the one reported and no later argument
      // can alter the result.
      break;
    }
  }
  return reader.parsed;
}

namespace {

// The printer for the whole card: one job, opened by the first byte. A
// failure is reported once; no more lines are sent after it.
class CardPrinter {
 public:
  CardPrinter(PrinterChannel* printer, CardFiles& files) : printer_(printer), files_(files) {}

  void print(const RatedRow& rated) {
    // A null printer means that printing was not asked for. After a failure the remaining rows are
    // passed over without a word, so the card itself is still completed.
    if (printer_ == nullptr || failed_) return;
    attempt([&] { printSummaryLine(*printer_, rated.figures, rated.shown[2], rated.shown[3]); });
  }
  // Gives the printer back: a job on the print queue is finished here.
  void finish() {
    if (printer_ == nullptr) return;
    // Skipped after a failure, so that a broken printer is not reported a second time; the close
    // below runs either way.
    if (!failed_) attempt([&] { printer_->closeReportingFailure(); });
    printer_->closeIgnoringFailure();
  }
  bool failed() const { return failed_; }

 private:
  template <typename Step>
  void attempt(Step step) {
    // Only a ProgramEnding is turned into a report and the failed_ mark; any other exception
    // passes through to the caller.
    try {
      step();
    } catch (const ProgramEnding& ending) {
      failed_ = true;
      files_.report(std::string(kProgramName) + ": printer: " + std::string(runErrorMessage(ending.code)));
    }
  }

  PrinterChannel* printer_;
  CardFiles& files_;
  bool failed_ = false;
};

// Kept as two flags because they lead to different statuses: refused rows give 1, while files that
// cannot be read or written give 2.
struct CardTotals {
  bool someNotRated = false;
  bool trouble = false;
};

void reportSystem(CardFiles& files, std::string_view name, std::string_view reason) {
  files.report(std::string(kProgramName) + ": " + std::string(name) + ": " + std::string(reason));
}

// Where the rows' outcomes go: a rated row's summary line to the printer, a
// refused row's report to standard error, and the totals for the status.
class CardOutcomes : public RowOutcomes {
 public:
  CardOutcomes(CardPrinter& printer, CardFiles& files, CardTotals& totals)
      : printer_(printer), files_(files), totals_(totals) {}

  void rated(const RatedRow& rated) override { printer_.print(rated); }
  void refused(std::string_view file, std::size_t line, std::string error) override {
    totals_.someNotRated = true;
    files_.report(std::string(file) + ":" + std::to_string(line) + ": " + error);
  }
  void readFailed(std::string_view file, std::string_view reason) override {
    reportSystem(files_, file, reason);
    // Rows that were rated before the read failed stay in the output; only the status shows that
    // the file was not finished.
    totals_.trouble = true;
  }

 private:
  CardPrinter& printer_;
  CardFiles& files_;
  CardTotals& totals_;
};

// The threads at work: as asked, or one for each usable CPU up to the most
// taken by itself.
unsigned jobsFor(const CardOptions& options, CardFiles& files) {
  if (options.jobs != 0) return options.jobs;
  // A reported count of 0 still gives one thread, and 16 CPUs give 10. A number from --jobs is not
  // cut to 10, as it was checked against kMostJobs when parsed.
  return std::clamp(files.usableProcessors(), 1u, kMostAutomaticJobs);
}

}  // namespace

int rateCard(const CardOptions& options, CardFiles& files, PrinterChannel* printer) {
  std::string failure;
  // Opened before any input, so a run with nowhere to write ends without rating a row.
  const std::unique_ptr<BlockOutput> output = files.openOutput(options.output, failure);
  if (!output) {
    reportSystem(files, options.output, failure);
    return kTrouble;
  }
  CardWriter writer(options.format, *output);
  // Has to come before the pipeline is made, as that writes its rows to the same output.
  writer.writeHeader();
  CardPrinter cardPrinter(options.print ? printer : nullptr, files);
  CardTotals totals;
  CardOutcomes outcomes(cardPrinter, files, totals);
  // With more than one job, the rows are rated on the other threads.
  const unsigned jobs = jobsFor(options, files);
  std::optional<CardPipeline> pipeline;
  // This thread counts as one of the jobs: 4 jobs give the pipeline 3 more threads, and 1 job
  // makes no pipeline at all.
  if (jobs > 1) pipeline.emplace(jobs - 1, options.format, options.print, *output, outcomes);
  RowRater rater;
  const std::vector<std::string> names =
      options.files.empty() ? std::vector<std::string>{"-"} : options.files;
  for (const std::string& name : names) {
    const std::string_view shownName = name == "-" ? kStandardInputName : std::string_view(name);
    const std::unique_ptr<BlockInput> input = files.openInput(name, failure);
    if (!input) {
      // After the rows of the files before.
      if (pipeline) pipeline->finish();
      // The pipeline is finished first so that the reports come in the order of the files. It is
      // then used again for the files that follow.
      reportSystem(files, shownName, failure);
      totals.trouble = true;
      continue;
    }
    if (pipeline) {
      pipeline->rateFile(*input, shownName, options.separator);
      continue;
    }
    // A new reader and firstRow flag for each file, so a separator found in one file is not
    // carried into the next and each may open with its own header row.
    RowReader reader(*input, options.separator);
    bool firstRow = true;
    rater.rateRows(reader, shownName, firstRow, writer, outcomes);
    // Asked only after the rows, since a failed read ends the rows like the end of the file does
    // and would otherwise pass unnoticed.
    if (!reader.failure().empty()) outcomes.readFailed(shownName, reader.failure());
  }
  // Ends the pipeline before the printer is closed and the output flushed, because it still holds
  // references to the outcomes and the output, and rows in work may yet reach both.
  pipeline.reset();
  cardPrinter.finish();
  // No write is checked earlier in this function, so this flush is where a full disk becomes
  // status 2.
  if (!output->flush()) {
    reportSystem(files, options.output.empty() || options.output == "-" ? "standard output" : options.output,
                 output->failure());
    totals.trouble = true;
  }
  // Trouble outranks refused rows: a run with a missing file and a bad row ends with 2, not 1.
  if (totals.trouble) return kTrouble;
  if (totals.someNotRated || cardPrinter.failed()) return kSomeNotRated;
  return kAllRated;
}

int runCardProgram(std::span<const std::string_view> arguments, CardFiles& files, PrinterChannel* printer) {
  const ParsedArguments parsed = parseArguments(arguments);
  switch (parsed.action) {
    case ParsedArguments::Action::UsageError:
      files.report(std::string(kProgramName) + ": " + parsed.message);
      files.report("Try '" + std::string(kProgramName) + " --help' for more information.");
      return kTrouble;
    case ParsedArguments::Action::Help:
    case ParsedArguments::Action::Version: {
      std::string failure;
      // The empty name is the standard output, so --help and --version ignore a file given with
      // --output.
      const std::unique_ptr<BlockOutput> output = files.openOutput({}, failure);
      if (!output) return kTrouble;
      output->write(parsed.action == ParsedArguments::Action::Help ? kUsage : kVersion);
      if (!output->flush()) {
        reportSystem(files, "standard output", output->failure());
        return kTrouble;
      }
      return kAllRated;
    }
    case ParsedArguments::Action::Rate:
      break;
  }
  return rateCard(parsed.options, files, printer);
}

}  // namespace torvanel::card
