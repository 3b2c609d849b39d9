#pragma once
// Sources of draws for the rules: a seeded one, and a script that gives set
// values and keeps what was asked of it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "rules/random_draw.h"

namespace qf::rules::test {

class Seeded {
 public:
  explicit Seeded(std::uint32_t seed) : gen_(seed) {}
  RandomDraw Draw() {
    return [this](int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen_); };
  }

 private:
  std::mt19937 gen_;
};

class Script {
 public:
  explicit Script(std::vector<int> values) : values_(std::move(values)) {}
  RandomDraw Draw() {
    return [this](int n) {
      asks_.push_back(n);
      if (next_ >= values_.size()) {
        ADD_FAILURE() << "draw " << next_ + 1 << " was not scripted";
        return 0;
      }
      const int v = values_[next_++];
      EXPECT_LT(v, n) << "the script's draw " << next_ << " is out of the range asked";
      return v;
    };
  }
  const std::vector<int>& asks() const { return asks_; }

 private:
  std::vector<int> values_;
  std::vector<int> asks_;
  std::size_t next_ = 0;
};

}  // namespace qf::rules::test
