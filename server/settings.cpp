/*
 * Turns the command line and any settings files into one ServerSettings, or into an exit status
 * with a text to show. ParseSettings parses the command line first to find the files, checks each
 * line of each file by itself, then parses everything again in a fresh Options. CLI11 checks
 * single values and writes them into an Options object; Finish does the conversions and the checks
 * that involve several settings. The caller's settings are written only when all of this succeeds.
 */
#include "server/settings.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "server/host_port.h"
#include "server/redis_directory.h"
#include "server/settings_file.h"

namespace qf::server {

namespace {

// The settings named here as kept until a restart must match those that ServerLoop::Reconfigure
// puts back; the metrics address is the one it does not handle.
constexpr const char* kAbout =
    "quickfive-server: the room service of Quick Five's online duel. Peers connect over UDP (ENet),\n"
    "and with --ws over WebSocket too (games in a browser), meet in the same rooms and relay their\n"
    "calls through it. It logs one line per event (logfmt: ts=... level=... event=...) on standard\n"
    "error or to --log-file, stops cleanly on SIGINT or SIGTERM, and on SIGHUP reopens its log file\n"
    "and reads its settings again (the address, the port, the WebSocket address, the peer slots, the\n"
    "largest message and the metrics address keep their values until a restart).\n"
    "Exit status: 0 after a clean stop, 1 when it cannot listen, 2 for bad settings (a bad command line\n"
    "or settings file, an address that is not this machine's).";

// HOST:PORT with a port from 1: an address a game can be sent to.
bool IsHostAndPort(const std::string& text) {
  // Refuses spaces, control characters and anything outside ASCII. The test works whether char is
  // signed or not: a byte above 127 is either negative, and so below a space, or at least 127.
  if (text.empty() || std::any_of(text.begin(), text.end(), [](char c) { return c <= ' ' || c >= 127 || c == '#'; }))
    return false;
  const auto hostPort = SplitHostPort(text);
  // A slash, @ or ? in the host means that a URL or a user name was given where a bare host
  // belongs.
  return hostPort && hostPort->second > 0 && hostPort->first.find_first_of("/@?") == std::string::npos;
}

// HOST:PORT, or a ws:// or wss:// URL a browser takes: what a game in a browser
// is sent to connect to.
bool IsPublicWsAddress(const std::string& text) {
  // Reduces a URL to its HOST:PORT part so that one check serves both forms. Text without either
  // scheme is checked as it stands.
  std::string authority = text;
  for (const char* scheme : {"ws://", "wss://"})
    if (text.starts_with(scheme)) {
      authority = text.substr(std::string_view(scheme).size());
      authority = authority.substr(0, authority.find('/'));
      // A port is the scheme's own unless given.
      if (!authority.empty() && (authority.find(':') == std::string::npos || authority.back() == ']'))
        authority += ":1";
    }
  // A fragment after the path was cut off above, so the whole text is searched for it.
  return IsHostAndPort(authority) && text.find('#') == std::string::npos;
}

constexpr std::string_view kPortPlus = "port+";

// --metrics HOST:PORT, or HOST:port+N: the UDP port plus N, so that the instances
// of one machine, which share a settings file, each serve on a port of their own.
struct MetricsAddress {
  std::string host;
  int port = 0;
  int portOffset = -1;  // -1: `port` as given
};

// Gives either a port or an offset, never both. The offset cannot be added yet, as the UDP port
// may be set by an option parsed later; Finish adds it.
std::optional<MetricsAddress> ParseMetricsAddress(const std::string& text) {
  const auto colon = text.rfind(':');
  if (colon != std::string::npos && colon > 0 && text.compare(colon + 1, kPortPlus.size(), kPortPlus) == 0) {
    // Cuts out the "port+" so that the ordinary parser can read the number: HOST:port+100 becomes
    // HOST:100, which gives port 0 and offset 100. An offset of 0 is refused.
    const auto offset = SplitHostPort(text.substr(0, colon + 1) + text.substr(colon + 1 + kPortPlus.size()));
    if (!offset || offset->second == 0) return std::nullopt;
    return MetricsAddress{offset->first, 0, offset->second};
  }
  const auto hostPort = SplitHostPort(text);
  if (!hostPort) return std::nullopt;
  return MetricsAddress{hostPort->first, hostPort->second};
}

// CLI11 takes an empty string as valid and any other as the error message. The shape serves twice,
// in that message and as the description in the help.
CLI::Validator Check(std::function<bool(const std::string&)> valid, const std::string& shape) {
  return CLI::Validator(
      [valid, shape](std::string& text) { return valid(text) ? std::string() : "\"" + text + "\" is not " + shape; },
      shape);
}

// "APP:SIZE[,SIZE...] ...": each app served with the room sizes it is played in.
std::optional<std::map<std::string, std::set<int>>> ParseApps(const std::string& text, std::string& error) {
  std::map<std::string, std::set<int>> apps;
  std::istringstream entries(text);
  for (std::string entry; entries >> entry;) {
    // Set before the entry is examined, so that each early return below already has its message;
    // it is cleared once all entries are good.
    error = "--apps: \"" + entry + "\" is not APP:SIZE[,SIZE...] with sizes from 2 to " +
            std::to_string(RoomLimits::kMaxPlayers);
    const std::size_t colon = entry.find(':');
    // Refuses an entry with no app (":2"), no colon ("quickfive") or no sizes ("quickfive:"). The
    // first colon ends the name, so an app's name cannot contain one.
    if (colon == 0 || colon == std::string::npos || colon + 1 == entry.size()) return std::nullopt;
    // The added comma lets the loop treat the last size like the others: "2,4" becomes "2,4," and
    // yields 2 and 4. A doubled or trailing comma yields an empty size, which is refused below.
    const std::string sizes = entry.substr(colon + 1) + ',';
    for (std::size_t from = 0, comma; (comma = sizes.find(',', from)) != std::string::npos; from = comma + 1) {
      const std::string size = sizes.substr(from, comma - from);
      int n = 0;
      auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), n);
      // from_chars stops at the first character it cannot use, so "2x" would read as 2; comparing
      // the end refuses it.
      if (size.empty() || ec != std::errc() || end != size.data() + size.size() || n < 2 || n > RoomLimits::kMaxPlayers)
        return std::nullopt;
      // An app named twice gathers its sizes, so "a:2 a:4" equals "a:2,4", and a repeated size
      // counts once.
      apps[entry.substr(0, colon)].insert(n);
    }
  }
  // Reached with an empty or blank text, for which the loop never runs.
  if (apps.empty()) {
    error = "--apps names no app";
    return std::nullopt;
  }
  error.clear();
  return apps;
}

// Seconds kept as whole milliseconds on the command line.
struct MillisOption {
  // Points at the setting that Finish fills from millis.
  double* seconds;
  int millis;
};

// The options, and what they write to before it becomes the settings.
class Options {
 public:
  Options();
  // Throws CLI::ParseError. `args` without the program's name.
  void Parse(const std::vector<std::string>& args);
  // The settings parsed, or what is wrong among them.
  SettingsResult Finish(ServerSettings& settings);

  CLI::App app{kAbout, "quickfive-server"};
  std::vector<std::string> configFiles;

 private:
  // The options registered in the constructor write straight into this and the strings below, and
  // l and times point into it. An Options object must therefore stay where it was made, and s must
  // be declared before l.
  ServerSettings s;
  ServerLimits& l = s.server.limits;
  // Each one's whole milliseconds, in a deque so that the options may point into it.
  std::deque<MillisOption> times;
  // An option of whole milliseconds that writes `seconds` once parsed.
  CLI::Option* AddMillis(const std::string& name, double& seconds, const std::string& help) {
    // The default goes the other way first: 1.5 seconds is offered as 1500. Parsing changes only
    // millis, and the seconds follow in Finish.
    times.push_back({&seconds, static_cast<int>(seconds * 1000)});
    return app.add_option(name, times.back().millis, help)->capture_default_str();
  }
  std::string level = "info";
  std::string metrics;
  std::string apps = "quickfive:2";
};

// Registers each option with the variable it writes to, whose present value is its default.
// capture_default_str puts that value in the help, so it has to be set before the option is added.
// Range limits are inclusive. A name added here can be used in settings files too, without further
// work.
Options::Options() {
  ServerOptions& o = s.server;
  app.set_version_flag("--version", std::string("quickfive-server ") + QF_VERSION, "Print the version and end");
  // Given twice or more, each file is read over the ones before it (one shared by all the processes of a
  // machine, then each one's own).
  app.add_option("--config", configFiles,
                 "Settings file: `name = value` lines, the names of these options without --, each name once; "
                 "given again, the later file wins over the earlier")
      ->check(CLI::ExistingFile);
  // Needs no Range: the variable is a uint16_t, and CLI11 refuses a number that does not fit it.
  app.add_option("--port", o.port, "UDP port to listen on; 0 picks a free one (the log names it)")
      ->capture_default_str();
  // Taken as any text here; an address that cannot be bound shows up only when the server starts.
  app.add_option("--bind", o.bind,
                 "IPv4 address to listen on; the default takes only this machine's own games, "
                 "0.0.0.0 takes every network")
      ->capture_default_str();
  app.add_option("--max-peers", o.maxPeers,
                 "Connections at once, over ENet and WebSocket together (ENet itself takes at most 4079); "
                 "one more is told the server is full")
      ->capture_default_str()
      ->check(CLI::Range(1, 10000));
  app.add_option("--max-peers-per-address", o.maxPeersPerAddress,
                 "Connections at once from one IP address (players behind one NAT share it)")
      ->capture_default_str()
      ->check(CLI::Range(1, 10000));
  app.add_option("--max-rooms", o.limits.maxRooms, "Rooms at once; a room asked for past it is refused")
      ->capture_default_str()
      ->check(CLI::Range(1, 1 << 20));
  // Reconfigure keeps the running value of this one, so a reload accepts a new number without
  // applying it.
  app.add_option("--max-message-bytes", o.limits.maxMessageBytes,
                 "Largest message a peer may send; a peer that sends a larger one is dropped")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{256}, net::kMaxLegalMessage));  // no client sends more
  app.add_option("--max-text", o.limits.maxText,
                 "Longest text (method or template name, text argument) in bytes; a peer that sends a longer "
                 "one is dropped")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1}, RoomLimits::kMaxText));
  app.add_option("--max-args", o.limits.maxArgs, "Most arguments of one call; a peer that sends more is dropped")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{0}, RoomLimits::kMaxArgs));
  app.add_option("--max-rate", o.limits.messagesPerSecond,
                 "Messages per second one peer may send (and at once), counted as they arrive; a peer that "
                 "sends more is dropped")
      ->capture_default_str()
      ->check(CLI::Range(1.0, 1e6));
  app.add_option("--max-copies-per-peer", o.limits.maxCopiesPerPeer,
                 "Network copies one peer may make in a room; a peer that makes more is dropped")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1}, std::size_t{256}));
  app.add_option("--max-backlog-bytes", o.maxBacklogBytes,
                 "Bytes waiting to be sent to one peer or acknowledged by it; a peer with more is dropped as "
                 "too slow")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{16384}, std::size_t{64} << 20));
  app.add_option("--peer-timeout-ms", o.peerTimeoutMs, "A peer that stops answering is dropped after this long")
      ->capture_default_str()
      ->check(CLI::Range(200, 600000));
  app.add_option("--handshake-timeout-ms", o.handshakeMs, "A connection not set up within this long is forgotten")
      ->capture_default_str()
      ->check(CLI::Range(100, 60000));
  app.add_option("--max-handshakes-per-address", o.maxHandshakesPerAddress,
                 "Connections being set up at once from one IP address")
      ->capture_default_str()
      ->check(CLI::Range(1, 10000));
  // Like the other times below, checked in milliseconds as typed, before any conversion to
  // seconds.
  AddMillis("--hello-timeout-ms", l.helloSeconds, "A connection that says no hello this long is dropped")
      ->check(CLI::Range(10, 600000));
  AddMillis("--lobby-timeout-ms", l.lobbyIdleSeconds,
            "A peer that is in no room and asks for none this long, or is alone in its room and sends "
            "nothing, not even the answer to the question it is asked at half this time, is dropped")
      ->check(CLI::Range(10, 3600000));
  AddMillis("--room-idle-ms", l.roomIdleSeconds,
            "A peer that sends nothing this long while others are in its room is dropped, so that they "
            "can look for another")
      ->check(CLI::Range(10, 3600000));
  app.add_option("--referee-app", o.limits.refereedApp,
                 "The application (appId of its hello) whose duels the server referees: it deals, judges the "
                 "claims and decides each round")
      ->capture_default_str();
  AddMillis("--round-limit-ms", l.referee.roundSeconds,
            "A refereed round that nobody answers rightly this long after its card ends as a round nobody "
            "took")
      ->check(CLI::Range(500, 600000));
  AddMillis("--start-limit-ms", l.referee.startSeconds,
            "Two games seated in a refereed room that have not both asked for their duel this long: the one "
            "that has not is dropped, and its rival told it left")
      ->check(CLI::Range(500, 600000));
  AddMillis("--max-compensation-ms", l.referee.maxCompensation,
            "Most of a game's round trip (the card's way out and the claim's way back) that is taken off its "
            "reaction time when claims are judged, "
            "so a game that pretends to a slow link gains at most this")
      ->check(CLI::Range(0, 1000));
  AddMillis("--min-reaction-ms", l.referee.minReaction,
            "A right claim quicker than this after its card (reaction time) never takes the round: no "
            "person reacts so fast")
      ->check(CLI::Range(0, 1000));
  AddMillis("--resume-ms", l.resumeSeconds,
            "A game whose connection is lost (not left) keeps its seat this long, to take it back from a "
            "new connection (a phone that changed network); the others see it away meanwhile. 0: the seat "
            "goes at once")
      ->check(CLI::Range(0, 600000));
  app.add_option("--delay-ms", s.delays.allMs,
                 "For tests: every message the server sends waits this long first, so races between two games "
                 "on one machine can be played out")
      ->capture_default_str()
      ->check(CLI::Range(0, 10000));
  app.add_option("--delay-ms-even", s.delays.evenMs,
                 "For tests: messages to every second connection (the 2nd, 4th, ...) wait this long instead of "
                 "--delay-ms, so the two ways between two games differ")
      ->check(CLI::Range(0, 10000));
  app.add_option("--directory", o.directory,
                 "redis://HOST:PORT[/DB]: share the room listing with the other processes on that Redis; games "
                 "are sent to the process that holds their room. Without it, this process matches its own games")
      ->check(Check(
          [](const std::string& url) {
            std::string unused;
            return ParseRedisUrl(url, unused).has_value();
          },
          "redis://HOST:PORT[/DB]"));
  // Has no Check, which would quote the text in its error message, and captures no default for the
  // help.
  app.add_option("--directory-password", o.directoryPassword,
                 "The Redis password; put it in the --config file, not on the command line. Never logged");
  app.add_option("--public-address", o.publicAddress,
                 "HOST:PORT that games on other processes are sent to for a room here; by default --bind and "
                 "the port")
      ->check(Check(IsHostAndPort, "HOST:PORT"));
  app.add_option("--ws", o.ws,
                 "Also take games over WebSocket on HOST:PORT (TCP; off by default; PORT 0 picks a free one, "
                 "which the log names), for games in a browser. Same rooms and limits as the UDP port; put "
                 "TLS (wss:) in front of it with a reverse proxy")
      ->check(Check([](const std::string& text) { return SplitHostPort(text).has_value(); }, "HOST:PORT"));
  app.add_option("--public-ws-address", o.publicWsAddress,
                 "HOST:PORT or ws://... or wss://... URL that games in a browser on other processes are sent to "
                 "for a room here (with --ws and --directory); by default the --ws address, needed when that "
                 "is 0.0.0.0. Behind a TLS proxy, its wss:// URL")
      ->check(Check(IsPublicWsAddress, "HOST:PORT or a ws:// or wss:// URL"));
  // This check is what ServerLoop::LimitsOf relies on when it converts the address without looking
  // at the result.
  app.add_option("--ws-proxy", o.wsProxy,
                 "IPv4 address of the reverse proxy in front of --ws (for TLS): connections from it count "
                 "against the limits per address as the game's address it names in X-Real-IP")
      ->check(CLI::ValidIPV4);
  // Stays plain text here; Finish parses it into the map the rules use.
  app.add_option("--apps", apps,
                 "The games served and the room sizes each is played in: \"APP:SIZE[,SIZE...] ...\" (APP is "
                 "the game's appId). A game of another app is refused at its hello, a room of another size "
                 "when asked for")
      ->capture_default_str();
  // These names must be the ones ParseLogLevel knows, because Finish uses its result without a
  // test.
  app.add_option("--log-level", level, "Least level logged: debug, info, warn or error")
      ->capture_default_str()
      ->check(CLI::IsMember({"debug", "info", "warn", "error"}));
  app.add_option("--log-file", s.logFile, "Log to this file (reopened on SIGHUP) instead of standard error");
  // The validator only tests the text and throws the parsed address away; Finish parses it again
  // once the UDP port is settled.
  app.add_option("--metrics", metrics,
                 "Serve Prometheus metrics on http://HOST:PORT/metrics and /health (off by default; "
                 "PORT 0 picks a free one, which the log names; HOST:port+N is the UDP port plus N, for "
                 "instances that share a settings file)")
      ->check(Check([](const std::string& text) { return ParseMetricsAddress(text).has_value(); },
                    "HOST:PORT or HOST:port+N"));
}

void Options::Parse(const std::vector<std::string>& args) {
  // CLI11 skips the first entry as the program's name, so one is put there. The pointers borrow
  // from args, which outlives the call.
  std::vector<const char*> argv{"quickfive-server"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  app.parse(static_cast<int>(argv.size()), argv.data());
}

// Call it once, after Parse: it moves the settings out of this object. On an error it returns
// status 2 and leaves the caller's settings untouched.
SettingsResult Options::Finish(ServerSettings& settings) {
  ServerOptions& o = s.server;
  // Must come before the move at the end, since the pointers lead into s. 1500 becomes 1.5;
  // dividing by 1000.0 keeps the fraction.
  for (const MillisOption& t : times) *t.seconds = t.millis / 1000.0;
  std::string appsError;
  const auto served = ParseApps(apps, appsError);
  if (!served) return {2, appsError + "\n"};
  o.limits.apps = *served;
  s.logLevel = *ParseLogLevel(level);
  // Joins the files in the order given, with commas between them and none in front of the first.
  for (const std::string& file : configFiles) s.configFile += (s.configFile.empty() ? "" : ",") + file;
  if (const auto address = ParseMetricsAddress(metrics)) {
    s.metricsHost = address->host;
    // With UDP port 7000, HOST:port+100 gives 7100. When the UDP port is 0 there is nothing to add
    // to, so the address's own port is used, which is 0 for the port+N form and asks for a free
    // one.
    s.metricsPort = address->portOffset < 0 || o.port == 0 ? address->port : o.port + address->portOffset;
    // Only a sum can get this far: 65000 with port+1000 makes 66000, which an int holds and this
    // refuses.
    if (s.metricsPort > 65535)
      return {2, "--metrics: \"" + metrics + "\" with port " + std::to_string(o.port) + " is past port 65535\n"};
  }
  if (!o.publicWsAddress.empty() && o.ws.empty()) return {2, "--public-ws-address needs --ws\n"};
  settings = std::move(s);
  return {};
}

// What a settings file may set: every option but those that say something and stop, and --config.
bool IsFileSetting(CLI::App& app, const std::string& name) {
  // Leaving out config keeps a settings file from naming further files. The lookup returns null
  // for an unknown name instead of throwing.
  return name != "config" && name != "help" && name != "version" && app.get_option_no_throw("--" + name) != nullptr;
}

}  // namespace

// Needs argc of at least 1, as the program's name is skipped. A result with status 0 may still
// carry text, for --help or --version, which CLI11 also reports as a ParseError.
SettingsResult ParseSettings(int argc, const char* const* argv, ServerSettings& settings) {
  const std::vector<std::string> commandLine(argv + 1, argv + argc);
  Options given;
  try {
    given.Parse(commandLine);
  } catch (const CLI::ParseError& e) {
    std::ostringstream out, err;
    const int status = given.app.exit(e, out, err);
    // CLI11 has many error codes of its own; all but 0 become 2, the status documented for bad
    // settings.
    return {status == 0 ? 0 : 2, status == 0 ? out.str() : err.str()};
  }
  // Each line of each file checked on its own, so that what is wrong is shown where it is.
  std::map<std::string, std::string> fromFiles;
  for (const std::string& path : given.configFiles) {
    // Files are read in the order given, and the first problem in any of them ends the parse.
    const SettingsFile file = ReadSettingsFile(path);
    if (!file.error.empty()) return {2, file.error + "\n"};
    for (const FileSetting& f : file.settings) {
      const std::string where = path + ":" + std::to_string(f.line) + ": ";
      if (!IsFileSetting(given.app, f.name))
        return {2, where + f.name + " is not a setting (see quickfive-server --help)\n"};
      try {
        // A fresh object for each line, so that neither the command line nor earlier lines can
        // affect the check. The values it parses are discarded.
        Options().Parse({"--" + f.name, f.value});
      } catch (const CLI::ParseError& e) {
        return {2, where + e.what() + "\n"};
      }
      // The command line wins by leaving the file's value out, as CLI11 refuses a single-valued
      // option given twice. Among files the later one overwrites: port 7000 and then 7001 leaves
      // 7001, and with --port 7002 on the command line neither is kept.
      if (given.app.count("--" + f.name) == 0) fromFiles[f.name] = f.value;
    }
  }
  std::vector<std::string> all;
  for (const auto& [name, value] : fromFiles) all.insert(all.end(), {"--" + name, value});
  // The command line goes in whole, --config included, so that Finish can record the names of the
  // files.
  all.insert(all.end(), commandLine.begin(), commandLine.end());
  // Not the earlier object: that one has already parsed the command line and holds its values.
  Options options;
  try {
    options.Parse(all);
  } catch (const CLI::ParseError& e) {
    return {2, std::string(e.what()) + "\n"};
  }
  return options.Finish(settings);
}

}  // namespace qf::server
