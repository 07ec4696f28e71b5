// A card run in the test's own process: files held in memory, the output
// and the reports recorded.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "card/card_run.h"
#include "card/memory_input.h"

namespace torvanel::card::testing {

class StringOutput : public BlockOutput {
 public:
  explicit StringOutput(std::string& bytes, bool fails = false) : bytes_(bytes), fails_(fails) {}
  ~StringOutput() override { flush(); }

 protected:
  bool send(std::string_view piece, std::string& failure) override {
    if (fails_) {
      failure = "No space left on device";
      return false;
    }
    bytes_ += piece;
    return true;
  }

 private:
  std::string& bytes_;
  bool fails_;
};

// A file whose read fails once its bytes have been read, as a disk's may.
class FailingInput : public MemoryInput {
 public:
  using MemoryInput::MemoryInput;
  long read(char* into, std::size_t room, std::string& failure) override {
    const long count = MemoryInput::read(into, room, failure);
    if (count != 0) return count;
    failure = "Input/output error";
    return -1;
  }
};

class MemoryCardFiles : public CardFiles {
 public:
  std::map<std::string, std::string> inputs;   // "-" is the standard input
  std::map<std::string, std::string> outputs;  // "" is the standard output
  std::set<std::string> failingInputs;         // their reads fail at their end
  bool outputFails = false;
  std::size_t readSize = 3;  // the most that one read of an input gives
  std::vector<std::string> reports;

  std::unique_ptr<BlockInput> openInput(const std::string& name, std::string& failure) override {
    const auto found = inputs.find(name);
    if (found == inputs.end()) {
      failure = "No such file or directory";
      return nullptr;
    }
    if (failingInputs.contains(name)) return std::make_unique<FailingInput>(found->second, readSize);
    return std::make_unique<MemoryInput>(found->second, readSize);
  }
  std::unique_ptr<BlockOutput> openOutput(const std::string& name, std::string& failure) override {
    if (name == "/forbidden") {
      failure = "Permission denied";
      return nullptr;
    }
    return std::make_unique<StringOutput>(outputs[name == "-" ? "" : name], outputFails);
  }
  void report(std::string_view line) override { reports.emplace_back(line); }
};

inline int runCard(MemoryCardFiles& files, std::vector<std::string_view> arguments,
                   PrinterChannel* printer = nullptr) {
  return runCardProgram(arguments, files, printer);
}

}  // namespace torvanel::card::testing
