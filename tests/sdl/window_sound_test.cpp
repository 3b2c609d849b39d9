// The program in a window on SDL's dummy video driver: music is made only for
// an audio device that is heard, and kept in the player's cache folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/program_folder.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

class WindowSound : public test::ProgramFolder {
 protected:
  int ClipsKept(const std::string& audioDriver) {
    const test::Outcome r = RunQuickFive({"--profile", Path("p.sqlite").string(), "--until", "1.5"},
                                         "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=" + audioDriver +
                                             " SDL_DISKAUDIOFILE=" + test::ShellQuote(Path("mix.raw").string()) +
                                             " ASAN_OPTIONS=detect_leaks=0");
    EXPECT_EQ(r.status, 0) << r.err;
    const fs::path clips = Path("cache") / "quickfive" / "clips";
    if (!fs::exists(clips)) return 0;
    int n = 0;
    for (const auto& entry : fs::directory_iterator(clips)) n += entry.path().extension() == ".pcm";
    return n;
  }
};

TEST_F(WindowSound, ASilentDeviceGetsNoMusicAndOneThatIsHeardGetsItKept) {
  EXPECT_EQ(ClipsKept("dummy"), 0) << "synthesised for a device nobody hears";
  EXPECT_GE(ClipsKept("disk"), 1) << "the intro is made and kept";
}

}  // namespace
}  // namespace qf
