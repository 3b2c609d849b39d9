#pragma once
// How to reach the room service: read from room_settings.json, which ships
// with the game, then overridden by QUICKFIVE_SERVER and by --server.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/room.h"

namespace qf {

inline constexpr const char* kRoomSettingsFileName = "room_settings.json";
inline constexpr const char* kServerEnvironmentVariable = "QUICKFIVE_SERVER";

struct RoomSettingsRead {
  RoomSettings settings;
  std::string error;  // names the file
  bool ok() const { return error.empty(); }
};

// Every field ("server", "appId", "version") is required and must be a text;
// the server a HOST:PORT address, or a list of them (the first goes in
// `server`, the others in `fallbackServers`, in order).
RoomSettingsRead ReadRoomSettings(const std::filesystem::path& file);

// Starts the list of servers at `start` (modulo its length) and goes round, so
// that games spread over the servers and each tries the others next.
void StartServersAt(RoomSettings& settings, std::size_t start);

// Where the shipped file may be, in order: next to the program, then the
// installed layout's share/quickfive folder.
std::vector<std::filesystem::path> RoomSettingsCandidates(const std::filesystem::path& programDir);

// Applies the environment's address, then the command line's. Returns the
// error naming the source when an address is not HOST:PORT.
std::string ApplyServerOverrides(RoomSettings& settings, const char* environmentValue,
                                 const std::optional<std::string>& commandLine);

// HOST:PORT, with a non-empty host and a port from 1 to 65535. A numeric IPv6
// host goes in brackets: [::1]:7777.
bool IsServerAddress(std::string_view address);

}  // namespace qf
