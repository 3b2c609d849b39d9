/*
 * Plays keyframed clips on an object, chosen by clip name or by trigger. Play and SetTrigger
 * record a list index and rewind the clock; later Animate calls pose the object through
 * ClipPlayback. When a non-looping clip ends, its last pose is applied and playback is cleared
 * before finished is raised, so a handler can start the next clip at once.
 */
#include "platform/animation.h"

#include <algorithm>

#include "platform/engine.h"

namespace qf {

// Keys must be in ascending time; outside their range the first or last value holds.
std::optional<Vec3> AnimationClip::Sample(const std::vector<Key>& track, float t) {
  if (track.empty()) return std::nullopt;
  if (t <= track.front().time) return track.front().value;
  for (std::size_t i = 1; i < track.size(); ++i) {
    if (t <= track[i].time) {
      const Key& a = track[i - 1];
      const Key& b = track[i];
      const float span = b.time - a.time;
      // Keys at 1 s and 3 s with t = 1.5 give 0.5 / 2, a quarter of the way.
      return Lerp(a.value, b.value, span > 0 ? (t - a.time) / span : 1.0f);
    }
  }
  return track.back().value;
}

bool ClipPlayback::Advance(GameObject& object, const AnimationClip& clip, float dt) {
  time_ += dt;
  bool ended = false;
  float t = time_;
  // At length 2, a time of 5 wraps to 1; a looping clip of length 0 takes the other branch and
  // ends at once.
  if (clip.loop && clip.length > 0) {
    while (t > clip.length) t -= clip.length;
  } else if (t >= clip.length) {
    t = clip.length;
    ended = true;
  }
  if (auto p = AnimationClip::Sample(clip.position, t)) object.SetLocalPosition(*p);
  if (auto e = AnimationClip::Sample(clip.euler, t)) object.SetLocalRotation(Quat::Euler(e->x, e->y, e->z));
  if (auto s = AnimationClip::Sample(clip.scale, t)) object.SetLocalScale(*s);
  if (ended) index_.reset();
  return ended;
}

void Animation::Awake() { engine().RegisterAnimated(*this, *this); }
Animation::~Animation() {
  if (awoken()) engine().UnregisterAnimated(*this);
}

bool Animation::Play(std::string_view name) {
  auto it = std::find_if(clips.begin(), clips.end(), [&](const AnimationClip& c) { return c.name == name; });
  engine().trace().Anim(gameObject().name(), name);
  // An unknown name is still traced but leaves the current clip playing.
  if (it == clips.end()) return false;
  playback_.Begin(static_cast<std::size_t>(it - clips.begin()));
  return true;
}

void Animation::Animate(float dt) {
  const auto index = playback_.index();
  if (!index) return;
  if (*index >= clips.size()) return playback_.Stop();  // its clip was taken out
  if (!playback_.Advance(gameObject(), clips[*index], dt)) return;
  const std::string name = clips[*index].name;  // a copy: a handler may change the list
  finished.Raise(name);
}

std::int32_t Animator::StringToHash(std::string_view name) {
  std::uint32_t h = 2166136261u;  // FNV-1a: stable across runs and builds
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return static_cast<std::int32_t>(h);
}

void Animator::Awake() { engine().RegisterAnimated(*this, *this); }
Animator::~Animator() {
  if (awoken()) engine().UnregisterAnimated(*this);
}

void Animator::SetTrigger(std::string_view name) {
  engine().trace().Anim(gameObject().name(), name);
  auto it = std::find_if(states.begin(), states.end(), [&](const State& s) { return s.trigger == name; });
  if (it == states.end()) return;
  playback_.Begin(static_cast<std::size_t>(it - states.begin()));
}

// The first state whose trigger hashes to this value is started; an unmatched hash does nothing
// and is not traced.
void Animator::SetTrigger(std::int32_t hash) {
  for (const State& s : states)
    if (StringToHash(s.trigger) == hash) return SetTrigger(s.trigger);
}

void Animator::Animate(float dt) {
  const auto index = playback_.index();
  if (!index) return;
  if (*index >= states.size()) return playback_.Stop();  // its state was taken out
  if (!playback_.Advance(gameObject(), states[*index].clip, dt)) return;
  const std::string trigger = states[*index].trigger;  // a copy: a handler may change the list
  finished.Raise(trigger);
}

}  // namespace qf
