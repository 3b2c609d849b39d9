#pragma once
// The game's music and sound effects, synthesised from the tunes in sounds.cpp.
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/synth.h"
#include "platform/audio.h"

namespace qf::sounds {

// Clip names, as the scenes give them to their sources.
inline constexpr const char* kIntro = "Shuffle Up";
inline constexpr const char* kBackground[] = {"Quick Hands", "Five Alive", "Table Talk"};
inline constexpr const char* kVictory = "Champion";
inline constexpr const char* kDefeat = "Next Time";
inline constexpr const char* kFlipCard = "FlipCard";
inline constexpr const char* kCorrect = "Correct";
inline constexpr const char* kError = "Error";

inline constexpr int kSampleRate = 44100;
// Every clip is brought to one loudness, music and effects each their own,
// and kept under this peak so that nothing clips on its own.
inline constexpr float kPeakCeiling = 0.89f;
inline constexpr float kMusicRms = 0.15f;
inline constexpr float kEffectRms = 0.2f;

struct Entry {
  std::string name;
  bool music;
  synth::Tune tune;
};
// Every tune, music first.
std::vector<Entry> Catalogue();

// Make, a few notes at a time (see synth::TuneRenderer).
class ClipMaker {
 public:
  ClipMaker(const Entry& entry, int sampleRate = kSampleRate);
  // False once every note is in.
  bool Step(std::size_t notes) { return renderer_.Step(notes); }
  // The rest of the notes, then the clip levelled.
  std::shared_ptr<const PcmData> Finish();

 private:
  bool music_;
  int sampleRate_;
  synth::TuneRenderer renderer_;
};

// One clip, rendered and levelled; null once `cancel` is set.
std::shared_ptr<const PcmData> Make(const Entry& entry, int sampleRate = kSampleRate,
                                    const std::atomic<bool>* cancel = nullptr);
// Names what Make makes of the entry: its tune, its level, the rate and the
// synthesiser's version. Any change of these gives another recipe.
std::string Recipe(const Entry& entry, int sampleRate = kSampleRate);

using Bank = std::map<std::string, std::shared_ptr<const PcmData>>;
// All clips, rendered in parallel and levelled.
Bank Synthesise(int sampleRate = kSampleRate);

}  // namespace qf::sounds
