#pragma once
// Drives the game's real scenes as a player meets them: frames of 1/60 s,
// buttons pressed by name, and the trace read back.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/json/json_trace_format.h"
#include "platform/ui.h"
#include "scenes/registry.h"
#include "support/trace_lines.h"

namespace qf::test {

class SceneDriver {
 public:
  static constexpr double kFrame = 1.0 / 60;

  explicit SceneDriver(EngineServices services = EngineServices{.seed = 1})
      : engine(std::make_unique<Engine>(std::move(services))) {
    OpenJsonTrace(engine->trace(), &out);
    RegisterScenes(*engine);
  }
  ~SceneDriver() { engine->trace().Open(nullptr); }

  // Loads the scene and runs its first frame.
  void Open(const std::string& scene) {
    ASSERT_TRUE(engine->LoadSceneNow(scene)) << scene;
    Frames(1);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine->Frame(kFrame);
  }
  void Run(double seconds) { Frames(static_cast<int>(std::lround(seconds * 60))); }

  // An active object of that name, else a hidden one.
  GameObject* Object(const std::string& name) const {
    if (GameObject* o = engine->FindObject(name)) return o;
    return engine->FindObject(name, true);
  }
  template <class T>
  T* Get(const std::string& name) const {
    GameObject* o = Object(name);
    return o ? o->GetComponent<T>() : nullptr;
  }
  bool Shown(const std::string& name) const {
    const GameObject* o = Object(name);
    return o && o->activeInHierarchy();
  }
  // A press as the pointer gives it; false when the button refuses it.
  bool Click(const std::string& name) {
    auto* button = Get<Button>(name);
    EXPECT_NE(button, nullptr) << name;
    return button && button->Press();
  }
  bool Interactable(const std::string& name) const {
    auto* button = Get<Button>(name);
    EXPECT_NE(button, nullptr) << name;
    return button && button->interactable && button->gameObject().activeInHierarchy();
  }
  std::string TextOf(const std::string& name) const {
    auto* text = Get<Text>(name);
    return text ? text->text() : std::string("<no label " + name + ">");
  }
  Sprite SpriteOf(const std::string& name) const {
    auto* image = Get<Image>(name);
    return image ? image->sprite() : Sprite{"<no image " + name + ">", -1};
  }

  // Trace lines from a mark on.
  std::size_t Mark() const { return out.str().size(); }
  std::vector<nlohmann::json> Lines(const std::string& kind = {}, std::size_t from = 0) const {
    return TraceLines(out.str().substr(from), kind);
  }
  std::vector<std::string> Texts(const std::string& object, std::size_t from = 0) const {
    std::vector<std::string> texts;
    for (const auto& j : Lines("text", from))
      if (j["object"] == object) texts.push_back(j["text"]);
    return texts;
  }
  std::vector<float> Volumes(std::size_t from = 0) const {
    std::vector<float> levels;
    for (const auto& j : Lines("volume", from))
      if (j["source"] == "music") levels.push_back(j["value"].get<float>());
    return levels;
  }
  int StoreWrites(std::size_t from = 0) const { return static_cast<int>(Lines("store", from).size()); }

  Prefs& prefs() const { return engine->prefs(); }

  std::ostringstream out;  // outlives the engine, which may trace while it goes
  std::unique_ptr<Engine> engine;
};

}  // namespace qf::test
