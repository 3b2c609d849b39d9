#pragma once
// The apps the tests' games and peers name, each in every room size: what the
// tests' own servers and hubs serve.
#include <map>
#include <set>
#include <string>

namespace qf::test {

inline std::map<std::string, std::set<int>> TestApps() {
  std::set<int> everySize;
  for (int n = 2; n <= 16; ++n) everySize.insert(n);  // 16: RoomLimits::kMaxPlayers
  return {{"quickfive", everySize}, {"quickfive-tests", everySize}};
}

// As quickfive-server's --apps takes them.
inline std::string TestAppsOption() {
  std::string option;
  for (const auto& [app, sizes] : TestApps()) {
    option += (option.empty() ? "" : " ") + app + ":";
    for (int n : sizes) option += std::to_string(n) + (n == *sizes.rbegin() ? "" : ",");
  }
  return option;
}

}  // namespace qf::test
