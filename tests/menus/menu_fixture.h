#pragma once
// What the menu tests share: an audio device that records what it is asked to
// play, and a reader for the engine's trace.
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/json/json_trace_format.h"
#include "support/trace_lines.h"

namespace menus_test {

struct AudioCall {
  std::string what;  // "play", "oneshot" or "stop"
  std::string clip;
  float volume = 0;
  bool loop = false;
  bool paused = false;  // the global pause at the time of the call
};

class RecordingAudio final : public qf::AudioDevice {
 public:
  std::vector<AudioCall> calls;
  bool paused = false;

  void Play(Voice, const qf::AudioClip& clip, float volume, bool loop) override {
    calls.push_back({"play", clip.name, volume, loop, paused});
  }
  void SetVolume(Voice, float) override {}
  void Stop(Voice) override { calls.push_back({"stop", {}, 0, false, paused}); }
  void PlayOneShot(Voice, const qf::AudioClip& clip, float volume) override {
    calls.push_back({"oneshot", clip.name, volume, false, paused});
  }
  void Release(Voice) override {}
  void SetPaused(bool value) override { paused = value; }
};

// Reads the trace back as JSON lines; closes the trace before the stream goes.
class TraceLog {
 public:
  explicit TraceLog(qf::Engine& engine) : engine_(engine) { OpenJsonTrace(engine_.trace(), &out_); }
  ~TraceLog() { engine_.trace().Open(nullptr); }
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;

  std::vector<nlohmann::json> Lines(std::string_view kind = {}) const { return qf::test::TraceLines(out_.str(), kind); }
  // The levels a source was set to, in order.
  std::vector<float> Volumes(std::string_view source) const {
    std::vector<float> levels;
    for (auto& j : Lines("volume"))
      if (j["source"] == source) levels.push_back(j["value"].get<float>());
    return levels;
  }
  void Clear() { out_.str({}); }

 private:
  qf::Engine& engine_;
  std::ostringstream out_;
};

inline qf::AudioClip Clip(std::string name) { return qf::AudioClip{std::move(name), nullptr}; }

// An engine whose audio device the test can read (the engine owns it).
struct RecordingEngine {
  RecordingAudio* audio = new RecordingAudio;
  qf::Engine engine{qf::EngineServices{
      .seed = 1, .store = nullptr, .audio = std::unique_ptr<qf::AudioDevice>(audio), .room = nullptr}};
};

}  // namespace menus_test
