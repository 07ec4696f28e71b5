#include "card/card_pipeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "card/row_reader.h"

namespace torvanel::card {

namespace {

// A block's output rows, kept until the block is handed on: in a block of
// their own, and what does not fit in a string behind it.
class HeldOutput : public BlockOutput {
 public:
  // The output of a block of usual rows, with room for longer identifiers.
  static constexpr std::size_t kHeldBytes = 48 * 1024;

  HeldOutput() : BlockOutput(kHeldBytes) {}
  // What is held, in order, as pieces to be sent together with those of
  // the blocks after it; then, once they are sent, the output emptied.
  void addPieces(std::vector<std::string_view>& pieces) const {
    pieces.push_back(spilled_);
    pieces.push_back(held());
  }
  void handedOn() {
    spilled_.clear();
    discard();
  }

 protected:
  bool send(std::string_view bytes, std::string&) override {
    spilled_ += bytes;
    return true;
  }

 private:
  std::string spilled_;
};

// What became of one row of a block: rated (no error; with its figures kept
// when the card is printed), or refused on the block's line `line`.
struct Outcome {
  std::size_t line = 0;
  std::string error;
};

// The bytes a block already holds, then the rest of the file.
class ChainedInput : public BlockInput {
 public:
  ChainedInput(std::string_view first, BlockInput& rest) : first_(first), rest_(rest) {}
  long read(char* into, std::size_t room, std::string& failure) override {
    if (first_.empty()) return rest_.read(into, room, failure);
    const std::size_t count = std::min(room, first_.size());
    std::memcpy(into, first_.data(), count);
    first_.remove_prefix(count);
    return static_cast<long>(count);
  }

 private:
  std::string_view first_;
  BlockInput& rest_;
};

// How long a thread that finds nothing to do looks again, giving up the
// processor each time, before it sleeps: about the time a block takes to be
// rated. A wake-up costs the waking thread a system call (a quarter of the
// main thread's time when every block woke a rating thread), and the other
// side is most often only a moment behind.
constexpr std::chrono::microseconds kLookAgain{300};

// True once `ready` holds, looked at again and again for kLookAgain at most.
template <typename Ready>
bool readySoon(Ready ready) {
  const auto deadline = std::chrono::steady_clock::now() + kLookAgain;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace

struct CardPipeline::Block final : RowOutcomes {
  // Filled by the main thread: whole rows up to `rows`, and after them the
  // start of the next block's.
  std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(kBlockBytes);
  std::size_t size = 0;
  std::size_t rows = 0;
  std::string_view file;
  char separator = ',';
  bool startsFile = false;
  // Rated on the main thread while no row of the file was seen: whether the
  // next row is still the file's first (which may be a row of names).
  bool firstRow = false;
  std::string failure;  // the file's read failure, reported after the rows
  bool print = false;

  // Set by the rating.
  HeldOutput output;
  std::vector<Outcome> outcomes;
  std::vector<RatedRow> printed;
  std::size_t lines = 0;  // the lines that the rows take
  bool reports = false;   // a row was refused: its report follows the block's output

  // Its rows rated: set by the thread that rated them, cleared once the
  // block is retired.
  std::atomic<bool> done = false;

  void rated(const RatedRow& row) override {
    if (!print) return;
    printed.push_back(row);
    outcomes.emplace_back();
  }
  void refused(std::string_view, std::size_t line, std::string error) override {
    outcomes.push_back({line, std::move(error)});
    reports = true;
  }
  void readFailed(std::string_view, std::string_view) override {}  // the bytes are in memory
};

CardPipeline::CardPipeline(unsigned threads, CardFormat format, bool print, BlockOutput& output,
                           RowOutcomes& outcomes)
    : format_(format), print_(print), output_(output), outcomes_(outcomes), writer_(format, output) {
  // With many rating threads the main thread's reads and writes are what
  // the rows wait for: one of the threads then writes, and the main thread
  // only reads.
  const bool ownWriter = threads >= kOwnWriterFrom;
  const unsigned rating = threads - (ownWriter ? 1 : 0);
  // A block for every rating thread, one being filled, one being written
  // and one more: the blocks are written in order, so a thread that
  // finishes while an older block is still being rated goes on with another
  // instead of waiting for a free one (threads do not all rate at the same
  // speed). Each block in flight is some 40 KiB of memory. Never fewer than
  // two, so that the block being filled is never the one whose last bytes
  // it takes over.
  blocks_.resize(rating + 3);
  for (std::unique_ptr<Block>& block : blocks_) {
    block = std::make_unique<Block>();
    block->print = print_;
  }
  for (unsigned i = 0; i < rating; ++i) {
    try {
      raters_.push_back(std::make_unique<RowRater>());
      threads_.emplace_back([this, &rater = *raters_.back()] { work(rater); });
    } catch (const std::system_error&) {
      break;  // the threads started rate; with none, the main thread does
    }
  }
  if (ownWriter && !threads_.empty()) {
    try {
      writerThread_ = std::thread([this] { writeBlocks(); });
    } catch (const std::system_error&) {
      // The main thread writes, as with fewer threads.
    }
  }
}

CardPipeline::~CardPipeline() {
  finish();
  stopping_ = true;
  queued_.ringAll();
  rated_.ringAll();
  for (std::thread& thread : threads_) thread.join();
  if (writerThread_.joinable()) writerThread_.join();
}

// A sleeper counts itself under the mutex before it looks at its condition
// a last time, and a ringer changes the condition before it looks at the
// count (both in the one order of sequentially consistent atomics): either
// the sleeper sees the change and does not sleep, or the ringer sees the
// sleeper and, once it holds the mutex, the sleeper is waiting.
template <typename Ready>
void CardPipeline::Doorbell::waitFor(Ready ready) {
  if (readySoon(ready)) return;
  std::unique_lock lock(mutex_);
  ++sleepers_;
  bell_.wait(lock, ready);
  --sleepers_;
}

void CardPipeline::Doorbell::ring() {
  if (sleepers_ == 0) return;
  { const std::lock_guard lock(mutex_); }
  bell_.notify_one();
}

void CardPipeline::Doorbell::ringAll() {
  { const std::lock_guard lock(mutex_); }
  bell_.notify_all();
}

void CardPipeline::rate(Block& block, RowRater& rater) {
  RowReader reader({block.bytes.get(), block.rows}, block.separator, 1);
  CardWriter writer(format_, block.output);
  rater.rateRows(reader, block.file, block.firstRow, writer, block);
  block.lines = reader.line() - 1;
}

// A rating thread's own: the queued blocks in turn, each taken by moving
// taken_ past it, so that no two threads take one and none waits for
// another to take it.
void CardPipeline::work(RowRater& rater) {
  for (;;) {
    if (rateQueued(rater)) continue;
    queued_.waitFor([this] { return taken_ < next_ || stopping_; });
    // Woken for a block that another thread may take first: only stopping
    // ends the thread (after finish(), with nothing left queued).
    if (stopping_ && taken_ >= next_) return;
  }
}

// Takes the oldest queued block, if there is one, and rates it: false when
// every queued block was taken.
bool CardPipeline::rateQueued(RowRater& rater) {
  std::size_t taken = taken_;
  do {
    if (taken >= next_) return false;
  } while (!taken_.compare_exchange_weak(taken, taken + 1));
  Block& block = *blocks_[taken % blocks_.size()];
  rate(block, rater);
  block.done = true;
  rated_.ring();
  return true;
}

// Hands on the rated blocks from the oldest on, up to the first that is
// not rated yet or whose rows have reports (those come after its output, as
// one thread rating row after row would give them): the output of all of
// them in one write, then each one's outcomes. Returns how many there were,
// at least the oldest, which must be rated. Only the thread that retires
// blocks calls it.
std::size_t CardPipeline::retireRated() {
  std::size_t count = 0;
  pieces_.clear();
  for (std::size_t i = oldest_; i != next_; ++i) {
    const Block& block = *blocks_[i % blocks_.size()];
    if (!block.done) break;
    block.output.addPieces(pieces_);
    ++count;
    if (block.reports || !block.failure.empty()) break;
  }
  output_.writeThrough(pieces_);
  for (std::size_t i = 0; i != count; ++i) {
    Block& block = *blocks_[(oldest_ + i) % blocks_.size()];
    block.output.handedOn();
    if (block.startsFile) line_ = 1;
    std::size_t printed = 0;
    for (Outcome& outcome : block.outcomes) {
      if (outcome.error.empty()) {
        outcomes_.rated(block.printed[printed++]);
      } else {
        outcomes_.refused(block.file, line_ + outcome.line - 1, std::move(outcome.error));
      }
    }
    line_ += block.lines;
    if (!block.failure.empty()) outcomes_.readFailed(block.file, block.failure);
  }
  return count;
}

// Frees the `count` blocks from the oldest on, once retired.
void CardPipeline::freeRetired(std::size_t count) {
  for (std::size_t i = 0; i != count; ++i) blocks_[(oldest_ + i) % blocks_.size()]->done = false;
  oldest_ += count;
  freed_.ring();
}

bool CardPipeline::oldestRated() const {
  const std::size_t oldest = oldest_;
  return oldest != next_ && blocks_[oldest % blocks_.size()]->done;
}

// Without a writing thread: the rated blocks retired from the oldest on, on
// the main thread; with `wait`, once the oldest is rated.
void CardPipeline::retireReady(bool wait) {
  while (oldest_ != next_) {
    if (!oldestRated()) {
      if (!wait) return;
      rated_.waitFor([this] { return oldestRated(); });
    }
    freeRetired(retireRated());
    wait = false;
  }
}

// The writing thread's own: the blocks in turn, once rated, handed on and
// freed for the main thread to fill again.
void CardPipeline::writeBlocks() {
  for (;;) {
    rated_.waitFor([this] { return oldestRated() || stopping_; });
    // Stopping comes after every block was retired.
    if (!oldestRated()) {
      if (stopping_) return;
      continue;
    }
    freeRetired(retireRated());
  }
}

// With a writing thread: waits until at most `inFlight` blocks are.
void CardPipeline::waitForWriter(std::size_t inFlight) {
  freed_.waitFor([&] { return next_ - oldest_ <= inFlight; });
}

void CardPipeline::finish() {
  if (writerThread_.joinable()) {
    waitForWriter(0);
    return;
  }
  while (oldest_ != next_) retireReady(true);
}

CardPipeline::Block& CardPipeline::freeBlock() {
  if (writerThread_.joinable()) {
    waitForWriter(blocks_.size() - 1);
  } else {
    retireReady(false);
    while (next_ - oldest_ == blocks_.size()) retireReady(true);
  }
  Block& block = *blocks_[next_ % blocks_.size()];
  block.outcomes.clear();
  block.reports = false;
  block.printed.clear();
  block.failure.clear();
  return block;
}

void CardPipeline::submit(Block& block) {
  if (threads_.empty() || block.firstRow) {
    rate(block, rater_);
    block.done = true;
    // Taken here once every block before it was taken (by moving taken_ past
    // it while no rating thread can: none takes a block before next_).
    while (taken_ != next_) std::this_thread::yield();
    ++taken_;
    ++next_;
    rated_.ring();  // for the writing thread, if there is one
    return;
  }
  ++next_;
  queued_.ring();
}

void CardPipeline::rateRest(Block& block, BlockInput& input, std::string_view file, char separator,
                            bool firstRow) {
  finish();
  if (block.startsFile) line_ = 1;
  ChainedInput rest({block.bytes.get(), block.size}, input);
  RowReader reader(rest, separator, line_);
  rater_.rateRows(reader, file, firstRow, writer_, outcomes_);
  if (!reader.failure().empty()) outcomes_.readFailed(file, reader.failure());
}

void CardPipeline::rateFile(BlockInput& input, std::string_view file, char separator) {
  bool firstRow = true;
  bool startsFile = true;
  bool ended = false;
  std::string failure;
  const Block* carried = nullptr;  // the block before, whose bytes after its rows come first
  while (!ended) {
    Block& block = freeBlock();
    block.size = 0;
    if (carried != nullptr) {
      block.size = carried->size - carried->rows;
      std::memcpy(block.bytes.get(), carried->bytes.get() + carried->rows, block.size);
    }
    // Read until the block holds a whole row, is full, or the file ends; a
    // pipe fed a row at a time is rated row by row.
    std::size_t rows = 0;
    for (;;) {
      const std::string_view held(block.bytes.get(), block.size);
      if (separator == '\0') separator = firstRowSeparator(held, ended).value_or('\0');
      if (separator != '\0') {
        rows = endOfWholeRows(held, separator, ended);
        if (rows != 0 || ended) break;
      }
      if (ended || block.size == kBlockBytes) break;
      // Nothing more has come yet: the rows before are handed on first.
      if (next_ != oldest_ && input.wouldWait()) finish();
      const long count = input.read(block.bytes.get() + block.size, kBlockBytes - block.size, failure);
      if (count > 0) {
        block.size += static_cast<std::size_t>(count);
        continue;
      }
      ended = true;
      if (count < 0 && failure.empty()) failure = "read failed";
    }
    block.startsFile = startsFile;
    if (rows == 0 && !ended) {
      // No whole row in a full block: the rest of the file row by row.
      rateRest(block, input, file, separator, firstRow);
      return;
    }
    startsFile = false;
    block.rows = rows;
    block.file = file;
    block.separator = separator;
    block.firstRow = firstRow;
    if (ended) block.failure = failure;
    carried = &block;
    // Until a row of the file was seen the main thread rates the block
    // itself: the first row may be a row of names, to be skipped.
    submit(block);
    if (firstRow) firstRow = block.firstRow;
  }
}

}  // namespace torvanel::card
