/*
 * Turns the text of an input script into a list of timed or triggered commands, or into one error
 * message naming the file and line. LoadScript reads the file and passes its text to ParseScript,
 * which cuts it into lines, checks their encoding, strips comments and gives each remaining line
 * to a fresh LineParser. That parser eats the line from the left: first the time or the trigger
 * with its delay, then the command and its arguments. The first fault ends the whole parse.
 * Trigger names are checked separately by CheckTriggerNames, which needs the lists of events and
 * scenes from its caller.
 */
#include "script/script_parser.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <system_error>

#include "platform/utf8.h"

namespace qf {

namespace {

// A newline is not listed because ParseScript has already split on it. The carriage return is, so
// lines ending in CR LF lose it in Trim.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Scripts come from players' editors; a stray Latin-1 byte is reported on its
// line rather than typed into a field as garbage.
bool ValidUtf8(std::string_view s) {
  // The dumped text is thrown away; all that counts is whether dump() throws.
  try {
    (void)nlohmann::json(std::string(s)).dump();  // the JSON library checks UTF-8 strictly
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

// The line without its comment: a `#` outside quotes, at the start or after a space.
std::string_view StripComment(std::string_view line) {
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // A quote without its partner keeps the rest of the line quoted, so a later `#` stays in. In
    // `tap "A #1" # note` the cut falls before the second `#`, and `A#1` is not cut at all.
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == '#' && !quoted && (i == 0 || IsSpace(line[i - 1]))) return line.substr(0, i);
  }
  return line;
}

std::optional<double> Seconds(std::string_view s) {
  double v = 0;
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, v);
  // The number must fill the whole word, so "1.5s" and an empty word are refused. from_chars also
  // reads "inf" and "nan", which the last test turns away. Negative values pass; the callers
  // refuse them with their own messages.
  if (ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string QuoteWhole(std::string_view s) { return "\"" + std::string(s) + "\""; }

// A message quotes a few words of the script, not a whole line of garbage.
std::string Quote(std::string_view s) {
  constexpr int kShown = 40;
  const std::size_t cut = utf8::PrefixBytes(s, kShown);
  // Text of up to 40 characters is quoted whole; longer text is cut and followed by its full size
  // in bytes.
  if (cut >= s.size()) return QuoteWhole(s);
  return "\"" + std::string(s.substr(0, cut)) + "...\" (" + std::to_string(s.size()) + " bytes)";
}

// Reads the lines of one script, one at a time; the first fault stops it.
class LineParser {
 public:
  // Keeps a view, not a copy, so the line must outlive the parser.
  explicit LineParser(std::string_view rest) : rest_(rest) {}

  // Set whenever Parse returns nothing.
  std::string error;

  std::optional<ScriptEntry> Parse() {
    std::string_view first = Word();
    ScriptEntry entry;
    if (first == "on") {
      if (!ParseTrigger(entry)) return std::nullopt;
    } else {
      const std::optional<double> at = Seconds(first);
      if (!at) return Fail(Quote(first) + " is neither a time in seconds nor \"on\"");
      if (*at < 0) return Fail("the time " + Quote(first) + " is negative");
      entry.trigger = ScriptEntry::Trigger::Time;
      entry.seconds = *at;
    }
    if (!ParseCommand(entry.command)) return std::nullopt;
    return entry;
  }

 private:
  // Keeps the first message. The nullopt lets functions that return an optional write `return
  // Fail(...)`; those that return bool write `return Fail(...), false`, where the comma drops the
  // nullopt.
  std::nullopt_t Fail(std::string message) {
    if (error.empty()) error = std::move(message);
    return std::nullopt;
  }

  // Takes the next run of non-space characters off the front of the line. It gives an empty view
  // at the end of the line, which callers use to notice a missing part.
  std::string_view Word() {
    rest_ = Trim(rest_);
    std::size_t n = 0;
    while (n < rest_.size() && !IsSpace(rest_[n])) ++n;
    std::string_view w = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return w;
  }

  // A name, bare or in double quotes.
  std::optional<std::string> Name(std::string_view command) {
    rest_ = Trim(rest_);
    if (rest_.empty()) return Fail(std::string(command) + " needs an object name");
    if (rest_.front() != '"') return std::string(Word());
    // There is no escape for a quote inside a name. For `"A B" x` the closing quote is at 4, so
    // the name is the 3 characters from 1, and ` x` is left for the next read.
    const std::size_t close = rest_.find('"', 1);
    if (close == std::string_view::npos) return Fail("the name " + Quote(rest_) + " has no closing quote");
    std::string name(rest_.substr(1, close - 1));
    rest_.remove_prefix(close + 1);
    if (!rest_.empty() && !IsSpace(rest_.front())) return Fail("expected a space after the quoted name " + Quote(name));
    if (name.empty()) return Fail(std::string(command) + " needs an object name");
    return name;
  }

  bool ParseTrigger(ScriptEntry& entry) {
    std::string_view event = Word();
    if (event.empty()) return Fail("\"on\" needs an event name"), false;
    // Searches from the right, so only the last star starts a count: "Win*3" gives the name "Win"
    // and the limit 3, and "a*b*2" the name "a*b" and the limit 2.
    if (const std::size_t star = event.rfind('*'); star != std::string_view::npos) {
      const std::string_view count = event.substr(star + 1);
      int n = 0;
      auto [ptr, ec] = std::from_chars(count.data(), count.data() + count.size(), n);
      // Refuses "Win*", "Win*3x" and "Win*0", as well as a count too large for an int.
      if (ec != std::errc() || ptr != count.data() + count.size() || n < 1)
        return Fail("the count in " + Quote(event) + " must be a whole number of at least 1"), false;
      entry.limit = n;
      event = event.substr(0, star);
    }
    if (event.starts_with("scene:")) {
      entry.trigger = ScriptEntry::Trigger::SceneLoad;
      event.remove_prefix(std::strlen("scene:"));
      if (event.empty()) return Fail("\"scene:\" needs a scene name"), false;
    } else {
      // The name is tested again here because taking off a count can leave nothing, as in "*3".
      entry.trigger = ScriptEntry::Trigger::Event;
      if (event.empty()) return Fail("\"on\" needs an event name"), false;
    }
    entry.name = std::string(event);

    const std::string_view delay = Word();
    if (!delay.starts_with('+'))
      return Fail("expected \"+SECONDS\" after " + Quote(entry.name) +
                  (delay.empty() ? std::string(", found nothing") : ", found " + Quote(delay))),
             false;
    // The plus is dropped first because from_chars does not accept one. "+0.5" gives 0.5, while a
    // bare "+" gives no number.
    const std::optional<double> d = Seconds(delay.substr(1));
    // The sign test catches "+-1", which reads as -1.
    if (!d || *d < 0) return Fail("the delay " + Quote(delay) + " is not a number of seconds"), false;
    entry.seconds = *d;
    return true;
  }

  bool ParseCommand(ScriptCommand& command) {
    // Taken before Word() moves on, so the trace shows the command with its arguments but without
    // its time or trigger.
    command.source = std::string(Trim(rest_));
    const std::string_view word = Word();
    if (word.empty()) return Fail("missing a command"), false;
    // For commands that stand alone: anything left on the line is a fault, not silently ignored.
    auto noArguments = [&](CommandKind kind) {
      if (!Trim(rest_).empty()) return Fail(Quote(word) + " takes nothing after it"), false;
      command.kind = kind;
      return true;
    };
    if (word == "click" || word == "tap") {
      command.kind = word == "click" ? CommandKind::Click : CommandKind::Tap;
      const std::string_view rest = Trim(rest_);
      if (!rest.empty() && rest.front() != '"') {
        command.object = std::string(rest);  // names may have spaces: "Main Camera"
        return true;
      }
      // Reached with a quoted name or with nothing at all; Name reports the missing one.
      std::optional<std::string> name = Name(word);
      if (!name) return false;
      if (!Trim(rest_).empty()) return Fail(Quote(word) + " takes one object name"), false;
      command.object = std::move(*name);
      return true;
    }
    if (word == "type") {
      command.kind = CommandKind::Type;
      std::optional<std::string> name = Name(word);
      if (!name) return false;
      std::string_view text = Trim(rest_);
      // The size test keeps a lone `"` as text to type. Only the outer pair goes, so quotes
      // further in are typed, and `""` becomes empty and is refused below.
      if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
      if (text.empty()) return Fail("type needs a text after the object name"), false;
      command.object = std::move(*name);
      command.text = std::string(text);
      return true;
    }
    if (word == "key") {
      command.kind = CommandKind::Key;
      const std::string_view name = Word();
      if (name.empty()) return Fail("key needs a key name (1 to 5, Escape, Return, A, ...)"), false;
      if (!Trim(rest_).empty()) return Fail("\"key\" takes one key name"), false;
      const std::optional<KeyCode> key = KeyFromName(name);
      if (!key) return Fail("unknown key " + Quote(name)), false;
      command.key = *key;
      return true;
    }
    if (word == "tap-answer") return noArguments(CommandKind::TapAnswer);
    if (word == "tap-wrong") return noArguments(CommandKind::TapWrong);
    if (word == "quit") return noArguments(CommandKind::Quit);
    return Fail("unknown command " + Quote(word) +
                " (the commands are click, tap, tap-answer, tap-wrong, type, key, quit)"),
           false;
  }

  std::string_view rest_;
};

}  // namespace

// On failure the result has an error and no entries, so a script is never handed on half read.
// Empty text gives an empty script without an error.
ScriptParse ParseScript(std::string_view text, std::string_view fileName) {
  ScriptParse result;
  result.script.file = std::string(fileName);
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    // The last line may lack a newline: `end` is then npos, `raw` takes all that is left and the
    // loop ends. A newline at the very end adds no extra line.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

    // Drops the entries read so far and returns a copy of the result, ready for the caller to
    // return.
    auto fail = [&](const std::string& what) {
      result.error = std::string(fileName) + ":" + std::to_string(lineNumber) + ": " + what;
      result.script.entries.clear();
      return result;
    };
    // Checks the raw line, so a bad byte inside a comment is reported too.
    if (!ValidUtf8(raw)) return fail("the line is not valid UTF-8 text");
    const std::string_view line = Trim(StripComment(raw));
    // Skipped lines have already been counted, so later errors still name the right line.
    if (line.empty()) continue;
    LineParser parser(line);
    std::optional<ScriptEntry> entry = parser.Parse();
    if (!entry) return fail(parser.error);
    entry->line = lineNumber;
    result.script.entries.push_back(std::move(*entry));
  }
  return result;
}

std::string QuotedNames(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "" : ", ") + QuoteWhole(n);
  return list;
}

std::string CheckTriggerNames(const Script& script, const std::vector<std::string>& events,
                              const std::vector<std::string>& scenes) {
  for (const ScriptEntry& e : script.entries) {
    // Timed entries have no name to look up.
    if (e.trigger == ScriptEntry::Trigger::Time) continue;
    const bool scene = e.trigger == ScriptEntry::Trigger::SceneLoad;
    const std::vector<std::string>& known = scene ? scenes : events;
    if (std::find(known.begin(), known.end(), e.name) != known.end()) continue;
    return script.file + ":" + std::to_string(e.line) + ": " + (scene ? "no scene named " : "no event named ") +
           Quote(e.name) + "; the " + (scene ? "scenes" : "events") + " are " + QuotedNames(known);
  }
  return {};
}

ScriptParse LoadScript(const std::filesystem::path& path) {
  std::error_code ec;
  // Tested first, since on some systems a folder opens like a file and fails only when read. With
  // the error code passed in, a path that cannot be examined does not throw; it goes on to the
  // open below, which reports it.
  if (std::filesystem::is_directory(path, ec)) {
    ScriptParse result;
    result.error = "cannot read the script file " + QuoteWhole(path.string()) + ": it is a folder";
    return result;
  }
  // Cleared so that an error left by an earlier call is not blamed on this file, and saved right
  // after the open, before other calls can change it.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  const int saved = errno;
  std::ostringstream text;
  // An empty file sets the failure flag on `text`, not on `in`, so it passes the check below and
  // gives an empty script.
  if (in) text << in.rdbuf();
  if (!in || in.bad()) {
    ScriptParse result;
    result.error = "cannot read the script file " + QuoteWhole(path.string()) + ": " +
                   (saved ? std::generic_category().message(saved) : std::string("unreadable"));
    return result;
  }
  return ParseScript(text.str(), path.string());
}

}  // namespace qf
