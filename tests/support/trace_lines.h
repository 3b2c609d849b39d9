#pragma once
// Reads a captured trace back: one JSON object a line, all of them or those of one kind.
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace qf::test {

inline std::vector<nlohmann::json> TraceLines(const std::string& trace, std::string_view kind = {}) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    nlohmann::json j = nlohmann::json::parse(line);
    if (kind.empty() || j["kind"] == kind) lines.push_back(std::move(j));
  }
  return lines;
}

}  // namespace qf::test
