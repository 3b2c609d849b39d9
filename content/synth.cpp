/*
 * Turns note strings into samples. ParseNotes lays the tokens of a part out in beats; TuneRenderer
 * parses all parts first, to size one shared buffer, and then Step mixes the notes into it part by
 * part, drums through AddDrum and pitches through Oscillator and EnvelopeAt. Position and noise
 * state live in the renderer, so work can pause after any note. Take belongs after Step has
 * returned false, and MasterGain then measures the finished samples.
 */
#include "content/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>

namespace qf::synth {

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kGate = 0.92f;  // share of a note's length that it is held, so repeats are heard apart

// A pitch like "C4", "F#3", "Bb5"; false when it is not one.
bool ParsePitch(const std::string& text, float& midi) {
  // Octaves start at C, hence 9 and 11 for A and B. C4 gives 12 * 5 + 0 = 60 and Bb5 gives 12 * 6
  // + 10 = 82.
  static constexpr int kSemitone[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (text.empty() || text[0] < 'A' || text[0] > 'G') return false;
  int note = kSemitone[text[0] - 'A'];
  std::size_t i = 1;
  if (i < text.size() && (text[i] == '#' || text[i] == 'b')) note += text[i++] == '#' ? 1 : -1;
  // Exactly one octave digit may remain, 0 to 8, so the lowest pitch is Cb0 = 11 and -1 stays free
  // for rests.
  if (i + 1 != text.size() || text[i] < '0' || text[i] > '8') return false;
  midi = static_cast<float>(12 * (text[i] - '0' + 1) + note);
  return true;
}

// Deterministic white noise.
struct Noise {
  // Must not be zero: the shifts and xors would keep it zero and each sample would be -1.
  std::uint32_t state;
  float Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state) / 2147483648.0f - 1.0f;
  }
};

// Removes most of the aliasing of a hard edge (polynomial band-limited step).
float PolyBlep(float t, float dt) {
  // t is the phase and dt its step per sample, so only samples within one step of the edge change.
  // At t = 0 the result is -1, which puts a square's 1 at 0, halfway up the jump.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

// With attack 0.01, decay 0.1 and sustain 0.7, the level at 0.06 seconds is 1 - 0.3 * 0.05 / 0.1 =
// 0.85. The release fades from level(held), not from sustain, so a note let go early does not
// jump.
float EnvelopeAt(const Envelope& e, float t, float held) {
  auto level = [&](float s) {
    if (s < e.attack) return s / e.attack;
    if (s < e.attack + e.decay) return 1 - (1 - e.sustain) * (s - e.attack) / e.decay;
    return e.sustain;
  };
  if (t < held) return level(t);
  const float after = t - held;
  return after >= e.release ? 0 : level(held) * (1 - after / e.release);
}

// A drum's length ignores the note's; by its end the decay leaves little, for the kick exp(-9 *
// 0.35), about 0.04.
float DrumSeconds(Wave w) { return w == Wave::Kick ? 0.35f : w == Wave::Snare ? 0.22f : 0.06f; }

void AddDrum(Wave wave, std::vector<float>& out, std::size_t start, int sampleRate, float volume, Noise& noise) {
  const std::size_t n = static_cast<std::size_t>(DrumSeconds(wave) * static_cast<float>(sampleRate));
  float phase = 0, last = 0;
  for (std::size_t i = 0; i < n && start + i < out.size(); ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(sampleRate);
    float v = 0;
    switch (wave) {
      case Wave::Kick: {
        const float f = 45 + 110 * std::exp(-t * 30);
        phase += f / static_cast<float>(sampleRate);
        v = std::sin(kTwoPi * phase) * std::exp(-t * 9);
        break;
      }
      case Wave::Snare:
        phase += 185.0f / static_cast<float>(sampleRate);
        v = 0.7f * noise.Next() * std::exp(-t * 22) + 0.45f * std::sin(kTwoPi * phase) * std::exp(-t * 30);
        break;
      default: {  // hat: noise through a one-step high-pass
        const float x = noise.Next();
        v = (x - last) * 0.5f * std::exp(-t * 70);
        last = x;
        break;
      }
    }
    out[start + i] += v * volume;
  }
}

float Oscillator(Wave wave, float phase, float dt) {
  switch (wave) {
    case Wave::Square:
      // The fall at phase 0.5 is an edge too; shifting the phase by half a turn brings it to 0,
      // where PolyBlep corrects.
      return (phase < 0.5f ? 1.0f : -1.0f) + PolyBlep(phase, dt) - PolyBlep(std::fmod(phase + 0.5f, 1.0f), dt);
    case Wave::Pulse:
      return (phase < 0.25f ? 1.0f : -1.0f) + PolyBlep(phase, dt) - PolyBlep(std::fmod(phase + 0.75f, 1.0f), dt);
    case Wave::Triangle:
      return 4 * std::fabs(phase - 0.5f) - 1;
    case Wave::Saw:
      return 2 * phase - 1 - PolyBlep(phase, dt);
    default:
      return std::sin(kTwoPi * phase);
  }
}

bool IsDrum(Wave w) { return w == Wave::Kick || w == Wave::Snare || w == Wave::Hat; }

}  // namespace

float NoteFrequency(float midi) { return 440.0f * std::pow(2.0f, (midi - 69.0f) / 12.0f); }

std::vector<NoteEvent> ParseNotes(const std::string& notes, std::string* error) {
  std::vector<NoteEvent> out;
  std::istringstream in(notes);
  std::string token;
  float beat = 0, length = 1;
  while (in >> token) {
    std::string pitchText = token;
    if (const std::size_t colon = token.find(':'); colon != std::string::npos) {
      pitchText = token.substr(0, colon);
      char* end = nullptr;
      const std::string lengthText = token.substr(colon + 1);
      const float l = std::strtof(lengthText.c_str(), &end);
      if (lengthText.empty() || *end != '\0' || !(l > 0)) {
        if (error) *error = "bad length in \"" + token + "\"";
        return {};
      }
      length = l;
    }
    float pitch = -1;
    if (pitchText != "." && !ParsePitch(pitchText, pitch)) {
      if (error) *error = "bad pitch in \"" + token + "\"";
      return {};
    }
    // "C4:0.5 . E4:2" gives notes at beats 0, 0.5 and 1: the rest takes over the length 0.5 and
    // still moves time on.
    out.push_back({beat, length, pitch});
    beat += length;
  }
  return out;
}

TuneRenderer::TuneRenderer(const Tune& tune, int sampleRate)
    : tune_(tune), sampleRate_(sampleRate), secondsPerBeat_(60.0f / tune.bpm) {
  float seconds = 0;
  for (const Part& part : tune_.parts) {
    parsed_.push_back(ParseNotes(part.notes));
    if (!parsed_.back().empty()) {
      const NoteEvent& last = parsed_.back().back();
      seconds = std::max(seconds, (last.beat + last.beats) * secondsPerBeat_);
    }
  }
  // The buffer ends with the longest part, rests included, and AddNote and AddDrum stop there. The
  // extra sample keeps it from being empty.
  out_.assign(static_cast<std::size_t>(seconds * static_cast<float>(sampleRate_)) + 1, 0.0f);
}

bool TuneRenderer::done() const { return part_ >= tune_.parts.size(); }

void TuneRenderer::AddNote(const Part& part, const NoteEvent& note) {
  if (note.pitch < 0) return;
  const float rate = static_cast<float>(sampleRate_);
  const std::size_t start = static_cast<std::size_t>(note.beat * secondsPerBeat_ * rate);
  if (IsDrum(part.wave)) {
    Noise noise{noiseState_};
    AddDrum(part.wave, out_, start, sampleRate_, part.volume, noise);
    noiseState_ = noise.state;
    return;
  }
  // At 120 bpm a one-beat note is held 0.5 * 0.92 = 0.46 seconds and then fades.
  const float held = note.beats * secondsPerBeat_ * kGate;
  const std::size_t n = static_cast<std::size_t>((held + part.envelope.release) * rate);
  float phase = 0;
  for (std::size_t i = 0; i < n && start + i < out_.size(); ++i) {
    const float t = static_cast<float>(i) / rate;
    float pitch = note.pitch + part.slide * t;
    if (part.vibrato > 0) pitch += part.vibrato * std::sin(kTwoPi * 5.5f * t);
    const float dt = NoteFrequency(pitch) / rate;
    out_[start + i] += Oscillator(part.wave, phase, dt) * EnvelopeAt(part.envelope, t, held) * part.volume;
    phase += dt;
    if (phase >= 1) phase -= 1;
  }
}

bool TuneRenderer::Step(std::size_t notes) {
  for (; notes > 0 && !done(); --notes) {
    if (note_ >= parsed_[part_].size()) {
      note_ = 0;
      ++part_;
      // Each part's noise starts from its own seed, however the work is cut.
      noiseState_ = kNoiseSeed + static_cast<std::uint32_t>(part_) * 7919u;
      // Moving to the next part is not a note: this makes up for the loop's --notes.
      ++notes;
      continue;
    }
    AddNote(tune_.parts[part_], parsed_[part_][note_++]);
  }
  // Right after the very last note part_ may still point at its part; the next call then moves on
  // and returns false.
  return !done();
}

float MasterGain(const std::vector<float>& samples, float targetRms, float peakCeiling) {
  double sum = 0;
  float peak = 0;
  for (float s : samples) {
    sum += static_cast<double>(s) * s;
    peak = std::max(peak, std::fabs(s));
  }
  // Silence would divide by zero below.
  if (samples.empty() || peak == 0) return 1;
  const float rms = static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
  // With rms 0.1, peak 0.6, target 0.2 and ceiling 0.89 the choice is between 2 and about 1.48;
  // the peak limit wins.
  return std::min(targetRms / rms, peakCeiling / peak);
}

}  // namespace qf::synth
