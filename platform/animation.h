#pragma once
// Animation: clip players that play a clip by name, and state machines that
// play a clip when a named trigger fires. Clips move the object's local
// transform between keyframes; the engine samples them once a frame in game
// time, so a pause freezes them too.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.h"

namespace qf {

struct Key {
  float time;
  Vec3 value;
};

struct AnimationClip {
  std::string name;
  float length = 0;  // seconds; a clip of length 0 only marks the moment
  bool loop = false;
  std::vector<Key> position;  // local position
  std::vector<Key> euler;     // local rotation, degrees
  std::vector<Key> scale;     // local scale

  // Sample one track at time t; nothing when the track is empty.
  static std::optional<Vec3> Sample(const std::vector<Key>& track, float t);
};

// One clip playing on one object; shared by both kinds of player. It holds the
// clip's place in its player's list, not a pointer: clips may be added while
// one plays.
class ClipPlayback {
 public:
  void Begin(std::size_t index) {
    index_ = index;
    time_ = 0;
  }
  void Stop() { index_.reset(); }
  // Advances and applies `clip`, the one at index(); true on the step in which
  // a non-looping clip ends.
  bool Advance(GameObject& object, const AnimationClip& clip, float dt);
  std::optional<std::size_t> index() const { return index_; }

 private:
  std::optional<std::size_t> index_;
  float time_ = 0;
};

// Sampled once a frame by the engine's animation phase.
class Animatable {
 public:
  virtual ~Animatable() = default;
  virtual void Animate(float dt) = 0;
};

class Animation : public Component, public Animatable {
 public:
  std::vector<AnimationClip> clips;
  std::string defaultClip;
  Event<const std::string&> finished;  // a non-looping clip played to its end

  void Awake() override;
  ~Animation() override;
  bool Play(std::string_view name);  // false when there is no such clip
  bool Play() { return Play(defaultClip); }
  bool isPlaying() const { return playback_.index().has_value(); }
  void Animate(float dt) override;

 private:
  ClipPlayback playback_;
};

class Animator : public Component, public Animatable {
 public:
  struct State {
    std::string trigger;
    AnimationClip clip;
  };
  std::vector<State> states;
  Event<const std::string&> finished;  // the clip of a trigger played to its end, by trigger name

  static std::int32_t StringToHash(std::string_view name);

  void Awake() override;
  ~Animator() override;
  void SetTrigger(std::string_view name);
  void SetTrigger(std::int32_t hash);
  void Animate(float dt) override;

 private:
  ClipPlayback playback_;  // the index of the current state
};

}  // namespace qf
