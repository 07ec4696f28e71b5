// The limit of a line entry, as it holds for characters typed faster than
// the line is shown: they are placed in groups of 16, and a group that
// would take the line past 255 characters is refused whole (with the bell),
// even where part of it would have fitted. Each case is one burst of plain
// characters, closed by Enter, and the line it leaves; the kept lines were
// worked out by hand from the groups.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace torvanel::testing {

struct GroupLimitCase {
  const char* name;
  std::string typed;
  std::string kept;
};

inline void PrintTo(const GroupLimitCase& c, std::ostream* os) { *os << c.name; }

inline const std::vector<GroupLimitCase>& groupLimitCases() {
  static const std::vector<GroupLimitCase> cases = {
      // 15 groups of 16 and one of 15: all fit.
      {"exactly_255", std::string(255, '7'), std::string(255, '7')},
      // The 16th group would make 256: it goes whole, 15 of it that fitted too.
      {"one_past_the_limit", std::string(256, '7'), std::string(240, '7')},
      // 240 fit; the next three groups would each pass 255; the last 12 fit.
      {"a_burst_of_300", std::string(300, '9'), std::string(252, '9')},
      // The «6» goes with its group of 16, however slowly it came.
      {"a_character_in_a_refused_group", std::string(240, 'x') + "6" + std::string(15, 'x'),
       std::string(240, 'x')},
      // The group that passes the limit holds both letters; the next fits.
      {"groups_across_two_kinds", std::string(250, 'a') + std::string(16, 'b'),
       std::string(240, 'a') + std::string(10, 'b')},
  };
  return cases;
}

}  // namespace torvanel::testing
