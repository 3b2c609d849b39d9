// The quickfive program as a player or a test harness runs it: its command
// line, its trace on standard output, and its exit statuses.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/program_folder.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

using test::Outcome;
using test::ReadFile;

// Runs the built quickfive binary as a child process and checks what it leaves behind: its exit
// status, its standard output and error, its trace and its profile. Tests put scripts and profiles
// in the fixture's folder, run the program to its end with RunQuickFive and compare the Outcome.
// Signal tests instead Start a Running child, kill it and collect its raw wait status with Finish.
// The child works in that same folder, so a relative "p.sqlite" on the command line is
// Path("p.sqlite") here. Within a test the folder is shared state: a first short run often makes
// the valid profile that later runs are given.
class Program : public test::ProgramFolder {
 protected:
  // Parses a trace into one JSON object per line, in order. It returns a value, so it can use
  // EXPECT but not ASSERT, which needs a void function: a line that does not parse fails the test,
  // is left out of the result, and the rest are still read.
  static std::vector<Json> TraceLines(const std::string& out) {
    std::vector<Json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      // With exceptions turned off, malformed text gives a discarded value instead of a throw, so
      // the failure can show the line itself.
      Json j = Json::parse(line, nullptr, false);
      EXPECT_FALSE(j.is_discarded()) << line;
      if (j.is_discarded()) continue;
      // Tests look these keys up with operator[] on const objects, where nlohmann's library
      // requires the key to exist.
      EXPECT_TRUE(j.contains("t") && j.contains("f") && j.contains("kind")) << line;
      lines.push_back(j);
    }
    return lines;
  }
};

TEST_F(Program, RunsAScriptOnTheDemoSceneAndTracesEveryEffectOnStandardOutput) {
  // The order matters. The clock is stopped at 0.1 s, before its first tick could come, and
  // started again at 0.4 s, so the first tick counts from there. It comes at 0.9 s, the typing 0.1
  // s later at 1.0 s, and the quit at 1.1 s, before a second tick is due.
  const fs::path script = Write("demo.qfs",
                                "# click, tap, type, act on an event, quit\n"
                                "0.1 click Stop Button\n"
                                "0.2 tap Blue Ball\n"
                                "0.3 click Locked Button\n"
                                "0.4 click Start Button\n"
                                "on Tick*1 +0.1 type \"Name Field\" Ada\n"
                                "on Tick +0.2 quit\n");
  const Outcome r = RunQuickFive({"--headless", "--scene", "Demo", "--seed", "7", "--script", script.string(),
                                  "--trace", "-", "--profile", Path("profile.sqlite").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<Json> lines = TraceLines(r.out);
  ASSERT_FALSE(lines.empty());
  // A seed is given, so no log line with a seed comes before the scene. The whole object is
  // compared: an extra key fails as surely as a missing one.
  EXPECT_EQ(lines.front(), (Json{{"t", 0.0}, {"f", 0}, {"kind", "scene"}, {"name", "Demo"}}));

  // Each script command is reduced to its text and result. Comparing the vectors checks order and
  // count as well, and shows that a refused click is traced without stopping the commands after it
  // or changing the exit status.
  std::vector<std::string> commands;
  for (const Json& j : lines)
    if (j["kind"] == "script") commands.push_back(j["command"].get<std::string>() + (j["ok"] ? " ok" : " refused"));
  EXPECT_EQ(commands,
            (std::vector<std::string>{"click Stop Button ok", "tap Blue Ball ok", "click Locked Button refused",
                                      "click Start Button ok", "type \"Name Field\" Ada ok", "quit ok"}));

  // True when a single line holds all the given fields with equal values. Other keys on that line
  // are ignored, so the checks need not spell out times and frames; fields spread over different
  // lines do not count.
  auto has = [&](const Json& fields) {
    for (const Json& j : lines) {
      bool all = true;
      // The contains test must come first: reading a missing key of a const object is not allowed,
      // and many lines lack these fields.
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
  // 66 frames at 60 a second make 1.1 s. As this is the last line, it also shows that nothing is
  // traced after the quit.
  EXPECT_EQ(lines.back(), (Json{{"t", 1.1}, {"f", 66}, {"kind", "script"}, {"command", "quit"}, {"ok", true}}));
  EXPECT_EQ(r.err, "");
}

TEST_F(Program, UntilStopsTheRunOnTheVirtualClockAndTheTraceCanGoToAFile) {
  const Outcome r = RunQuickFive({"--headless", "--scene", "Demo", "--until", "2", "--trace",
                                  Path("trace.jsonl").string(), "--profile", Path("profile.sqlite").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const std::vector<Json> lines = TraceLines(ReadFile(Path("trace.jsonl")));
  ASSERT_FALSE(lines.empty());
  // Without --seed the run's seed is written first, so it can be replayed.
  EXPECT_EQ(lines.front()["kind"], "log");
  EXPECT_TRUE(lines.front()["text"].get<std::string>().starts_with("seed "));
  int ticks = 0;
  // The kind is tested first, so the name is read on event lines alone. Each match adds 1, as a
  // bool converts to a number.
  for (const Json& j : lines) ticks += j["kind"] == "event" && j["name"] == "Tick";
  EXPECT_EQ(ticks, 3);  // at 0.52, 1.02 and 1.52 s; the fourth would be after 2 s
}

TEST_F(Program, AKilledRunLeavesATraceOfWholeLinesUpToItsLastFrame) {
  // Paced to the wall clock, so the run is still going when it is killed.
  const std::string command = "cd " + test::ShellQuote(dir_.string()) + " && " +
                              test::ShellQuote(std::string(QF_BINARY_DIR) + "/quickfive") +
                              " --realtime --scene Demo --seed 1 --until 60 --profile profile.sqlite"
                              " --trace trace.jsonl & pid=$!; sleep 2; kill -KILL $pid; wait $pid";
  // The last shell command is wait, which passes on how the child ended: 128 + 9 = 137 after the
  // kill, but 0 if the run had finished by itself.
  const int status = std::system(command.c_str());
  ASSERT_NE(status, 0);  // it was killed, not done
  const std::string trace = ReadFile(Path("trace.jsonl"));
  ASSERT_FALSE(trace.empty());
  // SIGKILL cannot be caught, so the program had no chance to flush anything on its way out. What
  // is in the file had left the process before the kill, and a final newline shows that no line
  // was cut in half.
  EXPECT_EQ(trace.back(), '\n');
  int ticks = 0;
  for (const Json& j : TraceLines(trace)) ticks += j["kind"] == "event" && j["name"] == "Tick";
  EXPECT_GE(ticks, 1);  // from 0.52 s on, each written as it happened
}

TEST_F(Program, WithoutAProfileOptionTheProfileIsInThePlayersDataFolder) {
  const Outcome r = RunQuickFive({"--headless", "--scene", "Demo", "--until", "0.1"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Two later tests lean on this place: they take a missing data folder as proof that no profile
  // was opened.
  EXPECT_TRUE(fs::exists(dir_ / "data" / "quickfive" / "profile.sqlite"));
}

TEST_F(Program, ABadCommandLineOrScriptEndsWithStatus2AndOneMessageBeforeAnythingRuns) {
  const std::string badScript = Write("bad.qfs", "0.1 click A\n\n0.2 jump\n").string();
  const std::string goodScript = Write("good.qfs", "0 quit\n").string();
  const std::string endless = Write("endless.qfs", "1 click Play\non NewCard +0.5 tap-answer\n").string();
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
      {{"--headless", "--until", "1", "--scene", "Nowhere"},
       "",
       "no scene named \"Nowhere\"; the scenes are \"Avatar\", \"Challenge\", \"Demo\""},
      {{"--headless", "--scene", "Demo", "--server", "nowhere"}, "", "--server \"nowhere\" is not HOST:PORT"},
      {{"--headless", "--scene", "Demo", "--duel-rounds", "0"}, "", "--duel-rounds \"0\" is not a whole number from 1"},
      {{"--headless", "--scene", "Demo", "--duel-wait-scale", "2"},
       "",
       "--duel-wait-scale \"2\" is not a number above 0"},
      {{"--headless", "--scene", "Demo", "--duel-wait-scale", "0"},
       "",
       "--duel-wait-scale \"0\" is not a number above 0"},
      {{"--scene", "Demo", "--script", goodScript},
       "DISPLAY= WAYLAND_DISPLAY=",
       "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set); run with --headless to play "
       "without a window, and add --screenshot FILE --at T"},
      // SDL's look for the display loads the D-Bus library, which keeps an allocation to the end (sanitizer builds).
      {{"--scene", "Demo", "--script", goodScript},
       "DISPLAY=:4242 WAYLAND_DISPLAY= SDL_VIDEODRIVER= ASAN_OPTIONS=detect_leaks=0",
       "no display to open a window on (the display named could not be reached); run with --headless"},
      {{"--headless", "--screenshot", "a.png"}, "", "--screenshot FILE and --at T go together"},
      {{"--headless", "--screenshot", "a.png", "--at", "later"}, "", "--at \"later\" is not a number of seconds"},
      {{"--headless", "--scene", "Demo"}, "", "--headless runs on a virtual clock and would never end"},
      {{"--headless", "--script", endless}, "", "would never end: the script \"" + endless + "\" has no quit"},
      {{"--headless", "--until", "1", "--trace", Path("no/such/folder/trace.jsonl").string()},
       "",
       "cannot write the trace file \"" + Path("no/such/folder/trace.jsonl").string() + "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = c.args;
    if (std::find(args.begin(), args.end(), "--trace") == args.end()) args.insert(args.end(), {"--trace", "-"});
    args.insert(args.end(), {"--profile", Path("profile.sqlite").string()});
    const Outcome r = RunQuickFive(args, c.environment);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;  // the message, maybe a pointer to --help
    EXPECT_EQ(r.out, "");                                                 // no trace: nothing ran
    EXPECT_FALSE(fs::exists(Path("profile.sqlite")));                     // and no profile was made
  }
}

// Writing the trace over the profile or the script would destroy them.
TEST_F(Program, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsOpened) {
  const fs::path profile = Path("profile.sqlite");
  ASSERT_EQ(RunQuickFive({"--headless", "--until", "0.1", "--profile", profile.string()}).status, 0);
  const fs::path script = Write("quit.qfs", "1 quit\n");
  // Neither link can be caught by comparing path text. The symbolic link resolves to the profile's
  // path, but the hard link is a full name of its own, and only the identity of the file behind it
  // shows that it is the script.
  fs::create_symlink(profile, Path("link.jsonl"));
  fs::create_hard_link(script, Path("hard.jsonl"));
  const std::string profileBytes = ReadFile(profile), scriptBytes = ReadFile(script);
  // The extra arguments are empty except in the last row, where the clash is between two outputs
  // rather than an output and an input.
  struct Case {
    std::string option;
    std::string output;
    std::string input;  // the name the message gives it
    std::vector<std::string> more{};
  };
  // SQLite names its side files by adding "-journal" or "-wal" to the database's name. Neither
  // exists at this point, so these rows must be refused by name: a file's identity cannot be
  // compared before it is made.
  const std::string journal = profile.string() + "-journal";
  const Case cases[] = {
      {"--trace", profile.string(), "the profile database \"" + profile.string() + "\""},
      {"--trace", "./profile.sqlite", "the profile database"},
      {"--trace", Path("link.jsonl").string(), "the profile database"},
      {"--trace", script.string(), "the script \"" + script.string() + "\""},
      {"--trace", Path("hard.jsonl").string(), "the script"},
      {"--screenshot", profile.string(), "the profile database"},
      {"--screenshot", Path("hard.jsonl").string(), "the script"},
      {"--trace", journal, "the profile database's journal file \"" + journal + "\""},
      {"--screenshot", profile.string() + "-wal", "the profile database's wal file"},
      {"--screenshot", Path("out").string(), "the file of --trace \"./out\"", {"--trace", "./out"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option + " " + c.output);
    // Each case names both the profile and the script, so either could be the file the output
    // clashes with.
    std::vector<std::string> args{"--headless",    "--profile", profile.string(), "--script",
                                  script.string(), c.option,    c.output};
    // Without a time the run would be refused because --screenshot and --at go together, and the
    // message checked below would never be reached.
    if (c.option == "--screenshot") args.insert(args.end(), {"--at", "0.5"});
    args.insert(args.end(), c.more.begin(), c.more.end());
    const Outcome r = RunQuickFive(args);
    EXPECT_EQ(r.status, 2);
    // The output is quoted as it was typed: "./profile.sqlite" stays that way in the message and
    // is not replaced by the full path.
    EXPECT_NE(r.err.find(c.option + " \"" + c.output + "\" is " + c.input), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(profile), profileBytes);
    EXPECT_EQ(ReadFile(script), scriptBytes);
    // The refusal comes before any output is opened: the journal's name has not been created, and
    // neither has the file that both outputs name.
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_FALSE(fs::exists(Path("out")));
  }
}

// Every profile argument is a file path: no in-memory profile, no URI.
TEST_F(Program, TheProfileIsAlwaysTheFileNamed) {
  // To SQLite an empty name means a temporary database that is gone once closed, so progress would
  // be lost without a word. That is why it is refused instead of passed on.
  const Outcome empty = RunQuickFive({"--headless", "--until", "0.1", "--profile", ""});
  EXPECT_EQ(empty.status, 2);
  EXPECT_NE(empty.err.find("--profile needs a file path"), std::string::npos) << empty.err;
  // SQLite gives both names a special meaning: the first is a database in memory, the second a URI
  // when URI names are enabled. Here each has to become an ordinary file with exactly that name.
  for (const std::string name : {":memory:", "file:p.sqlite?mode=memory"}) {
    SCOPED_TRACE(name);
    const Outcome r = RunQuickFive({"--headless", "--until", "0.5", "--profile", name});
    ASSERT_EQ(r.status, 0) << r.err;
    // The menu's first run is stored in it.
    EXPECT_NE(ReadFile(Path(name)).find("FirstTime"), std::string::npos);
  }
  // This is the file a URI reading of the second name would point to.
  EXPECT_FALSE(fs::exists(Path("p.sqlite")));
}

TEST_F(Program, AFailedTraceWriteIsToldOnceAndTheGameGoesOnWithStatus5) {
  // On Linux, opening /dev/full works and each write to it fails as if the disk were full. The
  // failure therefore comes during the game, unlike a path that cannot be opened, which ends with
  // status 2 before anything runs.
  const Outcome r = RunQuickFive({"--headless", "--until", "3", "--trace", "/dev/full", "--profile", "p.sqlite"});
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.err.find("cannot write to the trace \"/dev/full\""), std::string::npos) << r.err;
  // Three seconds of play bring more than one trace line, yet the failure is reported in a single
  // line. The profile check after it shows that saving goes on when tracing has failed.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(ReadFile(Path("p.sqlite")).find("FirstTime"), std::string::npos);
}

// A room setting only matters to the duel: offline play never waits on it. A
// bad one is told once on standard error and by the lobby, never as a line of
// the game's log.
TEST_F(Program, RoomSettingsNeverStopOfflinePlay) {
  // A copy of the program, with or without a settings file next to it.
  fs::create_directories(Path("bin"));
  const fs::path copy = Path("bin") / "quickfive";
  fs::copy_file(fs::path(QF_BINARY_DIR) / "quickfive", copy);
  const fs::path settings = Path("bin") / "room_settings.json";
  struct Case {
    std::string name;
    std::string settingsFile;  // none: no file
    std::string environment;
    std::string told;  // empty: nothing is said
  };
  const Case cases[] = {
      {"bad QUICKFIVE_SERVER", "", "QUICKFIVE_SERVER=nowhere", "QUICKFIVE_SERVER \"nowhere\" is not HOST:PORT"},
      {"bad settings file", "{\"server\": 7}", "", "\"" + settings.string() + "\""},
      {"no settings file", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(settings);
    if (!c.settingsFile.empty()) Write("bin/room_settings.json", c.settingsFile);
    const Outcome r = RunQuickFive({"--headless", "--seed", "1", "--scene", "Multiplayer", "--until", "0.5", "--trace",
                                    "-", "--profile", "p.sqlite"},
                                   c.environment, copy);
    EXPECT_EQ(r.status, 0);
    std::string lobby;
    for (const Json& j : TraceLines(r.out)) {
      EXPECT_NE(j["kind"].get<std::string>(), "log") << j;
      if (j["kind"] == "text" && j["object"] == "LobbyLog") lobby = j["text"];
    }
    if (c.told.empty()) {
      EXPECT_EQ(r.err, "");
      continue;
    }
    EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; the online duel is unavailable"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(lobby.find(c.told), std::string::npos) << lobby;
  }
}

// Profile changes that cannot be saved by the end of the run are named, with
// the file, and the run says so in its status. A file-size limit stands in for
// a full disk: sqlite cannot write its journal.
TEST_F(Program, ChangesNotSavedByTheEndAreNamedAndEndWithStatus4) {
  const fs::path profile = Path("profile.sqlite");
  // The profile is made without the limit, so in the second run the one thing that can fail is
  // saving the change to "sound_on".
  ASSERT_EQ(RunQuickFive({"--headless", "--until", "0.1", "--profile", profile.string()}).status, 0);
  const std::string before = ReadFile(profile);
  const fs::path script = Write("mute.qfs", "0.5 click SoundOff\n1 quit\n");
  // The shell sets the size limit and then becomes the program through exec. Going over the limit
  // normally kills a process with SIGXFSZ; an ignored signal stays ignored across exec, so the
  // write returns an error that the program can report.
  const Outcome r =
      RunQuickFive({"--headless", "--profile", profile.string(), "--script", script.string(), "--trace", "-"},
                   "sh -c 'ulimit -f 4; trap \"\" XFSZ; exec \"$0\" \"$@\"'");
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.err.find("could not save \"sound_on\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("changes not saved to the profile database \"" + profile.string() + "\": \"sound_on\""),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("\"kind\":\"store\""), std::string::npos) << "nothing is traced as saved that was not";
  EXPECT_EQ(ReadFile(profile), before);
}

// A stop signal ends the frame, flushes the trace and closes the profile.
TEST_F(Program, StopSignalsEndTheRunCleanlyWith128PlusTheSignal) {
  for (const auto& [signal, name] : {std::pair{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}}) {
    SCOPED_TRACE(name);
    // With the profile of the previous round still there, the first-run flag would already be
    // stored, and the loop below would find no store line to stop at.
    fs::remove(Path("p.sqlite"));
    Running run = Start({"--realtime", "--until", "60", "--profile", "p.sqlite", "--trace", "-"});
    // The menu's first-run flag is stored, and traced, at once.
    for (std::optional<std::string> line; (line = run.Line());)
      if (line->find("\"kind\":\"store\"") != std::string::npos) break;
    // Sent after the store line has been read, not after a fixed delay, so the program is known to
    // be past its set-up and to have written to the profile.
    kill(run.pid, signal);
    // The output is read to its end before the child is waited for; a child blocked on a full pipe
    // would never exit. Whole lines are collected, so the remainder can be parsed like a complete
    // trace.
    std::string rest;
    for (std::optional<std::string> line; (line = run.Line());) rest += *line + "\n";
    const int status = run.Finish();
    // A shell reports 130 both for a program killed by SIGINT and for one that exits with 128 + 2.
    // The raw wait status tells the two apart.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by the signal, not ended by it";
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_EQ(ReadFile(Path("stderr")), std::string("quickfive: stopped by ") + name + "\n");
    for (const Json& j : TraceLines(rest)) EXPECT_LT(j["t"].get<double>(), 60);
    // SQLite removes the rollback journal when a transaction is finished, so one left behind would
    // mean that a save was cut short.
    EXPECT_FALSE(fs::exists(Path("p.sqlite-journal")));
  }
}

TEST_F(Program, ADamagedProfileEndsWithStatus3AndIsLeftUntouched) {
  const std::string garbage(4096, '\x5a');
  // The file must not be empty, because SQLite takes a file of no bytes for a new database.
  const fs::path profile = Write("profile.sqlite", "this is not a database\n" + garbage);
  const std::string before = ReadFile(profile);
  const Outcome r =
      RunQuickFive({"--headless", "--scene", "Demo", "--until", "1", "--trace", "-", "--profile", profile.string()});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("\"" + profile.string() + "\""), std::string::npos) << r.err;
  // sqlite3_open alone can succeed on such a file, since SQLite does not read the header until it
  // needs it. Empty output shows that the damage is found before the scene begins.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(profile), before);
}

// Changes a profile behind the game's back. A failed ASSERT leaves this function but not the test
// that called it. The error text belongs to the connection, so it is read before the close.
void Sql(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// A profile the game could not keep is found before anything is played, with
// the real cause, and is left as it was.
TEST_F(Program, AProfileThatCannotBeKeptIsRefusedAtLaunchWithItsCause) {
  // Permissions only bind an ordinary user: as root, those runs drop to nobody,
  // who may not reach the build (a clone in a private home folder), so they run
  // a copy of the program in this folder.
  const fs::path built = fs::path(QF_BINARY_DIR) / "quickfive";
  fs::path unprivilegedProgram = built;
  std::string dropPrivileges;
  if (geteuid() == 0) {
    dropPrivileges = "setpriv --reuid=nobody --regid=nogroup --clear-groups";
    unprivilegedProgram = Path("bin") / "quickfive";
    fs::create_directories(Path("bin"));
    fs::copy_file(built, unprivilegedProgram);
    const fs::perms enterable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec;
    for (const fs::path& folder : {dir_, Path("bin")}) fs::permissions(folder, enterable);
    const std::string check = dropPrivileges + " test -x " + test::ShellQuote(unprivilegedProgram.string());
    if (std::system(check.c_str()) != 0)
      GTEST_SKIP() << "nobody cannot reach " << unprivilegedProgram
                   << ": the temporary folder (TMPDIR) is one only its owner may enter";
  }

  const fs::path made = Path("made.sqlite");
  ASSERT_EQ(RunQuickFive({"--headless", "--until", "0.1", "--profile", made.string()}).status, 0);
  struct Case {
    std::string name;
    std::function<fs::path()> prepare;  // returns the --profile argument
    std::string cause;
    bool unprivileged = false;  // run as an ordinary user
  };
  auto copyInto = [&](const std::string& folder, fs::perms folderPerms, fs::perms filePerms) {
    fs::create_directories(Path(folder));
    const fs::path file = Path(folder) / "p.sqlite";
    fs::copy_file(made, file);
    fs::permissions(file, filePerms);
    fs::permissions(Path(folder), folderPerms);
    return file;
  };
  const Case cases[] = {
      {"coins stored as text",
       [&] {
         fs::copy_file(made, Path("text.sqlite"));
         Sql(Path("text.sqlite"), "INSERT INTO prefs VALUES('MyCoins', NULL, '100')");
         return Path("text.sqlite");
       },
       "is damaged or is not a Quick Five profile (\"MyCoins\" holds a text (\"100\"), and the game keeps it as an "
       "integer)",
       false},
      {"read-only folder",
       [&] {
         return copyInto(
             "ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec,
             fs::perms::all);
       },
       "cannot be written (the game may not write to its folder \"" + Path("ro").string() + "\")", true},
      {"unreadable file", [&] { return copyInto("locked", fs::perms::all, fs::perms::none); },
       "cannot be opened (the game may not read it)", true},
      {"dangling link",
       [&] {
         fs::create_symlink("gone/p.sqlite", Path("link.sqlite"));
         return Path("link.sqlite");
       },
       "cannot be used (it is a link to \"gone/p.sqlite\", which does not exist)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path profile = c.prepare();
    const std::string before = ReadFile(profile);
    const Outcome r =
        RunQuickFive({"--headless", "--seed", "1", "--until", "3", "--trace", "-", "--profile", profile.string()}, "",
                     c.unprivileged ? unprivilegedProgram : built, c.unprivileged ? dropPrivileges : "");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("\"" + profile.string() + "\" " + c.cause), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");  // nothing was played
    EXPECT_EQ(ReadFile(profile), before);
  }
  EXPECT_FALSE(fs::exists(Path("gone")));
  for (const char* folder : {"ro", "locked"}) fs::permissions(Path(folder), fs::perms::all);
}

// A reader that stops reading is a trace that cannot be written: the game goes on.
TEST_F(Program, ATraceIntoAPipeThatClosesEndsWithStatus5AndTheMatchIsPlayed) {
  // A pipeline's status is that of its last command, here head, so the program's own status is
  // written to a file from inside the braces. After one line head exits, and later writes to the
  // pipe have no reader.
  const std::string command =
      "{ " +
      Command({"--headless", "--seed", "1", "--script", std::string(QF_SOURCE_DIR) + "/scripts/demo-match.txt",
               "--trace", "-", "--profile", Path("p.sqlite").string()}) +
      " 2>" + test::ShellQuote(Path("stderr").string()) + "; echo $? >" + test::ShellQuote(Path("status").string()) +
      "; } | head -1 >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadFile(Path("status")), "5\n");
  const std::string err = ReadFile(Path("stderr"));
  // "Broken pipe" is the text of the error EPIPE. The program sees it as a failed write, so
  // SIGPIPE, which would kill it by default, did not end the run.
  EXPECT_NE(err.find("cannot write to the trace \"-\": Broken pipe; the game goes on"), std::string::npos) << err;
  EXPECT_NE(ReadFile(Path("p.sqlite")).find("15rounds"), std::string::npos) << "the match was won and its star kept";
}

// A stop signal at any moment of a short run ends it with 128 + N; only one
// that comes before the program could handle it kills it, and then no file
// has been made.
TEST_F(Program, AStopSignalAtAnyMomentEndsTheRunWith128PlusTheSignalOrFindsNothingMade) {
  int ended = 0;
  // Finer steps at the start, where launch and set-up are; on until a run ends
  // before its signal. The moments a delay lands on vary, so a few rounds.
  for (int round = 0; round < 4; ++round) {
    // The step is 800 us up to a delay of 8 ms and a tenth of the delay after that: 8000 is
    // followed by 8800, then 9680. Early moments are covered closely without thousands of runs,
    // and the 5 s bound ends the loop even if no run finishes before its signal.
    for (int delayUs = 0, finishedFirst = 0; !finishedFirst && delayUs < 5'000'000;
         delayUs += std::max(800, delayUs / 10)) {
      SCOPED_TRACE("SIGTERM after " + std::to_string(delayUs) + " us");
      // Whatever is found after the run must have been made by that run.
      for (const char* f : {"p.sqlite", "trace.jsonl", "p.sqlite-journal"}) fs::remove(Path(f));
      Running run = Start({"--headless", "--until", "0.5", "--profile", "p.sqlite", "--trace", "trace.jsonl"});
      usleep(static_cast<useconds_t>(delayUs));
      // The child is not waited for until Finish, so its process number cannot be reused: if it
      // has already ended, the signal has no effect.
      kill(run.pid, SIGTERM);
      const int status = run.Finish();
      if (WIFSIGNALED(status)) {
        EXPECT_FALSE(fs::exists(Path("p.sqlite")) || fs::exists(Path("trace.jsonl"))) << "killed with its files made";
        continue;
      }
      ASSERT_TRUE(WIFEXITED(status));
      if (WEXITSTATUS(status) == 0) {
        finishedFirst = 1;  // it had ended before the signal came
        continue;
      }
      EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << ReadFile(Path("stderr"));
      ++ended;
      if (fs::exists(Path("p.sqlite"))) {
        // These are the first 15 bytes of the header SQLite writes at the start of a database. An
        // empty or half-made file fails the comparison too.
        EXPECT_EQ(ReadFile(Path("p.sqlite")).substr(0, 15), "SQLite format 3") << "a profile that is not one";
      }
    }
  }
  // Guards against an empty success: if each run had been killed at launch or had finished before
  // its signal, the status check above would never have been tried.
  EXPECT_GT(ended, 0);
}

// Ctrl-C while another program holds the profile: the game waits no longer for
// it, and what could not be saved is said to be unsaved.
TEST_F(Program, CtrlCEndsTheRunAtOnceWhileAnotherProgramHoldsTheProfile) {
  const fs::path profile = Path("p.sqlite");
  ASSERT_EQ(RunQuickFive({"--headless", "--until", "0.1", "--profile", profile.string()}).status, 0);
  const fs::path script = Write("mute.qfs", "1 click SoundOff\n");
  const auto start = std::chrono::steady_clock::now();
  Running run = Start({"--realtime", "--profile", profile.string(), "--script", script.string(), "--trace", "-"});
  ASSERT_TRUE(run.Line());  // the first scene: the profile is open
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(profile.c_str(), &holder), SQLITE_OK);
  // Taken once the game has its profile open, since otherwise the launch would be held up instead
  // of the save. An exclusive transaction keeps other connections from writing until it ends.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  // Waits for a point counted from before the launch, not for a fixed time from now, so a slow
  // start does not add to the delay.
  std::this_thread::sleep_until(start + std::chrono::milliseconds(2000));  // the save at 1 s is waiting
  const auto stop = std::chrono::steady_clock::now();
  kill(run.pid, SIGINT);
  const int status = run.Finish();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - stop).count();
  // Released after the child is gone, so the run could not have saved at the last moment and had
  // to end with the profile still held.
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  ASSERT_TRUE(WIFEXITED(status));
  // Unsaved changes outrank the signal: the status is 4 and not 128 + 2 = 130, though standard
  // error names both.
  EXPECT_EQ(WEXITSTATUS(status), 4);
  EXPECT_LT(took, 1.5);
  const std::string err = ReadFile(Path("stderr"));
  EXPECT_NE(err.find("changes not saved to the profile database \"" + profile.string() + "\": \"sound_on\""),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("stopped by SIGINT"), std::string::npos) << err;
}

// A newcomer finds the names a script can use without reading the code.
TEST_F(Program, ListObjectsPrintsTheScenesNamesAndWhatAScriptCanDoToThem) {
  const Outcome demo = RunQuickFive({"--list-objects", "--scene", "Demo"});
  ASSERT_EQ(demo.status, 0) << demo.err;
  // The newlines on both sides make each entry match a whole line that starts at the margin, so an
  // object listed as another's child would not pass.
  for (const char* line : {"\nBlue Ball  (tap)\n", "\nStart Button  (button: click)\n",
                           "\nName Field  (input field: type)\n", "\nSleeping Ball  (tap, hidden)\n"})
    EXPECT_NE(demo.out.find(line), std::string::npos) << line << demo.out;
  const Outcome main = RunQuickFive({"--list-objects"});
  ASSERT_EQ(main.status, 0) << main.err;
  // A child is indented two spaces more than its parent: Whale, at six, belongs to Slot1, at four.
  EXPECT_NE(main.out.find("\n    Slot1  (hidden)\n      Whale  (tap, hidden)\n"), std::string::npos) << main.out;
  // Made later, and named by scripts: the advert's panel, said to be so.
  EXPECT_NE(main.out.find("\nAdPanel  (made while an advert shows)\n"), std::string::npos) << main.out;
  EXPECT_NE(main.out.find("\n  AdClose  (button: click)\n"), std::string::npos) << main.out;
  EXPECT_FALSE(fs::exists(dir_ / "data"));  // no profile was opened
  EXPECT_EQ(RunQuickFive({"--list-objects", "--scene", "Nowhere"}).status, 2);
}

// The players' guide's table of exit statuses, row by row, is what the program ends with.
TEST_F(Program, EachExitStatusOfThePlayersGuideIsWhatTheProgramEndsWith) {
  std::vector<std::string> rows;
  std::istringstream guide(ReadFile(fs::path(QF_SOURCE_DIR) / "docs" / "playing.md"));
  bool inTable = false;
  for (std::string line; std::getline(guide, line);) {
    if (line == "| status | meaning |") {
      inTable = true;
    } else if (inTable && line.starts_with("| ")) {
      rows.push_back(line.substr(2, line.find(" |", 2) - 2));
    } else if (inTable && !line.starts_with("|---")) {
      break;
    }
  }
  ASSERT_EQ(RunQuickFive({"--headless", "--until", "0.1", "--profile", "made.sqlite"}).status, 0);
  fs::create_directories(Path("bin"));  // the program without its art beside it
  fs::copy_file(fs::path(QF_BINARY_DIR) / "quickfive", Path("bin") / "quickfive");
  const std::string damaged = Write("damaged.sqlite", "not a database" + std::string(4096, 'x')).string();
  const std::string mute = Write("mute.qfs", "0.5 click SoundOff\n1 quit\n").string();
  struct Case {
    std::string row;
    int status;
    std::vector<std::string> args;
    std::string environment;
    fs::path program = fs::path(QF_BINARY_DIR) / "quickfive";
  };
  const Case cases[] = {
      {"0", 0, {"--headless", "--until", "0.1"}},
      {"1", 1, {"--headless", "--until", "1", "--screenshot", "x.png", "--at", "0"}, "", Path("bin") / "quickfive"},
      {"2", 2, {"--headless", "--bogus"}},
      {"3", 3, {"--headless", "--until", "1", "--profile", damaged}},
      {"4",
       4,
       {"--headless", "--script", mute, "--profile", "made.sqlite"},
       "sh -c 'ulimit -f 4; trap \"\" XFSZ; exec \"$0\" \"$@\"'"},
      {"5", 5, {"--headless", "--until", "1", "--trace", "/dev/full"}},
      {"128 + N",
       128 + SIGTERM,
       {"--realtime", "--until", "30"},
       "sh -c '(sleep 0.5; kill -TERM $$) & exec \"$0\" \"$@\"'"},
  };
  std::vector<std::string> statuses;
  for (const Case& c : cases) statuses.push_back(c.row);
  EXPECT_EQ(rows, statuses);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    std::vector<std::string> args = c.args;
    if (std::find(args.begin(), args.end(), "--profile") == args.end())
      args.insert(args.end(), {"--profile", "p.sqlite"});
    const Outcome r = RunQuickFive(args, c.environment, c.program);
    EXPECT_EQ(r.status, c.status) << r.err;
  }
}

TEST_F(Program, HelpListsEveryOptionAndTheExitStatuses) {
  const Outcome r = RunQuickFive({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"--help", "--headless", "--seed", "--profile", "--script", "--trace", "--scene", "--until",
                             "--realtime", "--server", "--list-objects", "--screenshot", "--at", "--fullscreen"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  // The spaces around the numbers match the status column of the help text, so a 4 or a 5 inside a
  // sentence does not count.
  for (const char* text :
       {"F11 toggles fullscreen", "QUICKFIVE_SERVER", "tap-answer", "on EVENT*N +D COMMAND", "  2  a bad command line",
        "  3  the profile database cannot be used", "  4  ", "  5  ", "SIGTERM"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(dir_ / "data"));  // asking for help opens no profile
}

}  // namespace
}  // namespace qf
