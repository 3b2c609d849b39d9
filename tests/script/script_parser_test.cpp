// The script's syntax: what each kind of line means, and the one message a bad line gets.
#include "script/script_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qf {
namespace {

using Trigger = ScriptEntry::Trigger;

// A script line and what its one entry must hold. Each row states even the fields its command
// leaves unused, such as an empty object for quit, so a value that strays into the wrong field
// fails as surely as a missing one.
struct GoodLine {
  std::string line;
  Trigger trigger;
  double seconds;
  std::string name;
  std::optional<int> limit;
  CommandKind kind;
  std::string object;
  std::string text;
  // The command as the file wrote it, without the trigger, the comment and the space around it.
  // Inner spacing and quotes stay, such as the two spaces after tap in the Blue Ball row.
  std::string source;
};

TEST(ScriptParser, ReadsEveryKindOfLine) {
  // click takes the rest of the line as the name, so Start Button needs no quotes; type needs them
  // around Name Field, because its text starts after the name. A # inside a word, as in C#sharp,
  // is text, and the carriage return of a Windows line end is dropped.
  const GoodLine cases[] = {
      {"0.5 click Start Button",
       Trigger::Time,
       0.5,
       "",
       {},
       CommandKind::Click,
       "Start Button",
       "",
       "click Start Button"},
      {"  2\t tap  \"Blue Ball\"   # its centre",
       Trigger::Time,
       2,
       "",
       {},
       CommandKind::Tap,
       "Blue Ball",
       "",
       "tap  \"Blue Ball\""},
      {"0 quit", Trigger::Time, 0, "", {}, CommandKind::Quit, "", "", "quit"},
      {"1.25 tap-answer", Trigger::Time, 1.25, "", {}, CommandKind::TapAnswer, "", "", "tap-answer"},
      {"3 tap-wrong", Trigger::Time, 3, "", {}, CommandKind::TapWrong, "", "", "tap-wrong"},
      {"1 type \"Name Field\" Zoë Å",
       Trigger::Time,
       1,
       "",
       {},
       CommandKind::Type,
       "Name Field",
       "Zoë Å",
       "type \"Name Field\" Zoë Å"},
      {"1 type Field \"  two spaces  \"",
       Trigger::Time,
       1,
       "",
       {},
       CommandKind::Type,
       "Field",
       "  two spaces  ",
       "type Field \"  two spaces  \""},
      {"1 type Field C#sharp", Trigger::Time, 1, "", {}, CommandKind::Type, "Field", "C#sharp", "type Field C#sharp"},
      {"on NewCard +0.4 tap-answer", Trigger::Event, 0.4, "NewCard", {}, CommandKind::TapAnswer, "", "", "tap-answer"},
      {"on NewCard*3 +0 tap-wrong", Trigger::Event, 0, "NewCard", 3, CommandKind::TapWrong, "", "", "tap-wrong"},
      {"on scene:Main +1 click Play", Trigger::SceneLoad, 1, "Main", {}, CommandKind::Click, "Play", "", "click Play"},
      {"on scene:Main*1 +0.5 quit\r", Trigger::SceneLoad, 0.5, "Main", 1, CommandKind::Quit, "", "", "quit"},
  };
  for (const GoodLine& c : cases) {
    SCOPED_TRACE(c.line);
    const ScriptParse parse = ParseScript(c.line, "good.qfs");
    ASSERT_TRUE(parse.ok()) << parse.error;
    ASSERT_EQ(parse.script.entries.size(), 1u);
    const ScriptEntry& e = parse.script.entries[0];
    EXPECT_EQ(e.trigger, c.trigger);
    EXPECT_DOUBLE_EQ(e.seconds, c.seconds);
    EXPECT_EQ(e.name, c.name);
    EXPECT_EQ(e.limit, c.limit);
    EXPECT_EQ(e.command.kind, c.kind);
    EXPECT_EQ(e.command.object, c.object);
    EXPECT_EQ(e.command.text, c.text);
    EXPECT_EQ(e.command.source, c.source);
  }
}

TEST(ScriptParser, KeyLinesNameTheKeyByItsUsualName) {
  // Several spellings lead to one key: Escape and esc are the same, and Enter is the engine's
  // Return. The last row shows that key works after an event trigger too.
  const std::pair<std::string, KeyCode> cases[] = {
      {"1 key 1", KeyCode::Digit1},
      {"1 key 5", KeyCode::Digit5},
      {"1 key Escape", KeyCode::Escape},
      {"1 key esc", KeyCode::Escape},
      {"1 key Enter", KeyCode::Return},
      {"1 key a", KeyCode::A},
      {"on NewCard +0.4 key F11", KeyCode::F11},
  };
  for (const auto& [line, key] : cases) {
    SCOPED_TRACE(line);
    const ScriptParse parse = ParseScript(line, "keys.qfs");
    ASSERT_TRUE(parse.ok()) << parse.error;
    EXPECT_EQ(parse.script.entries[0].command.kind, CommandKind::Key);
    EXPECT_EQ(parse.script.entries[0].command.key, key);
  }
}

TEST(ScriptParser, SkipsCommentsAndBlankLinesAndKeepsLineNumbers) {
  const ScriptParse parse =
      ParseScript("# a script\n\n0.1 click A\r\n   # indented comment\n0.2 quit # done\n", "s.qfs");
  ASSERT_TRUE(parse.ok()) << parse.error;
  ASSERT_EQ(parse.script.entries.size(), 2u);
  EXPECT_EQ(parse.script.entries[0].line, 3);
  EXPECT_EQ(parse.script.entries[0].command.object, "A");
  EXPECT_EQ(parse.script.entries[1].line, 5);
  EXPECT_EQ(parse.script.file, "s.qfs");
}

TEST(ScriptParser, ABadLineGetsOneMessageWithFileAndLineAndNothingIsKept) {
  // Each message is only the part that must appear. inf is a number to many converters but no time
  // here, while -1 gets a message of its own; after a plus sign both x and -1 count as no number.
  // In the last row the byte E9 opens a multi-byte UTF-8 character that never continues.
  const std::pair<std::string, std::string> cases[] = {
      {"abc click X", "\"abc\" is neither a time in seconds nor \"on\""},
      {"inf quit", "\"inf\" is neither a time in seconds nor \"on\""},
      {"-1 quit", "the time \"-1\" is negative"},
      {"1", "missing a command"},
      {"1 jump", "unknown command \"jump\""},
      {"1 click", "click needs an object name"},
      {"1 tap \"\"", "tap needs an object name"},
      {"1 tap \"A\" B", "\"tap\" takes one object name"},
      {"1 type Field", "type needs a text after the object name"},
      {"1 type \"Name Field Bob", "has no closing quote"},
      {"1 quit now", "\"quit\" takes nothing after it"},
      {"1 key", "key needs a key name"},
      {"1 key Hyper", "unknown key \"Hyper\""},
      {"1 key 1 2", "\"key\" takes one key name"},
      {"1 tap-answer Red", "\"tap-answer\" takes nothing after it"},
      {"on", "\"on\" needs an event name"},
      {"on NewCard 0.4 quit", "expected \"+SECONDS\" after \"NewCard\", found \"0.4\""},
      {"on NewCard", "expected \"+SECONDS\" after \"NewCard\", found nothing"},
      {"on NewCard +x quit", "the delay \"+x\" is not a number of seconds"},
      {"on NewCard +-1 quit", "the delay \"+-1\" is not a number of seconds"},
      {"on NewCard*0 +1 quit", "the count in \"NewCard*0\" must be a whole number of at least 1"},
      {"on NewCard*two +1 quit", "the count in \"NewCard*two\" must be a whole number of at least 1"},
      {"on scene: +1 quit", "\"scene:\" needs a scene name"},
      {"on NewCard +1", "missing a command"},
      {"1 type Field caf\xe9", "the line is not valid UTF-8 text"},
  };
  for (const auto& [line, message] : cases) {
    SCOPED_TRACE(line);
    // The bad line stands third, after a valid command and a comment and before another valid
    // command: a parser that kept what it could would leave the click or the quit in the entries.
    const ScriptParse parse = ParseScript("0 click Fine\n# comment\n" + line + "\n0 quit\n", "bad.qfs");
    ASSERT_FALSE(parse.ok());
    EXPECT_TRUE(parse.script.entries.empty());
    const std::string prefix = "bad.qfs:3: ";
    ASSERT_EQ(parse.error.substr(0, prefix.size()), prefix) << parse.error;
    EXPECT_NE(parse.error.find(message), std::string::npos) << parse.error;
    EXPECT_EQ(parse.error.find('\n'), std::string::npos) << parse.error;
  }
}

TEST(ScriptParser, AMegabyteOfGarbageOnALineIsQuotedAsAShortExcerpt) {
  const std::string garbage(1 << 20, 'z');
  // The garbage stands where a time, a closing quote and a delay are expected, so each of these
  // messages has to shorten what it quotes.
  for (const std::string& line : {garbage, "1 click \"" + garbage, "on NewCard " + garbage}) {
    const ScriptParse parse = ParseScript("0 quit\n" + line + "\n", "junk.qfs");
    ASSERT_FALSE(parse.ok());
    EXPECT_EQ(parse.error.rfind("junk.qfs:2: ", 0), 0u) << parse.error.substr(0, 100);
    EXPECT_LT(parse.error.size(), 200u) << parse.error.substr(0, 300);
    // The excerpt ends in dots, followed by a size that starts with 10, as 1048576 does, the
    // length of the garbage; the few characters that two rows put before it do not change those
    // digits.
    EXPECT_NE(parse.error.find("zzz...\" (10"), std::string::npos) << parse.error.substr(0, 300);
  }
}

// An `on` line for a name the game never raises would never act: refused with
// the names that exist.
TEST(ScriptParser, TriggerNamesAreCheckedAgainstTheGamesEventsAndScenes) {
  const std::vector<std::string> events{"NewCard", "Tick"}, scenes{"Main", "Demo"};
  // An empty message means that each name is known. newcard fails because case counts, and the *2
  // after Foo is not part of the name looked up.
  const std::pair<std::string, std::string> cases[] = {
      {"on NewCard +1 quit\non scene:Main*1 +0 quit\n1 quit\n", ""},
      {"1 quit\non newcard +1 quit\n", "s.qfs:2: no event named \"newcard\"; the events are \"NewCard\", \"Tick\""},
      {"on Foo*2 +1 quit\n", "s.qfs:1: no event named \"Foo\"; the events are \"NewCard\", \"Tick\""},
      {"on scene:Nowhere +1 quit\n", "s.qfs:1: no scene named \"Nowhere\"; the scenes are \"Main\", \"Demo\""},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    const ScriptParse parse = ParseScript(text, "s.qfs");
    ASSERT_TRUE(parse.ok()) << parse.error;
    // CheckTriggerNames is given no path or line: the s.qfs:2 in its message comes from the file
    // and line that the parser stored.
    EXPECT_EQ(CheckTriggerNames(parse.script, events, scenes), message);
  }
}

TEST(ScriptParser, AMissingFileIsReportedWithItsPath) {
  const ScriptParse parse = LoadScript("/nonexistent/dir/script.qfs");
  // A file that cannot be read fails through the same ok and error as a syntax error, so a caller
  // has one check to make.
  ASSERT_FALSE(parse.ok());
  EXPECT_NE(parse.error.find("\"/nonexistent/dir/script.qfs\""), std::string::npos) << parse.error;
}

}  // namespace
}  // namespace qf
