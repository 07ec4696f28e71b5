#include "card/card_files_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace torvanel::card {
namespace {

// Standard output on the write end of a pipe for the life of the object,
// the pipe's read end left to the test.
class StandardOutputOnPipe {
 public:
  StandardOutputOnPipe() {
    int ends[2];
    ok_ = ::pipe(ends) == 0;
    if (!ok_) return;
    reader_ = ends[0];
    saved_ = ::dup(STDOUT_FILENO);
    ok_ = saved_ >= 0 && ::dup2(ends[1], STDOUT_FILENO) == STDOUT_FILENO;
    ::close(ends[1]);
  }
  ~StandardOutputOnPipe() {
    restore();
    if (reader_ >= 0) ::close(reader_);
  }
  // Standard output back as it was: the pipe's write end is then closed.
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  bool ok() const { return ok_; }
  int reader() const { return reader_; }

 private:
  bool ok_ = false;
  int reader_ = -1;
  int saved_ = -1;
};

// A parent may leave standard output non-blocking, and a slow reader then
// makes the system take a write in part or not at all: the pieces written
// together must still arrive whole and in order, each cut resumed where it
// stopped (within a piece or at a piece's end).
TEST(CardFiles, PiecesWrittenTogetherReachASlowNonBlockingPipeWholeAndInOrder) {
  std::vector<std::string> texts;
  for (std::size_t size : {0u, 1u, 4095u, 4096u, 0u, 70001u, 3u, 65536u, 12289u}) {
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + texts.size()) % 26);
    texts.push_back(std::move(text));
  }
  std::string expected = "held,";
  std::vector<std::string_view> pieces;
  for (const std::string& text : texts) {
    expected += text;
    pieces.emplace_back(text);
  }

  std::string received;
  std::string failure;
  {
    StandardOutputOnPipe stdoutPipe;
    ASSERT_TRUE(stdoutPipe.ok());
    ASSERT_EQ(::fcntl(STDOUT_FILENO, F_SETFL, ::fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK), 0);
    ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 4096);  // the least the system allows: many cuts
    std::thread slowReader([&] {
      char chunk[1000];
      for (;;) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        const ssize_t count = ::read(stdoutPipe.reader(), chunk, sizeof chunk);
        if (count <= 0) return;
        received.append(chunk, static_cast<std::size_t>(count));
      }
    });
    {
      std::unique_ptr<BlockOutput> output = PosixCardFiles().openOutput("-", failure);
      output->write("held,");  // sent before the pieces
      output->writeThrough(pieces);
      output->flush();
      failure = output->failure();
    }
    stdoutPipe.restore();
    slowReader.join();
  }
  EXPECT_EQ(failure, "");
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected) << "the bytes differ from the pieces in order";
}

}  // namespace
}  // namespace torvanel::card
