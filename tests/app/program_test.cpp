// The quickfive program as a player or a test harness runs it: its command
// line, its trace on standard output, and its exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_folder.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

using test::Outcome;
using test::ReadFile;

class Program : public test::ProgramFolder {
 protected:
  static std::vector<Json> TraceLines(const std::string& out) {
    std::vector<Json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      Json j = Json::parse(line, nullptr, false);
      EXPECT_FALSE(j.is_discarded()) << line;
      if (j.is_discarded()) continue;
      EXPECT_TRUE(j.contains("t") && j.contains("f") && j.contains("kind")) << line;
      lines.push_back(j);
    }
    return lines;
  }

};

TEST_F(Program, RunsAScriptOnTheDemoSceneAndTracesEveryEffectOnStandardOutput) {
  const fs::path script = Write("demo.qfs",
                                "# click, tap, type, act on an event, quit\n"
                                "0.1 click Stop Button\n"
                                "0.2 tap Blue Ball\n"
                                "0.3 click Locked Button\n"
                                "0.4 click Start Button\n"
                                "on Tick*1 +0.1 type \"Name Field\" Ada\n"
                                "on Tick +0.2 quit\n");
  const Outcome r = RunQuickFive({"--headless", "--scene", "Demo", "--seed", "7", "--script", script.string(), "--trace", "-",
                            "--profile", Path("profile.sqlite").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<Json> lines = TraceLines(r.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), (Json{{"t", 0.0}, {"f", 0}, {"kind", "scene"}, {"name", "Demo"}}));

  std::vector<std::string> commands;
  for (const Json& j : lines)
    if (j["kind"] == "script") commands.push_back(j["command"].get<std::string>() + (j["ok"] ? " ok" : " refused"));
  EXPECT_EQ(commands,
            (std::vector<std::string>{"click Stop Button ok", "tap Blue Ball ok", "click Locked Button refused",
                                      "click Start Button ok", "type \"Name Field\" Ada ok", "quit ok"}));

  auto has = [&](const Json& fields) {
    for (const Json& j : lines) {
      bool all = true;
      for (auto& [k, v] : fields.items()) all = all && j.contains(k) && j[k] == v;
      if (all) return true;
    }
    return false;
  };
  EXPECT_TRUE(has({{"kind", "text"}, {"object", "Clock Label"}, {"text", "stopped at 0"}}));
  EXPECT_TRUE(has({{"kind", "text"}, {"object", "Tap Label"}, {"text", "tapped Blue Ball"}}));
  EXPECT_TRUE(has({{"kind", "text"}, {"object", "Name Field"}, {"text", "Ada"}}));
  // Begun again at 0.4 s: the first tick at 0.9 s (frame 54), the quit 0.2 s after it.
  EXPECT_TRUE(has({{"kind", "event"}, {"name", "Tick"}, {"f", 54}}));
  EXPECT_EQ(lines.back(), (Json{{"t", 1.1}, {"f", 66}, {"kind", "script"}, {"command", "quit"}, {"ok", true}}));
  EXPECT_EQ(r.err, "");
}

TEST_F(Program, UntilStopsTheRunOnTheVirtualClockAndTheTraceCanGoToAFile) {
  const Outcome r = RunQuickFive({"--headless", "--scene", "Demo", "--until", "2", "--trace", Path("trace.jsonl").string(),
                            "--profile", Path("profile.sqlite").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const std::vector<Json> lines = TraceLines(ReadFile(Path("trace.jsonl")));
  ASSERT_FALSE(lines.empty());
  // Without --seed the run's seed is written first, so it can be replayed.
  EXPECT_EQ(lines.front()["kind"], "log");
  EXPECT_TRUE(lines.front()["text"].get<std::string>().starts_with("seed "));
  int ticks = 0;
  for (const Json& j : lines) ticks += j["kind"] == "event" && j["name"] == "Tick";
  EXPECT_EQ(ticks, 3);  // at 0.52, 1.02 and 1.52 s; the fourth would be after 2 s
}

TEST_F(Program, WithoutAProfileOptionTheProfileIsInThePlayersDataFolder) {
  const Outcome r = RunQuickFive({"--headless", "--scene", "Demo", "--until", "0.1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir_ / "data" / "quickfive" / "profile.sqlite"));
}

TEST_F(Program, ABadCommandLineOrScriptEndsWithStatus2AndOneMessageBeforeAnythingRuns) {
  const std::string badScript = Write("bad.qfs", "0.1 click A\n\n0.2 jump\n").string();
  const std::string goodScript = Write("good.qfs", "0 quit\n").string();
  struct Case {
    std::vector<std::string> args;
    std::string environment;
    std::string message;
  };
  const Case cases[] = {
      {{"--headless", "--bogus"}, "", "--bogus"},
      {{"--headless", "--seed", "-3"}, "", "--seed \"-3\" is not a whole number"},
      {{"--headless", "--until", "soon"}, "", "--until \"soon\" is not a number of seconds"},
      {{"--headless", "--scene", "Demo", "--script", badScript}, "", badScript + ":3: unknown command \"jump\""},
      {{"--headless", "--scene", "Demo", "--script", Path("missing.qfs").string()},
       "",
       "cannot read the script file \"" + Path("missing.qfs").string() + "\""},
      {{"--headless", "--scene", "Nowhere"}, "", "no scene named \"Nowhere\"; the scenes are \"Avatar\", \"Challenge\", \"Demo\""},
      {{"--headless", "--scene", "Demo", "--server", "nowhere"}, "", "--server \"nowhere\" is not HOST:PORT"},
      {{"--headless", "--scene", "Demo"}, "QUICKFIVE_SERVER=nowhere", "QUICKFIVE_SERVER \"nowhere\" is not HOST:PORT"},
      {{"--scene", "Demo", "--script", goodScript}, "", "no window back end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--trace", "-", "--profile", Path("profile.sqlite").string()});
    const Outcome r = RunQuickFive(args, c.environment);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;  // the message, maybe a pointer to --help
    EXPECT_EQ(r.out, "");                                                 // no trace: nothing ran
    EXPECT_FALSE(fs::exists(Path("profile.sqlite")));                     // and no profile was made
  }
}

TEST_F(Program, ADamagedProfileEndsWithStatus3AndIsLeftUntouched) {
  const std::string garbage(4096, '\x5a');
  const fs::path profile = Write("profile.sqlite", "this is not a database\n" + garbage);
  const std::string before = ReadFile(profile);
  const Outcome r =
      RunQuickFive({"--headless", "--scene", "Demo", "--until", "1", "--trace", "-", "--profile", profile.string()});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("\"" + profile.string() + "\""), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(profile), before);
}

TEST_F(Program, HelpListsEveryOptionAndTheExitStatuses) {
  const Outcome r = RunQuickFive({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"--help", "--headless", "--seed", "--profile", "--script", "--trace", "--scene", "--until",
                             "--realtime", "--server"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  for (const char* text : {"no window back end yet", "QUICKFIVE_SERVER", "tap-answer", "on EVENT*N +D COMMAND",
                           "  2  a bad command line", "  3  the profile database cannot be used"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(dir_ / "data"));  // asking for help opens no profile
}

}  // namespace
}  // namespace qf
