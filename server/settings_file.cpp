/*
 * Turns a settings file into name, value and line number entries, stopping at the first bad line;
 * entries read before it stay in the result, so `error` has to be looked at first.
 */
#include "server/settings_file.h"

#include <fstream>
#include <string_view>

namespace qf::server {

namespace {

std::string_view Trimmed(std::string_view text) {
  // The \r goes too, since getline leaves it on lines ending in CRLF.
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string Unquoted(std::string_view value) {
  // The size check keeps a lone quote from counting as both ends of a pair.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

}  // namespace

SettingsFile ReadSettingsFile(const std::string& path) {
  SettingsFile file;
  std::ifstream in(path);
  if (!in) {
    file.error = path + ": cannot be read";
    return file;
  }
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    const std::string_view trimmed = Trimmed(text);
    if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == ';') continue;
    const std::string where = path + ":" + std::to_string(line) + ": ";
    // Only the first = splits: `a = b=c` gives the value `b=c`.
    const auto equals = trimmed.find('=');
    const std::string name(Trimmed(trimmed.substr(0, equals)));
    if (equals == std::string_view::npos || name.empty()) {
      file.error = where + "\"" + std::string(trimmed) + "\" is not `name = value`";
      return file;
    }
    for (const FileSetting& earlier : file.settings)
      if (earlier.name == name) {
        file.error = where + name + " is given twice (first on line " + std::to_string(earlier.line) + ")";
        return file;
      }
    // Trimmed before unquoting, so blanks inside quotes survive; an empty value is accepted.
    file.settings.push_back({name, Unquoted(Trimmed(trimmed.substr(equals + 1))), line});
  }
  return file;
}

}  // namespace qf::server
