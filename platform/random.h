#pragma once
// The one shared random source. The same seed and the same input give the
// same game, draw for draw.
#include <cstdint>
#include <random>

namespace qf {

class Random {
 public:
  explicit Random(std::uint64_t seed = 0) : gen_(static_cast<std::uint32_t>(seed ^ (seed >> 32))) {}
  void Seed(std::uint64_t seed) { gen_.seed(static_cast<std::uint32_t>(seed ^ (seed >> 32))); }

  // A whole number from 0 to n - 1, each equally likely; 0 when n < 1.
  int Range(int n) {
    if (n <= 1) return 0;
    // Rejection keeps every value equally likely, independent of the library's distributions.
    const std::uint32_t span = static_cast<std::uint32_t>(n);
    const std::uint32_t limit = UINT32_MAX - UINT32_MAX % span;
    std::uint32_t v;
    do v = static_cast<std::uint32_t>(gen_());
    while (v >= limit);
    return static_cast<int>(v % span);
  }
  // A float from a to b, both ends included.
  float Range(float a, float b) {
    const double u = static_cast<double>(gen_()) / 4294967295.0;
    return static_cast<float>(a + (static_cast<double>(b) - a) * u);
  }

 private:
  std::mt19937 gen_;
};

}  // namespace qf
