// Where a card's bytes come from and where its rows go: small interfaces, so
// that the reader and the writers are the same over files and over memory.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace torvanel::card {

// A file of running lines, read in blocks.
class BlockInput {
 public:
  virtual ~BlockInput() = default;
  // Reads up to `room` bytes into `into`: the count, 0 at the end, or -1 when
  // the read failed (with the system's reason in `failure`).
  virtual long read(char* into, std::size_t room, std::string& failure) = 0;
  // True when a read now would wait for bytes still to come, as from a pipe
  // or a terminal fed a row at a time: the rows already read are then
  // finished first, so that their reports come without waiting.
  virtual bool wouldWait() { return false; }
};

// The output of the rated rows, composed in a block and written in large
// pieces. A write that fails is remembered, not retried: the first failure's
// reason is kept for the report, and nothing more is written.
class BlockOutput {
 public:
  static constexpr std::size_t kBlockSize = 64 * 1024;

  explicit BlockOutput(std::size_t blockSize = kBlockSize)
      : block_(std::make_unique_for_overwrite<char[]>(blockSize)), size_(blockSize) {}
  virtual ~BlockOutput() = default;
  void write(std::string_view bytes) {
    if (bytes.size() > size_ - used_) {
      writeLarge(bytes);
      return;
    }
    bytes.copy(block_.get() + used_, bytes.size());
    used_ += bytes.size();
  }
  void put(char c) {
    if (used_ == size_) flush();
    block_[used_++] = c;
  }
  // Room for `count` bytes at once, at the returned place; commit() then
  // says how many were written there. At most the block's size.
  char* reserve(std::size_t count) {
    if (count > size_ - used_) flush();
    return block_.get() + used_;
  }
  void commit(char* end) { used_ = static_cast<std::size_t>(end - block_.get()); }
  // Sends what the block holds, then `bytes` as they are, not copied into
  // the block: for pieces of a block's size that were composed elsewhere.
  void writeThrough(std::string_view bytes) { writeThrough(std::span(&bytes, 1)); }
  // The same for several pieces, one after another, sent together where the
  // system takes them in one write: a write costs the system about as much
  // again for 16 KiB as for 128 KiB.
  void writeThrough(std::span<const std::string_view> pieces);
  // Sends what the block holds; false once any write has failed.
  bool flush();
  const std::string& failure() const { return failure_; }

 protected:
  // Sends `bytes` whole, or returns false with the reason in `failure`.
  virtual bool send(std::string_view bytes, std::string& failure) = 0;
  // Sends every piece whole, in order, the same way; piece by piece unless
  // the output can do better.
  virtual bool sendPieces(std::span<const std::string_view> pieces, std::string& failure) {
    for (const std::string_view piece : pieces) {
      if (!piece.empty() && !send(piece, failure)) return false;
    }
    return true;
  }
  // What the block holds and has not sent; and the block emptied unsent.
  std::string_view held() const { return {block_.get(), used_}; }
  void discard() { used_ = 0; }

 private:
  void writeLarge(std::string_view bytes);

  std::unique_ptr<char[]> block_;
  std::size_t size_;
  std::size_t used_ = 0;
  std::string failure_;
};

}  // namespace torvanel::card
