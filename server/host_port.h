#pragma once
// HOST:PORT, as the settings give the addresses of the listeners.
#include <charconv>
#include <optional>
#include <string>
#include <utility>

namespace qf::server {

// The host and the port (0 to 65535), or nothing when `text` is not HOST:PORT.
inline std::optional<std::pair<std::string, int>> SplitHostPort(const std::string& text) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  int port = -1;
  const char* end = text.data() + text.size();
  if (std::from_chars(text.data() + colon + 1, end, port).ptr != end || colon + 1 == text.size() || port < 0 ||
      port > 65535)
    return std::nullopt;
  return std::make_pair(text.substr(0, colon), port);
}

}  // namespace qf::server
