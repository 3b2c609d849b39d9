// A whole scripted match must leave the trace it left when the fixture was
// recorded, byte for byte: engine changes may not move a single game effect.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/program_folder.h"

namespace qf {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class GoldenTrace : public test::ProgramFolder {};

TEST_F(GoldenTrace, DemoMatchReplaysTheRecordedTrace) {
  const std::string source = QF_SOURCE_DIR;
  const test::Outcome r = RunQuickFive({"--headless", "--seed", "1", "--profile", "p.sqlite", "--script",
                                        source + "/scripts/demo-match.txt", "--trace", Path("trace.jsonl").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string expected = test::ReadFile(source + "/tests/e2e/fixtures/demo-match-seed1.jsonl");
  const std::string actual = test::ReadFile(Path("trace.jsonl"));
  ASSERT_FALSE(expected.empty());
  if (actual == expected) return;
  const std::string meant =
      "\nIf the change is meant to move the game's effects, record the trace again with "
      "scripts/record-golden-trace.sh [build-folder] and commit the fixture's diff with the change.";
  // Name the first line that differs, so a failure says what moved.
  const auto want = Lines(expected), got = Lines(actual);
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string w = i < want.size() ? want[i] : "<end>", g = i < got.size() ? got[i] : "<end>";
    ASSERT_EQ(g, w) << "first difference at line " << i + 1 << meant;
  }
  FAIL() << "traces differ only in line endings" << meant;
}

}  // namespace
}  // namespace qf
