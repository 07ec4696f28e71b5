// Any bytes read as a card file. The rows do not depend on where the reads
// split the input, nor on where the file is cut into blocks of whole rows
// (endOfWholeRows), each read by a reader of its own; every row's fields, written again in quotes, read back as
// the same fields; an unquoted field holds no separator and no line end;
// line numbers only go up; and rating and writing any row keeps one output
// line per row.
//
// Input: the first byte chooses the separator (0-3: found from the first
// row, else comma, semicolon, tab) and the size of the reads (1 to 64 bytes,
// or the whole input); the other bytes are the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "card/card_output.h"
#include "card/memory_input.h"
#include "card/row_rating.h"
#include "card/row_reader.h"
#include "fuzz/fuzz_check.h"

namespace torvanel::card {
namespace {

using fuzzing::check;

class StringOutput : public BlockOutput {
 public:
  std::string bytes;

 protected:
  bool send(std::string_view piece, std::string&) override {
    bytes += piece;
    return true;
  }
};

std::vector<Row> readAll(std::string_view file, char separator, std::size_t piece, char* found = nullptr) {
  MemoryInput input(file, piece);
  RowReader reader(input, separator);
  std::vector<Row> rows;
  Row row;
  while (reader.next(row)) {
    row.fields.resize(std::min(row.fieldCount, RowReader::kKeptFields));
    rows.push_back(row);
  }
  if (found != nullptr) *found = reader.separator();
  return rows;
}

// The rows of the file cut into blocks of at most `window` bytes (more where
// no row ends within them), each read on its own from the line where the
// one before ended.
std::vector<Row> readInBlocks(std::string_view file, char separator, std::size_t window) {
  std::vector<Row> rows;
  std::size_t line = 1;
  while (!file.empty()) {
    const std::string_view held = file.substr(0, window);
    const std::size_t end = endOfWholeRows(held, separator, file.size() <= window);
    if (end == 0) {
      window *= 2;
      continue;
    }
    RowReader reader(held.substr(0, end), separator, line);
    Row row;
    while (reader.next(row)) {
      row.fields.resize(std::min(row.fieldCount, RowReader::kKeptFields));
      rows.push_back(row);
    }
    line = reader.line();
    file.remove_prefix(end);
  }
  return rows;
}

bool sameRows(const std::vector<Row>& a, const std::vector<Row>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].line != b[i].line || a[i].fieldCount != b[i].fieldCount ||
        a[i].fields.size() != b[i].fields.size()) {
      return false;
    }
    for (std::size_t f = 0; f < a[i].fields.size(); ++f) {
      const Field& x = a[i].fields[f];
      const Field& y = b[i].fields[f];
      if (x.text() != y.text() || x.quoted != y.quoted || x.truncated != y.truncated ||
          x.quoteFault != y.quoteFault) {
        return false;
      }
    }
  }
  return true;
}

// The row again, every field in quotes and its quotes doubled.
std::string quotedAgain(const Row& row, char separator) {
  std::string line;
  for (std::size_t f = 0; f < row.fields.size(); ++f) {
    if (f != 0) line += separator;
    line += '"';
    for (const char c : row.fields[f].text()) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  return line + "\n";
}

void checkFile(std::string_view file, char separator, std::size_t piece, std::string_view input) {
  char found = '\0';
  const std::vector<Row> whole = readAll(file, separator, file.size() + 1, &found);
  check(sameRows(whole, readAll(file, separator, piece)), "the rows do not depend on the reads", input);
  check(found == ',' || found == ';' || found == '\t' || whole.empty(), "a separator is found", input);
  if (!whole.empty()) {
    check(sameRows(whole, readInBlocks(file, found, piece)), "the rows do not depend on the blocks", input);
  }
  std::size_t lastLine = 0;
  RatedRow rated;
  StringOutput output;
  CardWriter writer(CardFormat::Csv, output);
  for (const Row& row : whole) {
    check(row.line > lastLine, "line numbers go up", input);
    lastLine = row.line;
    check(row.fieldCount >= 1 && row.fields.size() == std::min(row.fieldCount, RowReader::kKeptFields),
          "a row has its fields", input);
    bool plain = row.fieldCount <= RowReader::kKeptFields;
    for (const Field& field : row.fields) {
      check(field.text().size() <= RowReader::kKeptFieldBytes, "a field keeps at most its limit", input);
      if (!field.quoted) {
        check(field.text().find_first_of(std::string{found, '\r', '\n'}) == std::string::npos,
              "an unquoted field holds no separator and no line end", input);
      }
      plain = plain && !field.truncated && field.quoteFault == QuoteFault::None;
    }
    if (plain) {
      const std::vector<Row> again = readAll(quotedAgain(row, found), found, 7);
      check(again.size() == 1 && again[0].fieldCount == row.fieldCount, "a row written again is one row",
            input);
      for (std::size_t f = 0; f < row.fields.size(); ++f) {
        check(again[0].fields[f].text() == row.fields[f].text(), "a field written again reads the same", input);
      }
    }
    rateRow(row, rated);
    check(rated.rated != rated.error.any(), "a row is rated or says why not", input);
    writer.writeRow(rated);
  }
  output.flush();
  // Outside quotes, exactly one line end per row.
  std::size_t lineEnds = 0;
  bool quoted = false;
  for (const char c : output.bytes) {
    if (c == '"') quoted = !quoted;
    if (c == '\n' && !quoted) ++lineEnds;
  }
  check(lineEnds == whole.size() && !quoted, "one output line per row", input);
}

}  // namespace
}  // namespace torvanel::card

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::uint8_t choice = data[0];
  constexpr char kSeparators[] = {'\0', ',', ';', '\t'};
  const char separator = kSeparators[choice % 4];
  const std::size_t piece = (choice / 4) == 63 ? size : (choice / 4) + 1;
  torvanel::card::checkFile(input.substr(1), separator, piece, input);
  return 0;
}
