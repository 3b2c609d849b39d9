/*
 * Builds a log line from space-separated key=value pairs, quoting and escaping values so that none
 * can break the line or pass for another pair.
 */
#include "server/log_line.h"

#include <cstdio>

namespace qf::server {

std::string LogValue(std::string_view value) {
  // An empty value is quoted too, giving `key=""`.
  bool bare = !value.empty();
  for (unsigned char c : value) bare = bare && c > ' ' && c < 0x7f && c != '"' && c != '=' && c != '\\';
  if (bare) return std::string(value);
  std::string out = "\"";
  for (unsigned char c : value) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < ' ' || c >= 0x7f) {
      // Works byte by byte: a tab becomes \x09, a two-byte UTF-8 character two escapes.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + '"';
}

LogLine& LogLine::Add(std::string_view key, std::string_view value) {
  if (!text_.empty()) text_ += ' ';
  // Unlike values, keys go in unescaped, so they must hold no spaces or `=`.
  text_ += key;
  text_ += '=';
  text_ += LogValue(value);
  return *this;
}

LogLine& LogLine::Add(std::string_view key, double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return Add(key, std::string_view(text));
}

}  // namespace qf::server
