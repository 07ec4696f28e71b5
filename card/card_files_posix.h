// The card's files on a POSIX system: named files and the standard streams.
#pragma once

#include "card/card_run.h"

namespace torvanel::card {

class PosixCardFiles : public CardFiles {
 public:
  std::unique_ptr<BlockInput> openInput(const std::string& name, std::string& failure) override;
  std::unique_ptr<BlockOutput> openOutput(const std::string& name, std::string& failure) override;
  void report(std::string_view line) override;
  unsigned usableProcessors() override;
};

}  // namespace torvanel::card
