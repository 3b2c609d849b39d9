/*
 * Turns a JSON file, an environment value and a command-line value into the list of servers to
 * try, kept as one first server plus its fallbacks. Addresses from all three sources pass the same
 * HOST:PORT check, and problems come back as text instead of exceptions. An override leaves a
 * single server, so rotating the list after it changes nothing.
 */
#include "assembly/room_settings.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>

namespace qf {

namespace {
std::string Quote(const std::string& s) { return "\"" + s + "\""; }
}  // namespace

bool IsServerAddress(std::string_view address) {
  // The last colon splits the text: "[::1]:7777" gives host "[::1]" and port "7777", while
  // "::1:7777" leaves "::1", refused below for its bare colons.
  const std::size_t colon = address.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view host = address.substr(0, colon);
  const std::string_view port = address.substr(colon + 1);
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
  } else if (host.find(':') != std::string_view::npos || host.find_first_of(" \t/") != std::string_view::npos) {
    return false;
  }
  int n = 0;
  auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), n);
  // The end check refuses "80x", the error code a number too large for an int, and the range "-5"
  // or "0".
  return ec == std::errc() && ptr == port.data() + port.size() && !port.empty() && port.front() != '+' && n >= 1 &&
         n <= 65535;
}

RoomSettingsRead ReadRoomSettings(const std::filesystem::path& file) {
  RoomSettingsRead read;
  const std::string where = "the room settings file " + Quote(file.string());
  std::ifstream in(file);
  if (!in) {
    read.error = where + " cannot be read";
    return read;
  }
  const nlohmann::json j = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) {
    read.error = where + " is not a JSON object";
    return read;
  }
  // Keeps only the first error, and leaves `out` untouched when the field is missing, empty or not
  // a text.
  auto field = [&](const char* key, std::string& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string() || it->get<std::string>().empty()) {
      if (read.error.empty()) read.error = where + " needs a text \"" + key + "\"";
      return;
    }
    out = it->get<std::string>();
  };
  std::vector<std::string> servers;
  // An empty list falls to the else branch and is reported as a missing text.
  if (auto it = j.find("server"); it != j.end() && it->is_array() && !it->empty()) {
    for (const nlohmann::json& s : *it) {
      if (!s.is_string()) {
        read.error = where + ": \"server\" lists something that is not a text";
        return read;
      }
      servers.push_back(s.get<std::string>());
    }
  } else {
    field("server", read.settings.server);
    servers.push_back(read.settings.server);
  }
  field("appId", read.settings.appId);
  field("version", read.settings.appVersion);
  // Must come before the address check: a missing server has put an empty string in the list.
  if (!read.ok()) return read;
  for (const std::string& s : servers)
    if (!IsServerAddress(s)) {
      read.error = where + ": \"server\" " + Quote(s) + " is not HOST:PORT";
      return read;
    }
  read.settings.server = servers.front();
  read.settings.fallbackServers.assign(servers.begin() + 1, servers.end());
  return read;
}

void StartServersAt(RoomSettings& settings, std::size_t start) {
  std::vector<std::string> all{settings.server};
  all.insert(all.end(), settings.fallbackServers.begin(), settings.fallbackServers.end());
  // With servers A, B, C and a start of 4, 4 % 3 = 1 gives B, C, A. The list holds at least
  // `settings.server`, so the modulus is never zero.
  std::rotate(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(start % all.size()), all.end());
  settings.server = all.front();
  settings.fallbackServers.assign(all.begin() + 1, all.end());
}

std::vector<std::filesystem::path> RoomSettingsCandidates(const std::filesystem::path& programDir) {
  return {programDir / kRoomSettingsFileName, programDir / ".." / "share" / "quickfive" / kRoomSettingsFileName};
}

std::string ApplyServerOverrides(RoomSettings& settings, const char* environmentValue,
                                 const std::optional<std::string>& commandLine) {
  // An empty variable counts as unset, but a malformed one is an error even when the command line
  // gives a good address.
  if (environmentValue && *environmentValue) {
    if (!IsServerAddress(environmentValue))
      return std::string(kServerEnvironmentVariable) + " " + Quote(environmentValue) + " is not HOST:PORT";
    settings.server = environmentValue;
    // Without this, the servers read earlier would stay as fallbacks behind the chosen one.
    settings.fallbackServers.clear();
  }
  if (commandLine) {
    if (!IsServerAddress(*commandLine)) return "--server " + Quote(*commandLine) + " is not HOST:PORT";
    settings.server = *commandLine;
    settings.fallbackServers.clear();
  }
  return {};
}

}  // namespace qf
