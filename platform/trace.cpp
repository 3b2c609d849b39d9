#include "platform/trace.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace qf {

using Json = nlohmann::ordered_json;

template <class Fill>
void Trace::Line(std::string_view kind, Fill&& fill) {
  if (!out_) return;
  Json j;
  const double t = realTime_ ? *realTime_ : 0.0;
  j["t"] = std::round(t * 1000.0) / 1000.0;
  j["f"] = frame_ ? *frame_ : 0;
  j["kind"] = kind;
  fill(j);
  // Invalid UTF-8 from a player's text must not end the run.
  *out_ << j.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

void Trace::Flush() {
  if (out_) out_->flush();
}

void Trace::Scene(std::string_view name) {
  Line("scene", [&](Json& j) { j["name"] = name; });
}
void Trace::Text(std::string_view object, std::string_view text) {
  Line("text", [&](Json& j) {
    j["object"] = object;
    j["text"] = text;
  });
}
void Trace::Active(std::string_view object, bool value) {
  Line("active", [&](Json& j) {
    j["object"] = object;
    j["value"] = value;
  });
}
void Trace::Event(std::string_view name) {
  Line("event", [&](Json& j) { j["name"] = name; });
}
void Trace::Card(int rule, std::string_view answer, const CardHolderTrace& first, const CardHolderTrace& second) {
  Line("card", [&](Json& j) {
    j["rule"] = rule;
    j["answer"] = answer;
    j["holders"] = Json::array();
    for (const auto* h : {&first, &second})
      j["holders"].push_back(Json{{"figure", h->figure}, {"color", h->color}, {"place", h->place}});
  });
}
void Trace::Sound(std::string_view name, bool found) {
  Line("sound", [&](Json& j) {
    j["name"] = name;
    j["found"] = found;
  });
}
void Trace::Music(std::string_view track, std::string_view role) {
  Line("music", [&](Json& j) {
    j["track"] = track;
    j["role"] = role;
  });
}
void Trace::Volume(std::string_view source, float value) {
  Line("volume", [&](Json& j) {
    j["source"] = source;
    // Levels are single precision; print them as such (0.3, not 0.30000001192...).
    j["value"] = std::round(static_cast<double>(value) * 1e6) / 1e6;
  });
}
void Trace::AudioPause(bool value) {
  Line("audiopause", [&](Json& j) { j["value"] = value; });
}
void Trace::Anim(std::string_view object, std::string_view clip) {
  Line("anim", [&](Json& j) {
    j["object"] = object;
    j["clip"] = clip;
  });
}
void Trace::Store(std::string_view key, int value) {
  Line("store", [&](Json& j) {
    j["key"] = key;
    j["int"] = value;
  });
}
void Trace::Store(std::string_view key, std::string_view text) {
  Line("store", [&](Json& j) {
    j["key"] = key;
    j["text"] = text;
  });
}
void Trace::TimeScale(float value) {
  Line("timescale", [&](Json& j) { j["value"] = value; });
}
void Trace::Image(std::string_view object, std::string_view list, int index) {
  Line("image", [&](Json& j) {
    j["object"] = object;
    j["list"] = list;
    j["index"] = index;
  });
}
void Trace::Log(std::string_view text) {
  Line("log", [&](Json& j) { j["text"] = text; });
}
void Trace::Script(std::string_view command, bool ok, std::string_view reason) {
  Line("script", [&](Json& j) {
    j["command"] = command;
    j["ok"] = ok;
    if (!reason.empty()) j["reason"] = reason;
  });
}
void Trace::Raw(std::string_view kind, std::string_view fieldsJsonObject) {
  Line(kind, [&](Json& j) {
    Json fields = Json::parse(fieldsJsonObject, nullptr, false);
    if (fields.is_object())
      for (auto& [k, v] : fields.items()) j[k] = v;
  });
}

}  // namespace qf
