// Sound effects by name, the music tracks and their fade, and the sound switch.
#include <gtest/gtest.h>

#include <set>

#include "menu_fixture.h"
#include "sound/fx_controller.h"
#include "sound/music_controller.h"

using namespace menus_test;

namespace {

// Plays effects and music through the two sound controllers and checks them from two sides: the
// recording device shows which clips, volumes and loops were asked for, and the trace shows track
// roles, volume steps and pauses. The music player starts its intro in the first frame, so Launch
// already leaves one "play" call behind. Background tracks fade in through a coroutine, which is
// why those tests step frames of 0.1 s. The sound switch is a stored value that acts through the
// engine's global audio pause, not by holding calls back.
constexpr double kFrame = 1.0 / 60;

// Names the clip after the track, so "Intro" is seen at the device as "Intro.ogg".
qf::Song Track(std::string name, float volume) { return qf::Song{name, "Quick Five", volume, Clip(name + ".ogg")}; }

// One scene with the music player and the effects player, as the menu has them.
class SoundScene : public ::testing::Test, public RecordingEngine {
 protected:
  // Copied into the music player when the scene is built, so a test must change it before Launch.
  std::vector<qf::Song> backgrounds{Track("Table", 0.5f)};
  qf::MusicController* music = nullptr;
  qf::FXController* fx = nullptr;

  void SetUp() override {
    engine.RegisterScene("Main", [this](qf::Engine& e) {
      auto& musicObject = e.CreateObject("Music");
      musicObject.AddComponent<qf::AudioSource>("music");
      music = &musicObject.AddComponent<qf::MusicController>();
      // The 0.9 of these three tracks differs from the levels the tests expect, so it would be
      // noticed if one of them were applied.
      music->introSong = Track("Intro", 0.9f);
      music->victorySong = Track("Victory", 0.9f);
      music->defeatedSong = Track("Defeat", 0.9f);
      music->backgroundSongs = backgrounds;

      auto& fxObject = e.CreateObject("FX");
      fxObject.AddComponent<qf::AudioSource>("fx");
      fx = &fxObject.AddComponent<qf::FXController>();
      // Two entries share a name but differ in volume and clip, which shows which of them was
      // picked.
      fx->fxClips = {{"Correct", 0.8f, Clip("correct-a")},
                     {"Correct", 0.3f, Clip("correct-b")},
                     {"Error", 0.5f, Clip("error")},
                     {"FlipCard", 0.7f, Clip("flip")}};
    });
  }
  void Launch() {
    ASSERT_TRUE(engine.LoadSceneNow("Main"));
    engine.Frame(kFrame);
  }
  // Returns copies in the order of the calls, so a result does not change when more sounds are
  // played.
  std::vector<AudioCall> Calls(std::string_view what) const {
    std::vector<AudioCall> out;
    for (auto& c : audio->calls)
      if (c.what == what) out.push_back(c);
    return out;
  }
};

TEST_F(SoundScene, EffectsPlayTheFirstEntryOfTheirNameAsOneShots) {
  Launch();
  TraceLog trace(engine);
  fx->PlaySoundByName("Correct");
  fx->PlaySoundByName("FlipCard");  // at once after: must not cut the first off

  const auto shots = Calls("oneshot");
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0].clip, "correct-a");
  EXPECT_FLOAT_EQ(shots[0].volume, 0.8f);
  EXPECT_EQ(shots[1].clip, "flip");
  EXPECT_FLOAT_EQ(shots[1].volume, 0.7f);
  EXPECT_TRUE(Calls("stop").empty());
  EXPECT_EQ(Calls("play").size(), 1u);  // only the intro's

  const auto sounds = trace.Lines("sound");
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0]["name"], "Correct");
  EXPECT_EQ(sounds[0]["found"], true);
}

// A name that is not found sets the source's volume to 0 and plays nothing. The next known effect
// has to set its own volume again, or it would be silent too; hence the levels 0 and then 0.5.
TEST_F(SoundScene, UnknownEffectIsSilentUntilTheNextOne) {
  Launch();
  TraceLog trace(engine);
  fx->PlaySoundByName("correct");  // names are case-sensitive
  EXPECT_TRUE(Calls("oneshot").empty());
  EXPECT_FLOAT_EQ(fx->audioSource->volume(), 0.0f);
  EXPECT_EQ(trace.Lines("sound").at(0)["found"], false);

  engine.Frame(kFrame);
  fx->PlaySoundByName("Error");
  ASSERT_EQ(Calls("oneshot").size(), 1u);
  EXPECT_FLOAT_EQ(Calls("oneshot")[0].volume, 0.5f);
  EXPECT_EQ(trace.Volumes("fx"), (std::vector<float>{0.0f, 0.5f}));
}

TEST_F(SoundScene, IntroLoopsFromTheFirstFrame) {
  // Launch is not used here, because it would run the first frame before the trace is open.
  ASSERT_TRUE(engine.LoadSceneNow("Main"));
  TraceLog trace(engine);
  EXPECT_TRUE(trace.Lines("music").empty());  // not at set-up
  engine.Frame(kFrame);

  const auto tracks = trace.Lines("music");
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0]["track"], "Intro");
  EXPECT_EQ(tracks[0]["role"], "intro");
  ASSERT_EQ(Calls("play").size(), 1u);
  EXPECT_EQ(Calls("play")[0].clip, "Intro.ogg");
  EXPECT_TRUE(Calls("play")[0].loop);
  EXPECT_TRUE(trace.Volumes("music").empty());  // the intro plays at the scene's level
}

TEST_F(SoundScene, EndingTracksLoopAndKeepTheLevel) {
  Launch();
  // Set before the trace opens, so that the empty volume list below speaks for the ending tracks
  // alone.
  music->audioSource->SetVolume(0.4f);
  TraceLog trace(engine);
  music->PlayVictory();
  music->PlayEnding();
  const auto lines = trace.Lines("music");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["role"], "victory");
  EXPECT_EQ(lines[1]["track"], "Defeat");
  EXPECT_EQ(lines[1]["role"], "defeat");
  // The field holds whichever track was started last, ending tracks included, not just background
  // ones.
  EXPECT_EQ(music->selectedBackgroundSong.name, "Defeat");
  EXPECT_TRUE(Calls("play").back().loop);
  EXPECT_FLOAT_EQ(Calls("play").back().volume, 0.4f);
  EXPECT_TRUE(trace.Volumes("music").empty());
}

// One fade: the track's own volume and the levels the source should be set to, in order, beginning
// with 0.
struct FadeCase {
  const char* name;
  float trackVolume;
  std::vector<float> levels;
  friend void PrintTo(const FadeCase& c, std::ostream* os) {
    *os << c.name << " (track volume " << c.trackVolume << ")";
  }
};

class BackgroundFade : public SoundScene, public ::testing::WithParamInterface<FadeCase> {};

// The fade sets 0 and then adds a tenth per wait for as long as the level is below the track's
// volume.
TEST_P(BackgroundFade, RisesByTenthsEveryTenthOfASecond) {
  backgrounds = {Track("Only", GetParam().trackVolume)};
  Launch();
  TraceLog trace(engine);
  music->PlayBackground();
  // Two seconds is far more than the 0.6 s the longest case needs, so a fade that went on too long
  // would show up as extra levels.
  for (int i = 0; i < 20; ++i) engine.Frame(0.1);

  const auto levels = trace.Volumes("music");
  ASSERT_EQ(levels.size(), GetParam().levels.size());
  for (std::size_t i = 0; i < levels.size(); ++i) EXPECT_NEAR(levels[i], GetParam().levels[i], 1e-6) << i;
  // One level per 0.1 s wait: each step lands on its own frame.
  const auto lines = trace.Lines("volume");
  // The "f" values must follow one another without a gap, as a frame of 0.1 s is exactly one wait.
  // Lines of all sources are read here, which works because no effect is played.
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i]["f"].get<int>(), lines[i - 1]["f"].get<int>() + 1);
}

// A volume of 0.5 is met exactly after five steps. At 0.55 the level 0.5 is still too low, so one
// more whole step ends at 0.6, above the track's volume. A silent track stops at the first 0. The
// case names become part of the test names, so they may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Levels, BackgroundFade,
                         ::testing::Values(FadeCase{"AHalfVolumeTrack", 0.5f, {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f}},
                                           FadeCase{
                                               "ATrackBetweenSteps", 0.55f, {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}},
                                           FadeCase{"ASilentTrack", 0.0f, {0}}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(SoundScene, OneBackgroundTrackIsAlwaysTheOnePicked) {
  backgrounds = {Track("Only", 0.2f)};
  Launch();
  TraceLog trace(engine);
  // Five starts within one frame, and each still writes its own music line.
  for (int i = 0; i < 5; ++i) music->PlayBackground();
  for (auto& line : trace.Lines("music")) {
    EXPECT_EQ(line["track"], "Only");
    EXPECT_EQ(line["role"], "background");
  }
  EXPECT_EQ(trace.Lines("music").size(), 5u);
}

TEST_F(SoundScene, BackgroundPicksAmongAllTracks) {
  backgrounds = {Track("A", 0.2f), Track("B", 0.2f), Track("C", 0.2f)};
  Launch();
  TraceLog trace(engine);
  std::set<std::string> picked;
  // With even picks, the chance that 60 draws miss one of three tracks is below one in a billion.
  for (int i = 0; i < 60; ++i) music->PlayBackground();
  for (auto& line : trace.Lines("music")) picked.insert(line["track"].get<std::string>());
  EXPECT_EQ(picked, (std::set<std::string>{"A", "B", "C"}));
}

// The first fade is stopped partway, short of 0.5. If it went on beside the new one, its remaining
// levels would be added to the six expected.
TEST_F(SoundScene, RestartedFadeDoesNotInterleaveWithTheOldOne) {
  Launch();
  music->PlayBackground();
  engine.Frame(0.1);
  engine.Frame(0.1);
  TraceLog trace(engine);
  music->PlayBackground();
  for (int i = 0; i < 20; ++i) engine.Frame(0.1);
  EXPECT_EQ(trace.Volumes("music").size(), 6u);  // 0 .. 0.5 once
}

TEST_F(SoundScene, StoredSoundOffSilencesEverythingUntilUnmute) {
  engine.prefs().SetInt("sound_on", 0);
  // Opened before Launch, because the stored setting is applied during start-up.
  TraceLog trace(engine);
  Launch();
  fx->PlaySoundByName("Error");
  // Without this, the loop below would pass on an empty list. Calls still reach the device while
  // the sound is off; the pause is what silences them.
  ASSERT_FALSE(audio->calls.empty());
  for (auto& call : audio->calls) EXPECT_TRUE(call.paused) << call.what << " " << call.clip;
  ASSERT_EQ(trace.Lines("audiopause").size(), 1u);
  EXPECT_EQ(trace.Lines("audiopause")[0]["value"], true);

  music->Unmute();
  EXPECT_FALSE(audio->paused);
  // The fallback of -1 tells a stored 1 from a value that was never written.
  EXPECT_EQ(engine.prefs().GetInt("sound_on", -1), 1);
  EXPECT_EQ(trace.Lines("audiopause").back()["value"], false);
}

// Just a stored 0 means off, so an odd value such as 7 leaves the sound on.
TEST_F(SoundScene, AnyStoredValueButZeroIsOn) {
  engine.prefs().SetInt("sound_on", 7);
  Launch();
  EXPECT_FALSE(engine.audioPaused());
  // The first call is the intro's; at(0) throws if nothing was played.
  EXPECT_FALSE(audio->calls.at(0).paused);
}

// Mute must both pause the sound now and store 0, because the reloaded scene reads the stored
// value again. Were it not stored, the reload could bring the sound back.
TEST_F(SoundScene, SoundSwitchHoldsAcrossASceneReload) {
  Launch();
  music->Mute();
  EXPECT_EQ(engine.prefs().GetInt("sound_on", -1), 0);
  TraceLog trace(engine);
  engine.LoadScene("Main");
  engine.Frame(kFrame);  // the reload happens as this frame ends
  engine.Frame(kFrame);  // the new scene's first frame
  EXPECT_EQ(engine.activeSceneName(), "Main");
  EXPECT_EQ(trace.Lines("scene").size(), 1u);
  EXPECT_TRUE(engine.audioPaused());
  // The engine's flag and the device's are checked separately, since the device is what a player
  // hears.
  EXPECT_TRUE(audio->paused);
  EXPECT_EQ(engine.prefs().GetInt("sound_on", -1), 0);
  for (auto& line : trace.Lines("audiopause")) EXPECT_EQ(line["value"], true);  // re-applied, never lifted
  EXPECT_TRUE(audio->calls.back().paused);                                      // the reloaded intro is silent too
}

}  // namespace
