/*
 * Reads the page's arguments into options and settles which servers a duel tries. Parsing stops at
 * the first argument it cannot take and returns an error in place of options. Server text from the
 * page and from the shipped settings goes through the same check, so both end up as WebSocket
 * URLs.
 */
#include "web/page_options.h"

#include <charconv>
#include <string_view>

#include "assembly/room_settings.h"

namespace qf {

namespace {

// The unsigned from_chars takes no sign or leading space and fails past 64 bits; the end check
// refuses leftovers, so "12x" gives nothing.
std::optional<std::uint64_t> WholeNumber(const std::string& s) {
  std::uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// ws://HOST:PORT or wss://HOST:PORT, with no path; else nothing.
std::optional<std::string> ServerUrl(std::string_view text) {
  std::string_view scheme = "ws://";
  if (text.starts_with("wss://")) {
    scheme = "wss://";
  } else if (!text.starts_with("ws://")) {
    // An empty scheme cuts nothing off below, so HOST:PORT is checked whole.
    scheme = {};
  }
  const std::string_view address = text.substr(scheme.size());
  if (!IsServerAddress(address)) return std::nullopt;
  return std::string(scheme.empty() ? "ws://" : scheme) + std::string(address);
}

}  // namespace

std::vector<std::string> ParseServerList(const std::string& list, std::string& error) {
  std::vector<std::string> servers;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    std::optional<std::string> url = ServerUrl(item);
    if (!url) {
      error = "the server \"" + item + "\" is not ws://HOST:PORT";
      // Servers already read are dropped: the caller knows failure by the empty list.
      return {};
    }
    servers.push_back(*url);
    if (comma == std::string::npos) return servers;
    // For "a:1,b:2" the comma is at 3, so the next item starts at 4.
    start = comma + 1;
  }
}

PageOptionsParse ParsePageOptions(const std::vector<std::string>& arguments) {
  PageOptions o;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (name == "--trace" && i + 1 < arguments.size() && arguments[i + 1] == "-") {
      o.trace = true;
      ++i;
      continue;
    }
    if (name == "--realtime") {
      o.realtime = true;
      continue;
    }
    // A --trace without "-" after it also ends here.
    if (i + 1 >= arguments.size() || (name != "--seed" && name != "--script" && name != "--server"))
      return {std::nullopt, "the page cannot take \"" + name + "\""};
    const std::string& value = arguments[++i];
    if (name == "--seed") {
      o.seed = WholeNumber(value);
      if (!o.seed) return {std::nullopt, "the seed \"" + value + "\" is not a whole number"};
    } else if (name == "--script") {
      o.script = value;
    } else {
      std::string error;
      // A repeated --server replaces the earlier list.
      o.servers = ParseServerList(value, error);
      if (o.servers.empty()) return {std::nullopt, error};
    }
  }
  return {o, {}};
}

RoomSettings PageRoomSettings(RoomSettings shipped, const std::vector<std::string>& servers) {
  if (!servers.empty()) {
    shipped.server = servers.front();
    shipped.fallbackServers.assign(servers.begin() + 1, servers.end());
    return shipped;
  }
  // Text that is not a server address stays as it was.
  auto asUrl = [](std::string& server) { server = ServerUrl(server).value_or(server); };
  asUrl(shipped.server);
  for (std::string& server : shipped.fallbackServers) asUrl(server);
  return shipped;
}

}  // namespace qf
