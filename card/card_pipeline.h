// A card rated on several threads. The main thread reads each file in blocks
// of whole rows, each with the line it starts on, and queues them; a rating
// thread that is free takes the oldest queued block. The blocks' output rows,
// reports and summary lines are then handed on strictly in the input's order
// (with many threads by a thread of its own, the rated blocks at hand in one
// write), so that a run gives every byte, every report and its place, and
// the printer job exactly as one thread rating row after row would.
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
  // cheap beside its rating, few enough that the blocks in flight, one for
  // each rating thread and three more, stay small.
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

  // Where a thread sleeps that looked again for a while and still found
  // nothing to do; ringing it costs nothing while no thread sleeps there.
  class Doorbell {
   public:
    template <typename Ready>
    void waitFor(Ready ready);
    void ring();     // wakes one sleeper
    void ringAll();  // wakes them all

   private:
    std::mutex mutex_;
    std::condition_variable bell_;
    std::atomic<unsigned> sleepers_ = 0;
  };

  Block& freeBlock();
  void submit(Block& block);
  void rate(Block& block, RowRater& rater);
  std::size_t retireRated();
  void freeRetired(std::size_t count);
  bool oldestRated() const;
  void retireReady(bool wait);
  void work(RowRater& rater);
  bool rateQueued(RowRater& rater);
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
  // The blocks by their numbers in the run, block n in blocks_[n % size]:
  // those from oldest_ to next_ are in flight, and those from taken_ on are
  // queued and not yet taken. next_ is moved by the main thread, taken_ by
  // the thread that takes a block, oldest_ by whichever thread writes.
  std::atomic<std::size_t> oldest_ = 0;
  std::atomic<std::size_t> taken_ = 0;
  std::atomic<std::size_t> next_ = 0;
  std::size_t line_ = 1;  // the line the oldest block starts on

  std::atomic<bool> stopping_ = false;
  Doorbell queued_;  // for the rating threads: a block was queued, or they are to stop
  Doorbell rated_;   // for the thread that writes: a block was rated, or it is to stop
  Doorbell freed_;   // for the main thread: the writing thread freed a block
  std::vector<std::unique_ptr<RowRater>> raters_;  // the rating threads', made here
  std::vector<std::thread> threads_;
  std::thread writerThread_;  // with kOwnWriterFrom threads or more: writes the blocks
  std::vector<std::string_view> pieces_;  // the output of the blocks being retired
};

}  // namespace torvanel::card
