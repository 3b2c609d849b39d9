/*
 * Writes the game's tunes as note strings and turns them into levelled PCM. Song and Effect build
 * the parts that Catalogue lists; ClipMaker renders an entry's notes and scales the finished clip
 * to the music or effect level. Make drives a ClipMaker with a look at the cancel flag before each
 * note, and Synthesise runs Make for the whole catalogue in parallel. Recipe spells out the same
 * inputs as text, so it must keep up with whatever the rendering reads.
 */
#include "content/sounds.h"

#include <future>
#include <sstream>

namespace qf::sounds {

namespace {

using synth::Envelope;
using synth::Part;
using synth::Tune;
using synth::Wave;

// Each name must end in its octave digit, and arp[2] must be the fifth, as Song lowers that digit
// to get a bass note.
struct Chord {
  const char* bass;    // root, low
  const char* arp[3];  // the chord's tones, broken upwards
};

const Chord kC{"C3", {"C4", "E4", "G4"}};
const Chord kAm{"A2", {"A3", "C4", "E4"}};
const Chord kF{"F2", {"F3", "A3", "C4"}};
const Chord kG{"G2", {"G3", "B3", "D4"}};
const Chord kEm{"E2", {"E3", "G3", "B3"}};
const Chord kD{"D3", {"D4", "F#4", "A4"}};
const Chord kE{"E2", {"E3", "G#3", "B3"}};
const Chord kDm{"D3", {"D4", "F4", "A4"}};
const Chord kBb{"Bb2", {"Bb3", "D4", "F4"}};

// As drums defaults to true, {132, false} still has a beat; the defeat tune turns it off with a
// third value.
struct Style {
  float bpm;
  bool drive;  // eighth-note bass and a busier beat
  bool drums = true;
};

std::string Repeat(const std::string& bar, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += bar + " ";
  return out;
}

// A four-beat bar per chord: the melody over a bass line, broken chords and a beat.
Tune Song(const Style& style, const std::string& melody, const std::vector<Chord>& chords) {
  std::string bass, arp;
  for (const Chord& c : chords) {
    const std::string root = c.bass;
    std::string fifth = c.arp[2];
    // Only the last character changes: G4 of kC becomes G3. An octave 0 would turn into a
    // character that is no digit, which ParsePitch refuses.
    fifth.back() = static_cast<char>(fifth.back() - 1);  // the chord's fifth, an octave down
    // Both forms fill four beats: C3:0.5 C3 G3 C3 is two beats, played twice, and C3:1 G3 C3 G3 is
    // four. Each bar states its length anew, since a length carries over to later tokens.
    bass += style.drive ? Repeat(root + ":0.5 " + root + " " + fifth + " " + root, 2)
                        : root + ":1 " + fifth + " " + root + " " + fifth + " ";
    arp += Repeat(std::string(c.arp[0]) + ":0.5 " + c.arp[1] + " " + c.arp[2] + " " + c.arp[1], 2);
  }
  const int bars = static_cast<int>(chords.size());
  Tune t{.bpm = style.bpm};
  t.parts.push_back({.wave = Wave::Square,
                     .volume = 0.2f,
                     .envelope = {0.01f, 0.1f, 0.7f, 0.08f},
                     .notes = melody,
                     .vibrato = 0.12f});
  t.parts.push_back({.wave = Wave::Triangle, .volume = 0.42f, .envelope = {0.005f, 0.1f, 0.8f, 0.04f}, .notes = bass});
  t.parts.push_back({.wave = Wave::Pulse, .volume = 0.07f, .envelope = {0.005f, 0.12f, 0.3f, 0.05f}, .notes = arp});
  if (style.drums) {
    t.parts.push_back({.wave = Wave::Kick,
                       .volume = 0.55f,
                       .notes = Repeat(style.drive ? "C1:1 C1:0.5 C1 C1:1 ." : "C1:1 . C1 .", bars)});
    // The leading rest has no length of its own: it takes the default of one beat in the first bar
    // and the carried 1 afterwards, which puts the hits on beats two and four.
    t.parts.push_back({.wave = Wave::Snare, .volume = 0.3f, .notes = Repeat(". C1:1 . C1", bars)});
    t.parts.push_back({.wave = Wave::Hat, .volume = 0.35f, .notes = Repeat("C1:0.5", 8 * bars)});
  }
  return t;
}

Tune Effect(float bpm, std::vector<Part> parts) { return Tune{.bpm = bpm, .parts = std::move(parts)}; }

}  // namespace

// ClipBank makes the clips in this order and finds them by name. A token that ParseNotes cannot
// read leaves its whole part empty.
std::vector<Entry> Catalogue() {
  std::vector<Entry> out;
  // Eight chords of four beats at 132 bpm last 32 * 60 / 132, about 14.5 seconds, and the melody
  // has to add up to the same 32 beats.
  out.push_back({kIntro, true,
                 Song({132, false},
                      "E5:0.5 G5 C6:1 G5:0.5 E5 G5:1  A5:0.5 C6 E6:1 C6:0.5 A5 E5:1 "
                      "F5:0.5 A5 C6:1 A5:0.5 F5 A5:1  G5:0.5 B5 D6:1 B5:0.5 G5 D5:1 "
                      "E5:0.5 G5 C6 E6 D6:1 C6  A5:0.5 C6 E6 A6 G6:1 E6 "
                      "F5:0.5 A5 C6 F6 E6:1 C6  D6:0.5 C6 B5 A5 G5:2",
                      {kC, kAm, kF, kG, kC, kAm, kF, kG})});
  out.push_back({kBackground[0], true,
                 Song({144, true},
                      "B4:0.5 D5 G5 D5 B4 D5 G5:1  B4:0.5 E5 G5 E5 B4 E5 G5:1 "
                      "C5:0.5 E5 G5 E5 A5:1 G5  F#5:0.5 E5 D5 E5 F#5:2 "
                      "G5:0.5 F#5 G5 A5 B5:1 G5  E5:0.5 F#5 G5 B5 A5:1 G5 "
                      "E5:0.5 G5 C6 B5 A5:1 E5  D5:0.5 E5 F#5 A5 G5:2",
                      {kG, kEm, kC, kD, kG, kEm, kC, kD})});
  out.push_back({kBackground[1], true,
                 Song({152, true},
                      "A4:0.5 C5 E5 A5 G5 E5 C5 E5  G4:0.5 B4 D5 G5 F5 D5 B4 D5 "
                      "F4:0.5 A4 C5 F5 E5 C5 A4 C5  E4:0.5 G#4 B4 E5 G#5:2 "
                      "A5:1 G5:0.5 E5 C5:1 E5  G5:1 F5:0.5 D5 B4:1 D5 "
                      "F5:1 E5:0.5 C5 A4:1 C5  B4:0.5 C5 D5 E5 E5:2",
                      {kAm, kG, kF, kE, kAm, kG, kF, kE})});
  out.push_back({kBackground[2], true,
                 Song({108, false},
                      "A4:1 C5:0.5 A4 F4:1 C5  D5:1 F5:0.5 D5 A4:2 "
                      "Bb4:1 D5:0.5 F5 D5:1 Bb4  C5:0.5 D5 E5 G5 E5:1 C5 "
                      "F5:1 E5:0.5 D5 C5:1 A4  D5:0.5 E5 F5 A5 G5:1 F5 "
                      "D5:0.5 F5 Bb5 A5 G5:1 F5  E5:0.5 D5 C5 Bb4 C5:2",
                      {kF, kDm, kBb, kC, kF, kDm, kBb, kC})});
  out.push_back({kVictory, true,
                 Song({126, false}, "G4:0.5 C5 E5 G5 C6:2  A5:0.5 G5 F5 A5 C6:2  B5:0.5 A5 G5 B5 D6:1 B5  C6:4",
                      {kC, kF, kG, kC})});
  out.push_back({kDefeat, true,
                 Song({84, false, false}, "E5:1 D5 C5 B4  A4:1 F4 A4 D5  G#4:1 B4 E4:2  A4:4", {kAm, kDm, kE, kAm})});
  // At 120 bpm 0.22 beats are 0.11 seconds, in which a slide of 30 semitones per second climbs
  // about 3.3.
  out.push_back({kFlipCard, false,
                 Effect(120, {{.wave = Wave::Triangle,
                               .volume = 0.5f,
                               .envelope = {0.002f, 0.05f, 0.4f, 0.04f},
                               .notes = "G5:0.22",
                               .slide = 30},
                              {.wave = Wave::Hat, .volume = 0.9f, .notes = "C1:0.25"}})});
  out.push_back(
      {kCorrect, false,
       Effect(
           150,
           {{.wave = Wave::Square, .volume = 0.3f, .envelope = {0.002f, 0.08f, 0.5f, 0.12f}, .notes = "E6:0.35 A6:0.9"},
            {.wave = Wave::Triangle,
             .volume = 0.3f,
             .envelope = {0.002f, 0.08f, 0.5f, 0.12f},
             .notes = "E5:0.35 A5:0.9"}})});
  out.push_back({kError, false,
                 Effect(120, {{.wave = Wave::Saw,
                               .volume = 0.35f,
                               .envelope = {0.004f, 0.05f, 0.8f, 0.06f},
                               .notes = "A2:0.3 F2:0.6",
                               .slide = -3},
                              {.wave = Wave::Square,
                               .volume = 0.15f,
                               .envelope = {0.004f, 0.05f, 0.8f, 0.06f},
                               .notes = "A#2:0.3 F#2:0.6",
                               .slide = -3}})});
  return out;
}

// The renderer copies the tune, so the entry need not outlive the maker.
ClipMaker::ClipMaker(const Entry& entry, int sampleRate)
    : music_(entry.music), sampleRate_(sampleRate), renderer_(entry.tune, sampleRate) {}

// To be called once, as Take moves the samples out of the renderer.
std::shared_ptr<const PcmData> ClipMaker::Finish() {
  while (renderer_.Step(64)) {
  }
  auto pcm = std::make_shared<PcmData>();
  pcm->sampleRate = sampleRate_;
  pcm->samples = renderer_.Take();
  // The gain depends on the whole clip's loudness and peak, so it can only be worked out when the
  // last note is in.
  const float gain = synth::MasterGain(pcm->samples, music_ ? kMusicRms : kEffectRms, kPeakCeiling);
  for (float& s : pcm->samples) s *= gain;
  return pcm;
}

std::shared_ptr<const PcmData> Make(const Entry& entry, int sampleRate, const std::atomic<bool>* cancel) {
  ClipMaker maker(entry, sampleRate);
  while (!(cancel && cancel->load(std::memory_order_relaxed)) && maker.Step(1)) {
  }
  // Without this second look, Finish would render all the notes that the cancelled loop left out.
  if (cancel && cancel->load()) return nullptr;
  return maker.Finish();
}

std::string Recipe(const Entry& entry, int sampleRate) {
  // Floats in hexadecimal: exact, so the smallest change of a value shows.
  std::ostringstream text;
  // The entry's name is left out: renaming a clip leaves its recipe as it was.
  text << std::hexfloat << "synth " << synth::kVersion << " rate " << sampleRate << " level "
       << (entry.music ? kMusicRms : kEffectRms) << " peak " << kPeakCeiling << " bpm " << entry.tune.bpm;
  for (const synth::Part& p : entry.tune.parts) {
    const synth::Envelope& e = p.envelope;
    // The size before the notes marks where they end, so note text cannot pass for other fields.
    text << "|wave " << static_cast<int>(p.wave) << " volume " << p.volume << " envelope " << e.attack << ' ' << e.decay
         << ' ' << e.sustain << ' ' << e.release << " vibrato " << p.vibrato << " slide " << p.slide << " notes "
         << p.notes.size() << ':' << p.notes;
  }
  return text.str();
}

Bank Synthesise(int sampleRate) {
  const std::vector<Entry> entries = Catalogue();
  std::vector<std::future<std::shared_ptr<const PcmData>>> jobs;
  // Each job holds a reference into entries, which is declared before jobs and so outlives them:
  // the futures of std::async wait for their task when destroyed.
  for (const Entry& e : entries)
    jobs.push_back(std::async(std::launch::async, [&e, sampleRate] { return Make(e, sampleRate); }));
  Bank bank;
  for (std::size_t i = 0; i < entries.size(); ++i) bank[entries[i].name] = jobs[i].get();
  return bank;
}

}  // namespace qf::sounds
