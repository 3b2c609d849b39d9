// quickfive-server: the room service that quickfive's online duel meets in.
#include <CLI/CLI.hpp>
#include <csignal>
#include <iostream>

#include "server/enet_server.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;
void RequestStop(int) { stopRequested = 1; }

}  // namespace

int main(int argc, char** argv) {
  qf::server::ServerOptions o;
  CLI::App app{
      "quickfive-server: the room service of Quick Five's online duel. Peers connect over UDP (ENet),\n"
      "meet in rooms and relay their calls through it. It logs a line per connect, join, leave and drop\n"
      "on standard error and stops cleanly on SIGINT or SIGTERM.\n"
      "Exit status: 0 after a clean stop, 1 when it cannot listen, 2 on a bad command line.",
      "quickfive-server"};
  app.add_option("--port", o.port, "UDP port to listen on; 0 picks a free one (the log names it)")
      ->capture_default_str();
  app.add_option("--bind", o.bind,
                 "IPv4 address to listen on; the default takes only this machine's own games, "
                 "0.0.0.0 takes every network")
      ->capture_default_str();
  app.add_option("--max-peers", o.maxPeers, "Connections at once")->capture_default_str()->check(CLI::Range(1, 4095));
  app.add_option("--max-peers-per-address", o.maxPeersPerAddress, "Connections at once from one IP address")
      ->capture_default_str()
      ->check(CLI::Range(1, 4095));
  app.add_option("--max-rooms", o.limits.maxRooms, "Rooms at once; a room asked for past it is refused")
      ->capture_default_str()
      ->check(CLI::Range(1, 1 << 20));
  app.add_option("--max-message-bytes", o.limits.maxMessageBytes,
                 "Largest message a peer may send; a peer that sends a larger one is dropped")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{256}, qf::net::kMaxLegalMessage));  // no client sends more
  app.add_option("--max-text", o.limits.maxText,
                 "Longest text (method or template name, text argument) in bytes; a peer that sends a longer "
                 "one is dropped")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1}, qf::RoomLimits::kMaxText));
  app.add_option("--max-args", o.limits.maxArgs, "Most arguments of one call; a peer that sends more is dropped")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{0}, qf::RoomLimits::kMaxArgs));
  app.add_option("--max-rate", o.limits.messagesPerSecond,
                 "Messages per second one peer may send (and at once); a peer that sends more is dropped")
      ->capture_default_str()
      ->check(CLI::Range(1.0, 1e6));
  app.add_option("--peer-timeout-ms", o.peerTimeoutMs, "A peer that stops answering is dropped after this long")
      ->capture_default_str()
      ->check(CLI::Range(200, 600000));
  int helloMs = static_cast<int>(o.limits.helloSeconds * 1000);
  app.add_option("--hello-timeout-ms", helloMs, "A connection that says no hello this long is dropped")
      ->capture_default_str()
      ->check(CLI::Range(10, 600000));
  app.add_option("--delay-ms", o.delayMs,
                 "For tests: every message the server sends waits this long first, so races between two games "
                 "on one machine can be played out")
      ->capture_default_str()
      ->check(CLI::Range(0, 10000));
  app.add_option("--delay-ms-even", o.delayEvenMs,
                 "For tests: messages to every second connection (the 2nd, 4th, ...) wait this long instead of "
                 "--delay-ms, so the two ways between two games differ")
      ->check(CLI::Range(0, 10000));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;  // --help, or a bad command line
  }
  o.limits.helloSeconds = helloMs / 1000.0;

  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  qf::server::EnetServer server(o, std::cerr);
  std::string error;
  if (!server.Start(error)) {
    std::cerr << "quickfive-server: " << error << '\n';
    return 1;
  }
  server.Run(stopRequested);
  return 0;
}
