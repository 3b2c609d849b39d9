// The game put together without the program, as another front end would.
#include "assembly/game_assembly.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/headless_backend.h"
#include "platform/run_loop.h"
#include "support/trace_lines.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

// Builds a GameAssembly straight from its parts, runs it headless for a fraction of a second, and
// checks both the trace it writes and the messages it passes to its callback. SetUp makes a new
// temporary folder for each test and TearDown deletes it; Parts opens a profile there and points
// the trace at the fixture's stream. A game goes through construction, Start, RunLoop and Finish
// in that order. The stream and the collected messages belong to the fixture, so a test that runs
// several games has to clear both between runs.
class GameAssemblyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string folder = (fs::temp_directory_path() / "qf_assembly_XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    folder_ = folder;
  }
  void TearDown() override { fs::remove_all(folder_); }

  GameParts Parts() {
    SqliteStore::OpenResult opened = SqliteStore::Open(folder_ / "profile.sqlite");
    // This is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
    // value; after a failed open the parts carry an empty store.
    EXPECT_TRUE(opened.store) << opened.error;
    GameParts parts;
    parts.profile = std::move(opened.store);
    parts.trace = &trace_;
    parts.traceName = "trace.jsonl";
    return parts;
  }
  std::vector<std::string> LogLines() const {
    std::vector<std::string> texts;
    for (const auto& line : test::TraceLines(trace_.str(), "log")) texts.push_back(line["text"]);
    return texts;
  }

  fs::path folder_;
  std::ostringstream trace_;
  std::vector<std::string> said_;
};

TEST_F(GameAssemblyTest, PlaysTheFirstSceneAndTellsWhatAFrontEndMustKnow) {
  const std::string unavailable =
      "the room settings are bad; the online duel is unavailable, offline play is not affected";
  struct Case {
    const char* what;
    std::optional<std::uint64_t> seed;
    std::string roomProblem;
    bool seedLogged;
    std::vector<std::string> said;
  };
  for (const Case& c : {
           Case{"a given seed is not logged", 7, "", false, {}},
           Case{"a fresh seed is logged for a replay", std::nullopt, "", true, {}},
           Case{
               "an unavailable room service is told, not logged", 7, "the room settings are bad", false, {unavailable}},
       }) {
    SCOPED_TRACE(c.what);
    // All cases run in one test, so lines left by the case before would be counted again here. The
    // profile file is not reset: each case opens the same one.
    trace_.str("");
    said_.clear();
    GameParts parts = Parts();
    parts.seed = c.seed;
    parts.roomProblem = c.roomProblem;
    GameAssembly game(std::move(parts), [this](const std::string& s) { said_.push_back(s); });
    game.Start("Main");
    HeadlessBackend backend;
    RunLoop(game.engine(), backend, RunLimits{.until = 0.5});
    const GameAssembly::End end = game.Finish();

    EXPECT_FALSE(end.unsaved);
    EXPECT_FALSE(end.traceIncomplete);
    const auto scenes = test::TraceLines(trace_.str(), "scene");
    ASSERT_FALSE(scenes.empty());
    EXPECT_EQ(scenes.front()["name"], "Main");
    const std::vector<std::string> logs = LogLines();
    const bool seedLogged =
        std::any_of(logs.begin(), logs.end(), [](const std::string& t) { return t.rfind("seed ", 0) == 0; });
    EXPECT_EQ(seedLogged, c.seedLogged);
    EXPECT_EQ(said_, c.said);
    // The seed line is the only log line allowed, so a room problem that also reached the log
    // would fail here.
    EXPECT_EQ(logs.size(), c.seedLogged ? 1u : 0u) << testing::PrintToString(logs);
  }
}

TEST_F(GameAssemblyTest, ATraceThatCannotBeWrittenIsToldAndReportedAtTheEnd) {
  std::ostream broken(nullptr);  // every write fails
  GameParts parts = Parts();
  parts.seed = 1;
  parts.trace = &broken;
  GameAssembly game(std::move(parts), [this](const std::string& s) { said_.push_back(s); });
  game.Start("Main");
  HeadlessBackend backend;
  RunLoop(game.engine(), backend, RunLimits{.until = 0.2});
  EXPECT_TRUE(game.Finish().traceIncomplete);
  ASSERT_FALSE(said_.empty());
  // The quoted name comes from traceName, set in Parts, as a bare stream has no name of its own.
  // Comparing with 0 means the message has to begin with this text.
  EXPECT_EQ(said_.front().rfind("cannot write to the trace \"trace.jsonl\"", 0), 0u) << said_.front();
}

}  // namespace
}  // namespace qf
