// Clips made in the background and kept on disk by what they are made from.
#include "content/clip_bank.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/clip_cache/clip_cache.h"
#include "support/program_folder.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

// Checks that clips are made from catalogue entries, kept on disk under a key taken from their
// recipe, and handed out by name through ClipBank. Short and Catalogue build small tunes,
// sounds::Recipe gives the key, and sounds::Make gives the samples that the bank's and the cache's
// results are compared with. A bank with a cache reads it and makes again what is damaged; one
// with Maker::Owner advances when its caller runs MakeNext, MakeFor or Get. The Clips fixture
// gives each test a cache in a folder of its own.
sounds::Entry Short(const std::string& name, const std::string& notes) {
  sounds::Entry e{name, true, {}};
  e.tune.bpm = 240;
  e.tune.parts.push_back({.wave = synth::Wave::Square, .volume = 0.3f, .notes = notes});
  return e;
}

// The order matters: tests pick entries by index, and a bank made by its owner works through them
// in this order.
std::vector<sounds::Entry> Catalogue() {
  return {Short("Intro", "C4 E4 G4"), Short("Loop", "A3:0.5 C4 E4 A4"), Short("Jingle", "G4:0.25 C5")};
}

TEST(ClipRecipe, ChangesWithAnythingTheClipIsMadeFrom) {
  const sounds::Entry base = Short("Intro", "C4 E4 G4");
  const std::string key = sounds::Recipe(base);
  // Renaming a clip must keep its key, so that the clip already on disk is still found.
  EXPECT_EQ(sounds::Recipe(Short("Renamed", "C4 E4 G4")), key) << "the name is not what it is made from";
  const std::pair<const char*, std::function<void(sounds::Entry&)>> changes[] = {
      {"a note", [](sounds::Entry& e) { e.tune.parts[0].notes = "C4 E4 A4"; }},
      {"a length", [](sounds::Entry& e) { e.tune.parts[0].notes = "C4 E4 G4:2"; }},
      {"the tempo", [](sounds::Entry& e) { e.tune.bpm = 241; }},
      {"a volume, slightly", [](sounds::Entry& e) { e.tune.parts[0].volume = 0.3001f; }},
      {"the wave", [](sounds::Entry& e) { e.tune.parts[0].wave = synth::Wave::Saw; }},
      {"the envelope", [](sounds::Entry& e) { e.tune.parts[0].envelope.release = 0.06f; }},
      {"the level (an effect, not music)", [](sounds::Entry& e) { e.music = false; }},
      {"a part more", [](sounds::Entry& e) { e.tune.parts.push_back(e.tune.parts[0]); }},
      // Text that runs from one part's notes into the next must not read the same.
      {"notes moved between parts",
       [](sounds::Entry& e) {
         // The copy gives both parts the same wave, volume and envelope, so only the way the notes
         // are split sets them apart from the base's single part.
         e.tune.parts.push_back(e.tune.parts[0]);
         e.tune.parts[0].notes = "C4 E4";
         e.tune.parts[1].notes = "G4";
       }},
  };
  for (const auto& [what, change] : changes) {
    // Each change is made to a fresh copy of the base, so a difference in the key comes from that
    // change alone.
    sounds::Entry changed = base;
    change(changed);
    EXPECT_NE(sounds::Recipe(changed), key) << what;
  }
  // The rate is not part of the entry but an argument of its own; without it in the key, a clip
  // made at one rate could be loaded for another.
  EXPECT_NE(sounds::Recipe(base, 22050), key) << "the rate";
}

class Clips : public test::ProgramFolder {
 protected:
  void SetUp() override {
    ProgramFolder::SetUp();
    cache.emplace(Path("clips"));  // the folder is known once the test's own is made
  }
  std::optional<ClipCache> cache;
};

TEST_F(Clips, TheCacheGivesBackWhatWasStoredAndNothingDamaged) {
  const sounds::Entry intro = Short("Intro", "C4 E4 G4");
  const std::string key = sounds::Recipe(intro);
  const std::shared_ptr<const PcmData> made = sounds::Make(intro);
  ASSERT_TRUE(made && !made->samples.empty());
  EXPECT_FALSE(cache->Load(key)) << "nothing stored yet";
  ASSERT_TRUE(cache->Store(key, *made));
  const std::shared_ptr<const PcmData> read = cache->Load(key);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->sampleRate, made->sampleRate);
  // The samples are compared exactly, so a cache that rounded them on the way to disk would fail.
  EXPECT_EQ(read->samples, made->samples);

  const fs::path file = cache->EntryPath(key);
  const std::string good = test::ReadFile(file);
  // Where a byte is flipped, the comma expression changes it in place and then gives back the
  // string. The length stays right in those cases, so checking the size alone would not catch
  // them.
  const std::pair<const char*, std::function<std::string(std::string)>> damage[] = {
      {"cut short", [](std::string b) { return b.substr(0, b.size() - 3); }},
      {"cut in its header", [](std::string b) { return b.substr(0, 20); }},
      {"empty", [](std::string) { return std::string(); }},
      {"a sample changed", [](std::string b) { return (b[b.size() / 2] ^= 0x10, b); }},
      {"longer than it says", [](std::string b) { return b + "x"; }},
      {"another key's entry under this name", [](std::string b) { return (b[8] ^= 1, b); }},
  };
  for (const auto& [what, harm] : damage) {
    // Every case damages the same good bytes and replaces the whole file, so damage does not add
    // up. The stream closes at the end of the statement, before Load reads the file.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << harm(good);
    EXPECT_FALSE(cache->Load(key)) << what;
  }
}

TEST_F(Clips, TheBankMakesEveryClipKeepsItAndReadsItBackNextTime) {
  {
    // The bank owns a copy of the cache object that works on the same folder, so the fixture's own
    // can look at what the bank stored.
    ClipBank bank(Catalogue(), std::make_unique<ClipCache>(*cache));
    for (const sounds::Entry& e : Catalogue()) {
      // Get has to return the finished clip however far the background work has come, not null for
      // one still to be made.
      const std::shared_ptr<const PcmData> got = bank.Get(e.name);
      ASSERT_TRUE(got) << e.name;
      EXPECT_EQ(got->samples, sounds::Make(e)->samples) << e.name;
    }
    EXPECT_FALSE(bank.Get("No Such Clip"));
  }
  // The bank was destroyed at the end of the block above, so its clips have to be on disk once it
  // is gone.
  for (const sounds::Entry& e : Catalogue()) EXPECT_TRUE(cache->Load(sounds::Recipe(e))) << e.name << " was not kept";

  // The next bank reads the cache: a stand-in stored under the key is what it gives.
  const sounds::Entry loop = Catalogue()[1];
  // A hundred equal samples are not what this tune would give, so getting them back shows that the
  // clip was read and not made.
  PcmData standIn;
  standIn.samples.assign(100, 0.25f);
  ASSERT_TRUE(cache->Store(sounds::Recipe(loop), standIn));
  // A damaged entry is made again, and stored over.
  const sounds::Entry intro = Catalogue()[0];
  std::ofstream(cache->EntryPath(sounds::Recipe(intro)), std::ios::binary | std::ios::trunc) << "not a clip";
  // Both entries are put in place before this bank is built, since its background work may read
  // them at any time from then on.
  ClipBank again(Catalogue(), std::make_unique<ClipCache>(*cache));
  EXPECT_EQ(again.Get(loop.name)->samples, standIn.samples);
  EXPECT_EQ(again.Get(intro.name)->samples, sounds::Make(intro)->samples);
  // The bank is still alive here, so the remade clip has to be stored by the time Get returns it.
  const std::shared_ptr<const PcmData> remade = cache->Load(sounds::Recipe(intro));
  ASSERT_TRUE(remade);
  EXPECT_EQ(remade->samples, sounds::Make(intro)->samples);
}

TEST_F(Clips, ABankWithoutACacheStillMakesEveryClip) {
  ClipBank bank(Catalogue(), nullptr);
  for (const sounds::Entry& e : Catalogue()) EXPECT_TRUE(bank.Get(e.name)) << e.name;
  // SetUp has already built a ClipCache on this path, so this also requires that building one does
  // not create the folder.
  EXPECT_FALSE(fs::exists(Path("clips")));
}

// Where there are no threads the owner makes the clips in turn; one asked for out of turn is made at once.
TEST_F(Clips, ABankMadeByItsOwnerMakesTheClipsInTurnAndOneAskedForAtOnce) {
  ClipBank bank(Catalogue(), nullptr, sounds::kSampleRate, ClipBank::Maker::Owner);
  const std::shared_ptr<const PcmData> jingle = bank.Get("Jingle");
  ASSERT_TRUE(jingle);
  EXPECT_EQ(jingle->samples, sounds::Make(Catalogue()[2])->samples);
  EXPECT_TRUE(bank.MakeNext());  // the intro
  EXPECT_TRUE(bank.MakeNext());  // the loop; the jingle is made already
  EXPECT_FALSE(bank.MakeNext());
  for (const sounds::Entry& e : Catalogue()) EXPECT_TRUE(bank.Get(e.name)) << e.name;
  // This compares pointers, not samples: later calls have to share the clip first given out, not
  // make an equal one.
  EXPECT_EQ(bank.Get("Jingle"), jingle) << "made once, kept";
}

// Between frames the owner makes the clips a slice at a time: the same samples as made whole (the drums'
// noise included, part after part), and one asked for mid-way is finished at once.
TEST_F(Clips, ABankMadeInSlicesGivesTheClipsMadeWhole) {
  sounds::Entry band = Short("Band", "C4 E4 G4 C5 . G4:0.5 E4 C4:2");
  band.tune.parts.push_back({.wave = synth::Wave::Snare, .volume = 0.2f, .notes = "C4 . C4 . C4:0.5 C4 C4"});
  band.tune.parts.push_back({.wave = synth::Wave::Hat, .volume = 0.1f, .notes = "C4:0.25 C4 C4 C4 C4 C4 C4 C4"});
  std::vector<sounds::Entry> entries = Catalogue();
  // The band goes first so that the very first slice of a new bank starts on it, which the midway
  // check below relies on.
  entries.insert(entries.begin(), band);
  ClipBank bank(entries, nullptr, sounds::kSampleRate, ClipBank::Maker::Owner);
  // Even a budget of one microsecond has to move the work on, or the loop would never end. With
  // four entries, more than four calls must report work left, which making a whole clip per call
  // would not reach.
  int slices = 0;
  while (bank.MakeFor(std::chrono::microseconds(1))) ++slices;
  EXPECT_GT(slices, static_cast<int>(entries.size())) << "each clip in more than one slice";
  for (const sounds::Entry& e : entries) EXPECT_EQ(bank.Get(e.name)->samples, sounds::Make(e)->samples) << e.name;

  ClipBank midway(entries, nullptr, sounds::kSampleRate, ClipBank::Maker::Owner);
  ASSERT_TRUE(midway.MakeFor(std::chrono::microseconds(1)));
  // The clip is partly made by now, so Get has to carry on without losing or repeating samples.
  EXPECT_EQ(midway.Get("Band")->samples, sounds::Make(band)->samples);
  // False means that nothing is left after the call, even when the call itself made the last
  // clips.
  EXPECT_FALSE(midway.MakeFor(std::chrono::seconds(10))) << "the rest made, in one generous slice";
}

TEST(ClipCacheFolder, FollowsTheXdgCacheHomeAndIgnoresARelativeOne) {
  const char* savedXdg = std::getenv("XDG_CACHE_HOME");
  // The values are copied because setenv may invalidate the pointers getenv returned; savedXdg is
  // only tested for null afterwards.
  const std::string xdg = savedXdg ? savedXdg : "", home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("XDG_CACHE_HOME", "/somewhere/cache", 1);
  EXPECT_EQ(ClipCache::DefaultFolder(), fs::path("/somewhere/cache/quickfive/clips"));
  setenv("XDG_CACHE_HOME", "relative/cache", 1);
  setenv("HOME", "/home/player", 1);
  EXPECT_EQ(ClipCache::DefaultFolder(), fs::path("/home/player/.cache/quickfive/clips"));
  setenv("HOME", home.c_str(), 1);
  // Unset and empty are different states, so a variable that was not set is removed again, leaving
  // the environment as it was for later tests.
  if (savedXdg)
    setenv("XDG_CACHE_HOME", xdg.c_str(), 1);
  else
    unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace qf
