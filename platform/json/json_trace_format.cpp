#include "platform/json/json_trace_format.h"

#include <nlohmann/json.hpp>

namespace qf {

namespace {

using Json = nlohmann::json;

// Texts from a player may hold bytes that are not UTF-8: they are replaced
// rather than ending the run.
constexpr auto kReplace = Json::error_handler_t::replace;

class JsonTraceFormat final : public TraceFormat {
 public:
  void AppendString(std::string& out, std::string_view text) override {
    out += Json(text).dump(-1, ' ', false, kReplace);
  }
  void AppendNumber(std::string& out, double value) override { out += Json(value).dump(-1, ' ', false, kReplace); }
  void AppendMembers(std::string& out, std::string_view jsonObject) override {
    const auto members = nlohmann::ordered_json::parse(jsonObject, nullptr, false);
    if (!members.is_object()) return;
    for (auto& [key, value] : members.items()) {
      out += ',';
      out += Json(key).dump(-1, ' ', false, kReplace);
      out += ':';
      out += value.dump(-1, ' ', false, kReplace);
    }
  }
};

}  // namespace

std::unique_ptr<TraceFormat> MakeJsonTraceFormat() { return std::make_unique<JsonTraceFormat>(); }

}  // namespace qf
