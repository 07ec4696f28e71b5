// The pars of each distance a running line can give, looked up by the typed
// distance: 4 1/2 to 9 1/2 furlongs by halves, then the codes 14 (1 mile 40
// yards) and 17 (1 mile 70 yards).
#pragma once

#include <array>
#include <cstddef>

namespace torvanel {

struct DistancePars {
  float distance;
  // Seconds added to the time from the early call to the finish, so that the
  // final fraction of every distance is measured against the same par.
  float finalFractionSeconds;
  // Par seconds per length: a horse running a length in exactly this time
  // rates 1000. The 7 1/2 furlongs and the two mile-and-yards routes have no
  // par and rate 0.
  float secondsPerLength;
};

inline constexpr std::array<DistancePars, 13> kDistancePars{{
    {4.5f, -2.6f, 0.1357f},   // 4 1/2 furlongs
    {5.0f, -9.0f, 0.1358f},   // 5 furlongs
    {5.5f, -15.6f, 0.1358f},  // 5 1/2 furlongs
    {6.0f, -22.0f, 0.1358f},  // 6 furlongs
    {6.5f, -28.6f, 0.1372f},  // 6 1/2 furlongs
    {7.0f, -35.0f, 0.1375f},  // 7 furlongs
    {7.5f, -41.6f, 0.0f},     // 7 1/2 furlongs
    {8.0f, -23.0f, 0.1397f},  // 1 mile
    {8.5f, -29.4f, 0.1403f},  // 1 1/16 miles
    {9.0f, -36.2f, 0.1414f},  // 1 1/8 miles
    {9.5f, -43.4f, 0.1424f},  // 1 3/16 miles
    {14.0f, -25.2f, 0.0f},    // 1 mile 40 yards
    {17.0f, -27.0f, 0.0f},    // 1 mile 70 yards
}};

// The row that would hold `distance`: the furlongs from their place in the
// halves (6.2 gives the row of 6), anything else one of the two codes' rows,
// so that only a row whose distance equals the typed one is its row.
constexpr std::size_t distanceParsRow(float distance) {
  if (distance >= 4.5f && distance <= 9.5f) return static_cast<std::size_t>((distance - 4.5f) * 2);
  return distance == 17.0f ? 12 : 11;
}

// Every row is found from its own distance.
constexpr bool everyDistanceFindsItsRow() {
  for (std::size_t row = 0; row < kDistancePars.size(); ++row) {
    if (distanceParsRow(kDistancePars[row].distance) != row) return false;
  }
  return true;
}
static_assert(everyDistanceFindsItsRow());

// The pars of a distance of the table (compared exactly), or none.
constexpr const DistancePars* parsOf(float distance) {
  const DistancePars& pars = kDistancePars[distanceParsRow(distance)];
  return pars.distance == distance ? &pars : nullptr;
}

}  // namespace torvanel
