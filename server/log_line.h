#pragma once
// One log line as logfmt fields (`event=join peer=12 room=5 count=2/2`), so an
// operator can grep and parse it. Text that came from a peer is quoted and
// escaped, so a nickname cannot end the line or forge a field.
#include <cstdint>
#include <string>
#include <string_view>

namespace qf::server {

enum class LogLevel { Debug, Info, Warn, Error };

class LogLine {
 public:
  explicit LogLine(std::string_view event) { Add("event", event); }

  LogLine& Add(std::string_view key, std::string_view value);
  LogLine& Add(std::string_view key, const char* value) { return Add(key, std::string_view(value)); }
  LogLine& Add(std::string_view key, const std::string& value) { return Add(key, std::string_view(value)); }
  LogLine& Add(std::string_view key, int64_t value) { return Add(key, std::to_string(value)); }
  LogLine& Add(std::string_view key, uint64_t value) { return Add(key, std::to_string(value)); }
  LogLine& Add(std::string_view key, int value) { return Add(key, static_cast<int64_t>(value)); }
  LogLine& Add(std::string_view key, double value);
  LogLine& Add(std::string_view key, bool value) { return Add(key, value ? "true" : "false"); }

  const std::string& str() const { return text_; }

 private:
  std::string text_;
};

// A value as logfmt spells it: bare when it is safe to, otherwise in double
// quotes with `"`, `\` and every byte outside printable ASCII escaped.
std::string LogValue(std::string_view value);

}  // namespace qf::server
