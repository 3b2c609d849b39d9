#pragma once
#include <cmath>

namespace qf {

// Nearest integer, a value exactly halfway going to the even one, whatever the
// floating-point environment's rounding mode. Coin rewards are single precision.
inline int RoundHalfToEven(float x) {
  const float below = std::floor(x);
  const float rest = x - below;
  float result = below;
  if (rest > 0.5f || (rest == 0.5f && std::fmod(below, 2.0f) != 0.0f)) result = below + 1.0f;
  return static_cast<int>(result);
}

}  // namespace qf
