// A card rated on several threads. The main thread reads each file in blocks
// of whole rows and hands every block, with the line it starts on, to the
// next free rating thread; it then writes the blocks' output rows, reports
// and summary lines strictly in the input's order (with many threads a
// thread of its own writes them, one block at a time), so that a run gives
// every byte, every report and its place, and the printer job exactly as one
// thread rating row after row would.
//
// Memory stays bounded: a fixed number of blocks is in flight, each of a
// fixed size. A row too long for a block (or a first row too long to find
// the separator in) sends the rest of its file through the one-thread
// reader, which keeps only the start of long fields.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "card/card_input.h"
#include "card/card_output.h"
#include "card/card_rows.h"

namespace torvanel::card {

class CardPipeline {
 public:
  // The whole rows a block holds at most, in bytes: some 420 of the usual
  // rows, enough to make a block's hand-over (a read, a wake-up, a write)
  // cheap beside its rating, few enough that the blocks in flight, a block
  // and a half for each rating thread, stay small.
  static constexpr std::size_t kBlockBytes = 12 * 1024;
  // From this many threads on, one of them writes the rated blocks and the
  // main thread only reads: beside six rating threads the main thread's
  // reads and writes are what the rows wait for.
  static constexpr unsigned kOwnWriterFrom = 7;

  // Starts `threads` threads (fewer when the system refuses more; with none
  // the main thread rates every block itself): all rating, or from
  // kOwnWriterFrom on all but one, which writes. The output rows go to
  // `output` in `format`; `outcomes` is told what became of each row, in
  // the rows' order and never from two threads at once: on the calling
  // thread, or on the writing thread while blocks are in flight (the calling
  // thread's own use of `output` and `outcomes` waits for finish()). With
  // `print`, rated rows are kept for their summary lines.
  CardPipeline(unsigned threads, CardFormat format, bool print, BlockOutput& output, RowOutcomes& outcomes);
  // Hands on what is still in flight (finish) and stops the threads.
  ~CardPipeline();
  CardPipeline(const CardPipeline&) = delete;
  CardPipeline& operator=(const CardPipeline&) = delete;

  // Rates the rows of one file, `file` its name in reports; `separator` as
  // for RowReader. Its last blocks may still be in flight on return: their
  // outcomes follow, in order, before those of the next file's rows.
  void rateFile(BlockInput& input, std::string_view file, char separator);
  // Waits for every block in flight and hands on its outcomes.
  void finish();

  unsigned threads() const { return static_cast<unsigned>(threads_.size()); }

 private:
  struct Block;

  Block& freeBlock();
  void submit(Block& block);
  void rate(Block& block, RowRater& rater);
  void retire(Block& block);
  void retireReady(bool wait);
  void work();
  void rateRest(Block& block, BlockInput& input, std::string_view file, char separator, bool firstRow);
  void writeBlocks();
  void waitForWriter(std::size_t inFlight);

  CardFormat format_;
  bool print_;
  BlockOutput& output_;
  RowOutcomes& outcomes_;
  CardWriter writer_;  // the rows rated on the main thread, straight to the output
  RowRater rater_;     // the main thread's

  std::vector<std::unique_ptr<Block>> blocks_;
  // Changed under the mutex (oldest_ by whichever thread writes, next_ by
  // the main thread), looked at without it by a thread that waits.
  std::atomic<std::size_t> oldest_ = 0;  // the first block not yet retired
  std::atomic<std::size_t> next_ = 0;    // the block to fill next; those between are in flight
  std::size_t line_ = 1;    // the line the oldest block starts on

  std::mutex mutex_;
  std::condition_variable work_;  // a block was queued, or the threads are to stop
  std::condition_variable done_;   // a block was rated
  std::condition_variable freed_;  // the writing thread freed a block
  bool stopping_ = false;
  // The blocks queued and not yet taken: changed under the mutex, looked at
  // without it by a rating thread that has nothing to do.
  std::atomic<std::size_t> queued_ = 0;
  std::vector<std::thread> threads_;
  std::thread writerThread_;  // with kOwnWriterFrom threads or more: writes the blocks
};

}  // namespace torvanel::card
