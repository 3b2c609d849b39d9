#include "server/settings.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "server/host_port.h"
#include "server/redis_directory.h"

namespace qf::server {

namespace {

constexpr const char* kAbout =
    "quickfive-server: the room service of Quick Five's online duel. Peers connect over UDP (ENet),\n"
    "and with --ws over WebSocket too (games in a browser), meet in the same rooms and relay their\n"
    "calls through it. It logs one line per event (logfmt: ts=... level=... event=...) on standard\n"
    "error or to --log-file, stops cleanly on SIGINT or SIGTERM, and on SIGHUP reopens its log file\n"
    "and reads its settings again (the address, the port, the WebSocket address, the peer slots, the\n"
    "largest message and the metrics address keep their values until a restart).\n"
    "Exit status: 0 after a clean stop, 1 when it cannot listen, 2 for bad settings (a bad command line\n"
    "or settings file, an address that is not this machine's).";

// HOST:PORT (PORT from 1), or a ws:// or wss:// URL a browser takes: what a game
// in a browser is sent to connect to.
bool IsPublicWsAddress(const std::string& text) {
  if (text.empty() || std::any_of(text.begin(), text.end(), [](char c) { return c <= ' ' || c >= 127 || c == '#'; }))
    return false;
  std::string authority = text;
  for (const char* scheme : {"ws://", "wss://"})
    if (text.starts_with(scheme)) {
      authority = text.substr(std::string_view(scheme).size());
      authority = authority.substr(0, authority.find('/'));
      // A port is the scheme's own unless given.
      if (!authority.empty() && (authority.find(':') == std::string::npos || authority.back() == ']'))
        authority += ":1";
    }
  const auto hostPort = SplitHostPort(authority);
  return hostPort && hostPort->second > 0 && hostPort->first.find_first_of("/@?") == std::string::npos;
}

// Seconds kept as whole milliseconds on the command line.
struct MillisOption {
  double* seconds;
  int millis;
};

}  // namespace

SettingsResult ParseSettings(int argc, const char* const* argv, ServerSettings& settings) {
  ServerSettings s;
  ServerOptions& o = s.server;
  CLI::App app{kAbout, "quickfive-server"};
  // Given twice or more, each file is read over the ones before it (one shared by all the processes of a
  // machine, then each one's own).
  app.set_config("--config", "",
                 "Settings file: `name = value` lines, the names of these options without --; given again, the "
                 "later file wins over the earlier")
      ->check(CLI::ExistingFile)
      ->take_all();
  app.allow_config_extras(CLI::config_extras_mode::error);
  app.add_option("--port", o.port, "UDP port to listen on; 0 picks a free one (the log names it)")
      ->capture_default_str();
  app.add_option("--bind", o.bind,
                 "IPv4 address to listen on; the default takes only this machine's own games, "
                 "0.0.0.0 takes every network")
      ->capture_default_str();
  app.add_option("--max-peers", o.maxPeers, "Connections at once; one more is told the server is full")
      ->capture_default_str()
      ->check(CLI::Range(1, 4000));
  app.add_option("--max-peers-per-address", o.maxPeersPerAddress,
                 "Connections at once from one IP address (players behind one NAT share it)")
      ->capture_default_str()
      ->check(CLI::Range(1, 4000));
  app.add_option("--max-rooms", o.limits.maxRooms, "Rooms at once; a room asked for past it is refused")
      ->capture_default_str()
      ->check(CLI::Range(1, 1 << 20));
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
      ->check(CLI::Range(1, 4000));
  MillisOption times[] = {{&o.limits.helloSeconds, 0},
                          {&o.limits.lobbyIdleSeconds, 0},
                          {&o.limits.roomIdleSeconds, 0},
                          {&o.limits.resumeSeconds, 0}};
  for (MillisOption& t : times) t.millis = static_cast<int>(*t.seconds * 1000);
  app.add_option("--hello-timeout-ms", times[0].millis, "A connection that says no hello this long is dropped")
      ->capture_default_str()
      ->check(CLI::Range(10, 600000));
  app.add_option("--lobby-timeout-ms", times[1].millis,
                 "A peer that is in no room and asks for none this long is dropped")
      ->capture_default_str()
      ->check(CLI::Range(10, 3600000));
  app.add_option("--room-idle-ms", times[2].millis,
                 "A peer that sends nothing this long while others are in its room is dropped, so that they "
                 "can look for another")
      ->capture_default_str()
      ->check(CLI::Range(10, 3600000));
  app.add_option("--resume-ms", times[3].millis,
                 "A game whose connection is lost (not left) keeps its seat this long, to take it back from a "
                 "new connection (a phone that changed network); the others see it away meanwhile. 0: the seat "
                 "goes at once")
      ->capture_default_str()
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
                 "are sent to the process that holds their room. Without it, this process matches its own games");
  app.add_option("--directory-password", o.directoryPassword,
                 "The Redis password; put it in the --config file, not on the command line. Never logged");
  app.add_option("--public-address", o.publicAddress,
                 "HOST:PORT that games on other processes are sent to for a room here; by default --bind and "
                 "the port");
  app.add_option("--ws", o.ws,
                 "Also take games over WebSocket on HOST:PORT (TCP; off by default; PORT 0 picks a free one, "
                 "which the log names), for games in a browser. Same rooms and limits as the UDP port; put "
                 "TLS (wss:) in front of it with a reverse proxy");
  app.add_option("--public-ws-address", o.publicWsAddress,
                 "HOST:PORT or ws://... or wss://... URL that games in a browser on other processes are sent to "
                 "for a room here (with --ws and --directory); by default the --ws address, needed when that "
                 "is 0.0.0.0. Behind a TLS proxy, its wss:// URL");
  app.add_option("--ws-proxy", o.wsProxy,
                 "IPv4 address of the reverse proxy in front of --ws (for TLS): connections from it count "
                 "against the limits per address as the game's address it names in X-Real-IP")
      ->check(CLI::ValidIPV4);
  std::string level = "info";
  app.add_option("--log-level", level, "Least level logged: debug, info, warn or error")
      ->capture_default_str()
      ->check(CLI::IsMember({"debug", "info", "warn", "error"}));
  app.add_option("--log-file", s.logFile, "Log to this file (reopened on SIGHUP) instead of standard error");
  std::string metrics;
  app.add_option("--metrics", metrics,
                 "Serve Prometheus metrics on http://HOST:PORT/metrics and /health (off by default; "
                 "PORT 0 picks a free one, which the log names)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    std::ostringstream out, err;
    const int status = app.exit(e, out, err);
    return {status == 0 ? 0 : 2, status == 0 ? out.str() : err.str()};
  }
  for (const MillisOption& t : times) *t.seconds = t.millis / 1000.0;
  if (std::string error; !o.directory.empty() && !ParseRedisUrl(o.directory, error)) return {2, error + "\n"};
  s.logLevel = *ParseLogLevel(level);
  for (const std::string& file : app.get_config_ptr()->as<std::vector<std::string>>())
    s.configFile += (s.configFile.empty() ? "" : ",") + file;
  if (!metrics.empty()) {
    const auto hostPort = SplitHostPort(metrics);
    if (!hostPort) return {2, "--metrics: \"" + metrics + "\" is not HOST:PORT\n"};
    s.metricsHost = hostPort->first;
    s.metricsPort = hostPort->second;
  }
  if (!o.ws.empty() && !SplitHostPort(o.ws)) return {2, "--ws: \"" + o.ws + "\" is not HOST:PORT\n"};
  if (!o.publicWsAddress.empty() && o.ws.empty()) return {2, "--public-ws-address needs --ws\n"};
  if (!o.publicWsAddress.empty() && !IsPublicWsAddress(o.publicWsAddress))
    return {2, "--public-ws-address: \"" + o.publicWsAddress + "\" is not HOST:PORT or a ws:// or wss:// URL\n"};
  settings = std::move(s);
  return {};
}

}  // namespace qf::server
