/*
 * Checks the note parser on short strings, then holds the whole synthesised catalogue to limits on
 * loudness, peak, length and repeatability. The clip tests share one bank, synthesised once before
 * the first of them and deleted after the last, and read it through a const reference so that none
 * can alter what the next one sees.
 */
#include "content/sounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "content/synth.h"

namespace qf {
namespace {

float Peak(const std::vector<float>& s) {
  float p = 0;
  for (float v : s) p = std::max(p, std::fabs(v));
  return p;
}

// Sums in double so that small squares aren't lost in a long clip's total. The clip must not be
// empty: 0/0 gives NaN.
float Rms(const std::vector<float>& s) {
  double sum = 0;
  for (float v : s) sum += static_cast<double>(v) * v;
  return static_cast<float>(std::sqrt(sum / static_cast<double>(s.size())));
}

TEST(Notes, ReadsPitchesLengthsAndRests) {
  std::string error;
  auto notes = synth::ParseNotes("A4:0.5 C#5 . Bb3:2 C4", &error);
  ASSERT_EQ(notes.size(), 5u) << error;
  EXPECT_FLOAT_EQ(notes[0].pitch, 69);
  EXPECT_FLOAT_EQ(notes[1].pitch, 73);
  EXPECT_FLOAT_EQ(notes[1].beats, 0.5f);  // the length carries over
  // A rest stays in the list with pitch -1, so it counts among the five.
  EXPECT_FLOAT_EQ(notes[2].pitch, -1);
  EXPECT_FLOAT_EQ(notes[3].pitch, 58);
  // Start beat: 0.5 + 0.5 + 0.5 for the rest, which also takes the carried length, + 2 = 3.5.
  EXPECT_FLOAT_EQ(notes[4].beat, 3.5f);
  EXPECT_FLOAT_EQ(notes[4].beats, 2);
  EXPECT_NEAR(synth::NoteFrequency(notes[0].pitch), 440, 1e-3);
}

TEST(Notes, RefusesBadTokens) {
  for (const char* bad : {"H4", "C", "C4:", "C4:-1", "C4:x", "Cb", "C10"}) {
    // Fresh for each token, so an earlier message can't pass for this one's.
    std::string error;
    EXPECT_TRUE(synth::ParseNotes(bad, &error).empty()) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

class Bank : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bank_ = new sounds::Bank(sounds::Synthesise()); }
  static void TearDownTestSuite() { delete bank_; }
  static const sounds::Bank& bank() { return *bank_; }

 private:
  static inline sounds::Bank* bank_ = nullptr;
};

TEST_F(Bank, EveryTuneParsesAndSounds) {
  for (const auto& entry : sounds::Catalogue()) {
    for (const auto& part : entry.tune.parts) {
      std::string error;
      EXPECT_FALSE(synth::ParseNotes(part.notes, &error).empty()) << entry.name << ": " << error;
    }
    // Asserts, because the lookup below needs the name to be present.
    ASSERT_TRUE(bank().count(entry.name)) << entry.name;
    EXPECT_GT(Rms(bank().at(entry.name)->samples), 0.05f) << entry.name;
  }
}

TEST_F(Bank, NoClipHasAPeakAboveTheCeilingAndMusicLevelsAreEven) {
  float quietest = 1, loudest = 0;
  for (const auto& entry : sounds::Catalogue()) {
    const auto& samples = bank().at(entry.name)->samples;
    EXPECT_LE(Peak(samples), sounds::kPeakCeiling + 1e-6f) << entry.name;
    // Effects face the ceiling but stay out of the level comparison.
    if (!entry.music) continue;
    quietest = std::min(quietest, Rms(samples));
    loudest = std::max(loudest, Rms(samples));
  }
  // 1.5 dB allows an RMS ratio of about 1.19.
  EXPECT_LT(20 * std::log10(loudest / quietest), 1.5f);  // dB between the loudest and quietest track
}

TEST_F(Bank, TracksLastLongEnoughToLoopAndEffectsAreShort) {
  for (const auto& entry : sounds::Catalogue()) {
    const auto& pcm = *bank().at(entry.name);
    const float seconds = static_cast<float>(pcm.samples.size()) / static_cast<float>(pcm.sampleRate);
    if (entry.music)
      EXPECT_GT(seconds, 6.0f) << entry.name;
    else
      EXPECT_LT(seconds, 1.0f) << entry.name;
  }
}

TEST_F(Bank, TheSameTunesGiveTheSameSamples) {
  // A second full synthesis, compared sample for sample with no tolerance.
  const sounds::Bank again = sounds::Synthesise();
  for (const auto& [name, pcm] : bank()) EXPECT_EQ(pcm->samples, again.at(name)->samples) << name;
}

}  // namespace
}  // namespace qf
