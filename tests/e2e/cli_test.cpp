// The built quickfive program played end to end from a script, as a player
// would meet it: the trace it writes and the profile it leaves behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/program_folder.h"
#include "support/trace_lines.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct Outcome : test::Outcome {
  std::vector<Json> lines;

  std::vector<Json> Of(const std::string& kind) const {
    std::vector<Json> found;
    for (const Json& j : lines)
      if (j["kind"] == kind) found.push_back(j);
    return found;
  }
  std::vector<std::string> Texts(const std::string& object) const {
    std::vector<std::string> texts;
    for (const Json& j : Of("text"))
      if (j["object"] == object) texts.push_back(j["text"]);
    return texts;
  }
  std::vector<Json> Stores(const std::string& key) const {
    std::vector<Json> stores;
    for (const Json& j : Of("store"))
      if (j["key"] == key) stores.push_back(j);
    return stores;
  }
  // The frame of the script line for that command (the first one), or -1.
  std::int64_t FrameOf(const std::string& command) const {
    for (const Json& j : Of("script"))
      if (j["command"] == command) return j["f"].get<std::int64_t>();
    return -1;
  }
  bool Activated(const std::string& object, bool value) const {
    for (const Json& j : Of("active"))
      if (j["object"] == object && j["value"] == value) return true;
    return false;
  }
};

int CountPrefix(const std::vector<std::string>& texts, const std::string& prefix) {
  int n = 0;
  for (const std::string& t : texts) n += t.rfind(prefix, 0) == 0;
  return n;
}

class Cli : public test::ProgramFolder {
 protected:
  // Runs the program headless from the test's folder, with the profile given as a
  // bare file name there (as a player types it) and the trace on standard output.
  Outcome Play(const fs::path& script, std::uint64_t seed = 1, const std::string& profile = "profile.sqlite") const {
    Outcome r;
    static_cast<test::Outcome&>(r) = RunQuickFive({"--headless", "--seed", std::to_string(seed), "--profile", profile,
                                                   "--script", script.string(), "--trace", "-"});
    EXPECT_EQ(r.err, "");  // a clean run says nothing on standard error
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
      Json j = Json::parse(line, nullptr, false);
      EXPECT_FALSE(j.is_discarded()) << line;
      if (!j.is_discarded()) r.lines.push_back(std::move(j));
    }
    return r;
  }

  // Stores integers in the profile as a tool would, making it if need be.
  void StoreInts(const std::vector<std::pair<std::string, std::int64_t>>& values,
                 const std::string& profile = "profile.sqlite") const {
    ASSERT_EQ(RunQuickFive({"--headless", "--until", "0", "--profile", profile}).status, 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / profile).c_str(), &db), SQLITE_OK);
    for (const auto& [key, value] : values) {
      const std::string sql =
          "INSERT OR REPLACE INTO prefs VALUES ('" + key + "', " + std::to_string(value) + ", NULL)";
      EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    sqlite3_close(db);
  }

  // An integer of the profile database as a tool would read it.
  std::optional<std::int64_t> StoredInt(const std::string& key, const std::string& profile = "profile.sqlite") const {
    sqlite3* db = nullptr;
    std::optional<std::int64_t> value;
    if (sqlite3_open_v2((dir_ / profile).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT int_value FROM prefs WHERE key = ?1 AND int_value IS NOT NULL", -1, &stmt,
                             nullptr) == SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
      }
      sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return value;
  }
};

void ExpectEveryCommandCarriedOut(const Outcome& r) {
  for (const Json& j : r.Of("script")) EXPECT_TRUE(j["ok"].get<bool>()) << j.dump();
}

const char* const kFastPlayer =
    "0.5 click Play\n"
    "on NewCard +0.4 tap-answer\n"
    "85 quit\n";

TEST_F(Cli, AFastPlayerWinsAWholeMatchAndTheProfileKeepsTheStarAndTheCoins) {
  const fs::path script = Write("match.qfs", kFastPlayer);
  const Outcome first = Play(script);
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_FALSE(first.lines.empty());
  EXPECT_EQ(first.lines.front()["kind"], "scene");
  EXPECT_EQ(first.lines.front()["name"], "Main");
  ExpectEveryCommandCarriedOut(first);
  EXPECT_TRUE(first.Activated("NamePanel", true));  // a new profile: the first run

  const std::vector<std::string> screen = first.Texts("ScreenText");
  ASSERT_GE(screen.size(), 4u);
  EXPECT_EQ(screen[0], "Ready?");
  EXPECT_EQ(screen[1], "Go!");
  EXPECT_EQ(CountPrefix(screen, "Draw Phase"), 15);
  EXPECT_EQ(CountPrefix(screen, "Point to "), 15);
  EXPECT_EQ(first.Of("card").size(), 15u);
  EXPECT_EQ(screen[screen.size() - 2], "The Winner is... ");
  EXPECT_EQ(screen.back(), "You are the Champion!");
  EXPECT_EQ(first.Texts("PlayerPoints").back(), "15");
  EXPECT_EQ(first.Texts("CoinsEarnedText"), std::vector<std::string>{"+2"});
  ASSERT_EQ(first.Stores("15rounds").size(), 1u);
  EXPECT_EQ(first.Stores("15rounds")[0]["int"], 1);
  ASSERT_EQ(first.Stores("MyCoins").size(), 1u);
  EXPECT_EQ(first.Stores("MyCoins")[0]["int"], 2);
  EXPECT_EQ(first.Of("script").back()["command"], "quit");

  EXPECT_EQ(StoredInt("MyCoins"), 2);
  EXPECT_EQ(StoredInt("15rounds"), 1);

  // The next launch on the same profile: the name is asked for again (none was given), the
  // star shows, coins add up, and the star already stored is not written again.
  const Outcome second = Play(script);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(second.Activated("NamePanel", true));
  EXPECT_TRUE(second.Stores("FirstTime").empty());
  EXPECT_TRUE(second.Activated("Star", true));
  EXPECT_TRUE(second.Stores("15rounds").empty());
  EXPECT_EQ(second.Texts("ScreenText").back(), "You are the Champion!");
  EXPECT_EQ(StoredInt("MyCoins"), 4);
}

// Two copies of the game on one profile: each win counts.
TEST_F(Cli, TwoCopiesOnOneProfileEachWinAMatchAndBothWinsCount) {
  StoreInts({{"MyCoins", 10}, {"FirstTime", 1}});
  // Idle in the menu first, so both copies are running before either wins.
  const fs::path script = Write("match.qfs", "600 click Play\non NewCard +0.4 tap-answer\n700 quit\n");
  auto one = [&](int n) {
    return Command({"--headless", "--seed", std::to_string(n), "--profile", "profile.sqlite", "--script",
                    script.string(), "--trace", "-"}) +
           " >" + test::ShellQuote(Path("out" + std::to_string(n)).string()) + " 2>&1";
  };
  const std::string both = "(" + one(1) + ") & (" + one(2) + ") & wait";
  ASSERT_EQ(std::system(both.c_str()), 0);
  for (int n : {1, 2}) {
    const std::string out = test::ReadFile(Path("out" + std::to_string(n)));
    EXPECT_NE(out.find("\"text\":\"+2\""), std::string::npos) << "copy " << n << " did not win +2";
    EXPECT_EQ(out.find("quickfive:"), std::string::npos) << out;
  }
  EXPECT_EQ(StoredInt("MyCoins"), 14);
}

// A watcher that kills the game the moment it sees a `store` line finds the
// value on disk.
TEST_F(Cli, AStoreLineMeansTheValueIsOnDisk) {
  StoreInts({{"MyCoins", 40}, {"FirstTime", 1}});
  // Quits long after the match, so the kill lands while the game runs.
  const fs::path script = Write("match.qfs", "0.5 click Play\non NewCard +0.4 tap-answer\n3000 quit\n");
  Running run =
      Start({"--headless", "--seed", "1", "--profile", "profile.sqlite", "--script", script.string(), "--trace", "-"});
  std::optional<std::int64_t> traced;
  for (std::optional<std::string> line; !traced && (line = run.Line());) {
    const Json j = Json::parse(*line, nullptr, false);
    if (j.is_object() && j["kind"] == "store" && j["key"] == "MyCoins") {
      kill(run.pid, SIGKILL);
      traced = j["int"].get<std::int64_t>();
    }
  }
  const int status = run.Finish();
  ASSERT_TRUE(traced) << "no store line for MyCoins";
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(*traced, 42);
  EXPECT_EQ(StoredInt("MyCoins"), 42);
}

// No arithmetic on a stored number wraps: a balance at the top stays there.
TEST_F(Cli, AWinOnABalanceAtTheTopOfTheRangeKeepsItThere) {
  StoreInts({{"MyCoins", 2147483646}, {"FirstTime", 1}});
  const Outcome r = Play(Write("match.qfs", kFastPlayer));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.Texts("CoinsEarnedText"), std::vector<std::string>{"+2"});
  EXPECT_EQ(StoredInt("MyCoins"), 2147483647);
}

TEST_F(Cli, PracticeShowsItsTextsAndTheAnswerAfterEveryPick) {
  const Outcome r = Play(Write("practice.qfs",
                               "0.5 click Practice\n"
                               "0.6 click Play\n"
                               "on NewCard*1 +0.4 tap-wrong\n"
                               "on NewCard*3 +0.4 tap-answer\n"  // the first card's pick is taken already
                               "30 quit\n"));
  ASSERT_EQ(r.status, 0) << r.err;
  ExpectEveryCommandCarriedOut(r);

  const std::vector<std::string> screen = r.Texts("ScreenText");
  ASSERT_GE(screen.size(), 2u);
  EXPECT_EQ(screen[0], "Practice Mode");
  EXPECT_EQ(screen[1], "Take your time");
  std::vector<std::string> shown;
  for (const std::string& t : screen)
    if (t.rfind("The correct answer is ", 0) == 0) shown.push_back(t);
  const std::vector<Json> cards = r.Of("card");
  ASSERT_EQ(cards.size(), 4u);  // three picked, the fourth waits
  ASSERT_EQ(shown.size(), 3u);
  for (std::size_t i = 0; i < shown.size(); ++i)
    EXPECT_EQ(shown[i], "The correct answer is " + cards[i]["answer"].get<std::string>());

  EXPECT_EQ(CountPrefix(screen, "Point to "), 0);
  for (const char* seat : {"IA1", "IA2", "IA3"}) EXPECT_TRUE(r.Activated(seat, false)) << seat;
  EXPECT_TRUE(r.Stores("MyCoins").empty());
  int answered = 0;
  for (const Json& j : r.Of("event")) answered += j["name"] == "SomeoneAnsweredCorrectly";
  EXPECT_EQ(answered, 3);  // the player's picks only
}

TEST_F(Cli, APauseInThePickWindowHoldsEverythingUntilResume) {
  const Outcome r = Play(Write("pause.qfs",
                               "0.5 click Play\n"
                               "on NewCard*1 +0.3 click Pause\n"
                               "on NewCard*1 +8.3 click Resume\n"
                               "20 quit\n"));
  ASSERT_EQ(r.status, 0) << r.err;
  ExpectEveryCommandCarriedOut(r);
  const std::int64_t paused = r.FrameOf("click Pause");
  const std::int64_t resumed = r.FrameOf("click Resume");
  ASSERT_GT(paused, 0);
  ASSERT_GT(resumed, paused + 8 * 60 - 2);

  std::optional<std::int64_t> pointTo;
  std::optional<std::int64_t> taken;
  for (const Json& j : r.lines) {
    const std::int64_t f = j["f"].get<std::int64_t>();
    if (f > paused && f < resumed) {
      ADD_FAILURE() << "while paused: " << j.dump();
    }
    if (j["kind"] == "timescale" && f == paused) {
      EXPECT_EQ(j["value"], 0.0);
    }
    if (j["kind"] == "text" && j["object"] == "ScreenText" && !pointTo &&
        j["text"].get<std::string>().rfind("Point to ", 0) == 0)
      pointTo = f;
    if (j["kind"] == "event" && j["name"] == "SomeoneAnsweredCorrectly" && !taken) taken = f;
  }
  // The opponents' search and the window both went on only after the resume.
  ASSERT_TRUE(pointTo && taken);
  EXPECT_GT(*taken, resumed);
  EXPECT_GT(*pointTo, *taken);
  EXPECT_LT(*pointTo, resumed + 3 * 60);
}

// The trace without the script's own lines: the game's effects only.
std::string Effects(const Outcome& r) {
  std::string effects;
  for (const Json& j : r.lines)
    if (j["kind"] != "script") effects += j.dump() + "\n";
  return effects;
}

TEST_F(Cli, TapPlayPressesThePlayButtonThroughTheUiAndStartsTheMatchAsClickDoes) {
  // A first run: the name prompt takes every press until a name is given.
  const char* const named = "0.2 type NameField Ada\n0.3 key Return\n";
  const Outcome clicked = Play(Write("click.qfs", std::string(named) + kFastPlayer), 3, "a.sqlite");
  const Outcome tapped = Play(Write("tap.qfs", std::string(named) + "0.5 tap Play\n"
                                                                    "on NewCard +0.4 tap-answer\n"
                                                                    "85 quit\n"),
                              3, "b.sqlite");
  ASSERT_EQ(tapped.status, 0) << tapped.err;
  ExpectEveryCommandCarriedOut(tapped);
  EXPECT_EQ(tapped.Of("card").size(), 15u);
  EXPECT_EQ(Effects(tapped), Effects(clicked));
}

TEST_F(Cli, KeysPlayAMatchAndEscapePausesAndResumes) {
  // Every place in turn: the answer is among them, so every round is the player's.
  std::string script =
      "0.2 type NameField Ada\n0.3 key Return\n0.5 tap Play\non NewCard*1 +0.1 key Escape\non NewCard*1 +0.2 key "
      "Escape\n";
  for (int place = 1; place <= 5; ++place) script += "on NewCard +0.4 key " + std::to_string(place) + "\n";
  script += "85 quit\n";
  const Outcome r = Play(Write("keys.qfs", script));
  ASSERT_EQ(r.status, 0) << r.err;
  ExpectEveryCommandCarriedOut(r);
  std::vector<double> scales;
  for (const Json& j : r.Of("timescale")) scales.push_back(j["value"]);
  EXPECT_EQ(scales, (std::vector<double>{1, 0, 1}));
  EXPECT_EQ(r.Of("card").size(), 15u);
  const std::vector<std::string> points = r.Texts("PlayerPoints");
  ASSERT_FALSE(points.empty());
  EXPECT_EQ(points.back(), "15");
}

TEST_F(Cli, TheSameSeedAndScriptGiveTheSameTraceAndAnotherSeedAnotherGame) {
  // A player about as fast as the opponents, so who takes each round depends on the draws.
  const fs::path script = Write("close.qfs",
                                "0.5 click Play\n"
                                "on NewCard +1.3 tap-answer\n"
                                "85 quit\n");
  const Outcome a = Play(script, 1, "a.sqlite");
  const Outcome b = Play(script, 1, "b.sqlite");
  const Outcome c = Play(script, 2, "c.sqlite");
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  ASSERT_EQ(c.status, 0) << c.err;
  ASSERT_FALSE(a.out.empty());
  EXPECT_EQ(a.out, b.out);
  EXPECT_NE(a.out, c.out);
  EXPECT_EQ(a.Of("card").size(), 15u);
}

TEST_F(Cli, AFreshProfileWatchesTheShopsAdvertBuysAnEmojiAndMakesItTheRoundEmoji) {
  const Outcome r = Play(std::string(QF_SOURCE_DIR) + "/scripts/demo-shop.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  ExpectEveryCommandCarriedOut(r);
  std::vector<std::string> scenes;
  for (const Json& j : r.Of("scene")) scenes.push_back(j["name"]);
  EXPECT_EQ(scenes, (std::vector<std::string>{"Main", "Shop", "Main"}));
  EXPECT_TRUE(r.Activated("AdPanel", true));
  EXPECT_EQ(r.Texts("AdMessage"), std::vector<std::string>{"Come Back Later for more coins"});
  // A fresh profile's 0, the advert's 5, then nothing left after the purchase.
  EXPECT_EQ(r.Texts("ShopCoins"), (std::vector<std::string>{"0", "5", "0"}));
  std::vector<int> coins;
  for (const Json& j : r.Stores("MyCoins")) coins.push_back(j["int"]);
  EXPECT_EQ(coins, (std::vector<int>{5, 0}));
  ASSERT_EQ(r.Stores("Emoji2").size(), 1u);
  ASSERT_EQ(r.Stores("RoundEmoji").size(), 1u);
  EXPECT_EQ(r.Stores("RoundEmoji")[0]["int"], 2);

  EXPECT_EQ(StoredInt("MyCoins"), 0);
  EXPECT_EQ(StoredInt("Emoji2"), 1);
  EXPECT_EQ(StoredInt("RoundEmoji"), 2);
  EXPECT_EQ(StoredInt("Emoji3"), std::nullopt);
}

TEST_F(Cli, AScriptWinsTheChallengeAndTheProfileKeepsItsStarAndTheCoins) {
  const Outcome r = Play(std::string(QF_SOURCE_DIR) + "/scripts/demo-challenge.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  ExpectEveryCommandCarriedOut(r);
  const std::vector<std::string> screen = r.Texts("ScreenText");
  EXPECT_EQ(CountPrefix(screen, "Draw Phase"), 10);
  EXPECT_EQ(r.Of("card").size(), 10u);
  ASSERT_FALSE(screen.empty());
  EXPECT_EQ(screen.back(), "You are the Champion!");
  EXPECT_EQ(r.Texts("CoinsEarnedText"), std::vector<std::string>{"+1"});
  ASSERT_EQ(r.Stores("challenge").size(), 1u);
  EXPECT_TRUE(r.Stores("15rounds").empty());  // the challenge keeps a star of its own
  EXPECT_EQ(StoredInt("challenge"), 1);
  EXPECT_EQ(StoredInt("MyCoins"), 1);
}

TEST_F(Cli, TheAdvertFillSettingGivesEachOutcome) {
  struct Case {
    const char* fill;
    const char* message;
  };
  const fs::path script = Write("menu-ad.qfs",
                                "1.5 click MenuWatchAd\n"
                                "8 quit\n");
  for (const Case& c : {Case{"no-fill", "Come back tomorrow for more coins."},
                        Case{"fail-show", "Something went wrong, come back later."}}) {
    SCOPED_TRACE(c.fill);
    const test::Outcome raw = RunQuickFive({"--headless", "--seed", "1", "--profile", std::string(c.fill) + ".sqlite",
                                            "--ads", c.fill, "--script", script.string(), "--trace", "t.jsonl"});
    ASSERT_EQ(raw.status, 0) << raw.err;
    std::vector<std::string> messages;
    for (const Json& j : test::TraceLines(test::ReadFile(Path("t.jsonl")), "text"))
      if (j["object"] == "MenuAdMessage") messages.push_back(j["text"]);
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
  }
}

}  // namespace
}  // namespace qf
