// The signals from outside that end a run on a terminal (a kill, the
// terminal hung up, an interrupt or a quit from another program): each
// gives the terminal its settings and its screen modes back, and then the
// program dies of it, as a program killed from outside should.
#pragma once

#include <array>
#include <csignal>

namespace torvanel::testing {

inline constexpr std::array<int, 4> kEndingSignals{SIGTERM, SIGHUP, SIGINT, SIGQUIT};

}  // namespace torvanel::testing
