#pragma once
// A small synthesiser: tunes written as note sequences become mono PCM.
// Everything is computed from the tune alone, so the same tune always gives
// the same samples.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace qf::synth {

enum class Wave { Square, Pulse, Triangle, Saw, Sine, Kick, Snare, Hat };

struct Envelope {
  float attack = 0.005f;  // seconds
  float decay = 0.08f;
  float sustain = 0.6f;  // level, 0..1
  float release = 0.05f;
};

// One line of a tune. `notes` is a sequence of tokens: a pitch ("C4", "F#3",
// "Bb5") or "." (a rest), each with an optional ":beats" length that also
// becomes the length of the tokens after it. For drum waves the pitch is only
// a trigger and any pitch will do.
struct Part {
  Wave wave = Wave::Square;
  float volume = 0.3f;
  Envelope envelope;
  std::string notes;
  float vibrato = 0;  // semitones of a 5.5 Hz wobble
  float slide = 0;    // semitones per second added over each note (effects)
};

struct Tune {
  float bpm = 120;
  std::vector<Part> parts;
};

struct NoteEvent {
  float beat;
  float beats;
  float pitch;  // MIDI note number; -1 for a rest
};

// The notes of one part, or an empty list and `error` set on a bad token.
std::vector<NoteEvent> ParseNotes(const std::string& notes, std::string* error = nullptr);

// Frequency of a MIDI note number (A4 = 69 = 440 Hz).
float NoteFrequency(float midi);

// Raised whenever what Render makes of a tune changes, so that clips kept
// from an earlier version are made again.
inline constexpr int kVersion = 1;

// Render, a few notes at a time: for a caller that has only moments to spare
// between frames. The samples come out the same however the work is cut.
class TuneRenderer {
 public:
  TuneRenderer(const Tune& tune, int sampleRate);
  // Adds up to `notes` more notes (rests count); false once every note is in.
  bool Step(std::size_t notes);
  bool done() const;
  std::vector<float> Take() { return std::move(out_); }

 private:
  static constexpr std::uint32_t kNoiseSeed = 0x9E3779B9u;
  void AddNote(const Part& part, const NoteEvent& note);

  Tune tune_;
  int sampleRate_;
  float secondsPerBeat_;
  std::vector<std::vector<NoteEvent>> parsed_;
  std::vector<float> out_;
  std::size_t part_ = 0, note_ = 0;
  std::uint32_t noiseState_ = kNoiseSeed;  // the drums' noise, of the part in hand
};

// Gain that brings `samples` to `targetRms`, held so the peak stays at or
// below `peakCeiling`.
float MasterGain(const std::vector<float>& samples, float targetRms, float peakCeiling);

}  // namespace qf::synth
