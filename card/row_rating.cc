#include "card/row_rating.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "console/item_reader.h"
#include "common/run_error.h"
#include "pace/pace_ratings.h"
#include "pace/sprint_rating.h"

namespace torvanel::card {

namespace {

constexpr std::string_view kTooLong = "longer than 255 characters";

// The text of a field for a report: what was kept of it, with "..." when
// more was dropped.
std::string reportText(const Field& field) {
  std::string text(field.text());
  if (field.truncated) text += "...";
  return text;
}

void refuse(RatedRow& rated, std::size_t field, std::string_view reason, const Field& text) {
  if (rated.error.any()) return;
  rated.error = {kFieldNames[field], reason, reportText(text)};
}

// A field with quotes that do not close, or text after the closing quote,
// is no field the program could have been given.
bool readableField(RatedRow& rated, std::size_t index, const Field& field) {
  if (field.quoteFault == QuoteFault::Unclosed) {
    refuse(rated, index, "no closing quote", field);
    return false;
  }
  if (field.quoteFault == QuoteFault::TextAfterClose) {
    refuse(rated, index, "text after the closing quote", field);
    return false;
  }
  if (field.truncated || field.text().size() > kLongestEntry) {
    refuse(rated, index, kTooLong, field);
    return false;
  }
  return true;
}

// A number entry, read as the prompt reads a typed line: the usual plain
// number directly (its echo kept as typed where it is the shown text), any
// other line by the item reader and the rule that nothing but blanks follows
// the item. False for a refused entry.
bool readEntry(RatedRow& rated, std::size_t index, const Field& field, float& value) {
  TypedEcho& echo = rated.echoes[index - 1];
  echo.length = 0;
  if (!readableField(rated, index, field)) return false;
  if (PlainDecimal plain; readPlainNumberLine(field.text(), plain)) {
    value = plain.value;
    if (shownAsTyped(plain.digits, plain.places, field.text().size())) {
      std::memcpy(echo.text, field.text().data(), field.text().size());
      echo.length = static_cast<unsigned char>(field.text().size());
    }
    return true;
  }
  ItemFault fault = ItemFault::None;
  if (const std::optional<float> read = readNumberEntry(field.text(), fault)) {
    value = *read;
    return true;
  }
  refuse(rated, index,
         fault == ItemFault::Overflow       ? "overflow"
         : fault == ItemFault::TypeMismatch ? "type mismatch"
                                            : "not a number",
         field);
  return false;
}

bool readFields(const Row& row, RatedRow& rated) {
  if (row.fieldCount != kRowFields) {
    rated.error = {"row", row.fieldCount < kRowFields ? "too few fields" : "too many fields",
                   std::to_string(row.fieldCount) + " of " + std::to_string(kRowFields)};
    if (row.fieldCount > 0 && readableField(rated, 0, row.fields[0])) {
      rated.figures.horseId = row.fields[0].text();
      rated.idRead = true;
    }
    return false;
  }
  if (readableField(rated, 0, row.fields[0])) {
    rated.figures.horseId = row.fields[0].text();
    rated.idRead = true;
  }
  for (std::size_t entry = 0; entry < kEntries; ++entry) {
    rated.entryRead[entry] = readEntry(rated, entry + 1, row.fields[entry + 1], rated.entries[entry]);
  }
  return !rated.error.any();
}

// The program's own order: the entries into the record, the first half of
// the ratings, the variant, the second half, then S-RATE with TPR and E% kept
// as they were before it.
void rateEntries(RatedRow& rated) {
  RaceFigures& f = rated.figures;
  f.distance = rated.entries[0];
  f.aTime = f.aTimeSeconds = rated.entries[1];
  f.bTime = f.bTimeTyped = rated.entries[2];
  f.lb1 = rated.entries[3];
  f.lb2 = rated.entries[4];
  computeEarlyFinalRatings(f);
  f.variant = rated.entries[5];
  applyVariant(f);
  rated.shown[0] = f.epr;
  rated.shown[1] = f.ffr;
  rated.shown[2] = f.tpr;
  rated.shown[3] = f.ePercent;
  computeSprintRating(f);
  rated.shown[4] = f.sRate;
}

std::string failureText(const ProgramEnding& ending) {
  char address[32];
  std::snprintf(address, sizeof address, "at address %04X:%04X", ending.site.segment, ending.site.offset);
  return address;
}

}  // namespace

void rateRow(const Row& row, RatedRow& rated) {
  static_cast<RunningLine&>(rated.figures) = RunningLine{};
  static_cast<PaceRatingFigures&>(rated.figures) = PaceRatingFigures{};
  static_cast<SprintRatingFigures&>(rated.figures) = SprintRatingFigures{};
  rated.figures.horseId.clear();
  rated.entryRead = {};
  rated.idRead = false;
  rated.rated = false;
  rated.error = {};
  if (!readFields(row, rated)) return;
  // A B-TIME of 0 starts the printed answer over: the program never rates it.
  if (rated.entries[2] == 0) {
    rated.error = {kFieldNames[3], "zero", std::string(row.fields[3].text())};
    return;
  }
  try {
    rateEntries(rated);
  } catch (const ProgramEnding& ending) {
    rated.error = {"figures", runErrorMessage(ending.code), failureText(ending)};
    return;
  }
  rated.rated = true;
}

char* writeShownNumber(float value, char* out) {
  char text[kNumberTextRoom];
  const char* const end = writeNumberText(value, text);
  // The sign position: a blank for a positive number, dropped.
  const char* from = text[0] == ' ' ? text + 1 : text;
  while (from != end) *out++ = *from++;
  return out;
}

std::string shownNumber(float value) {
  char text[kNumberTextRoom];
  return {text, writeShownNumber(value, text)};
}

}  // namespace torvanel::card
