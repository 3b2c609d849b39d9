// The program's pictures: headless screenshots, and the real window under Xvfb.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "support/program_folder.h"
#include "support/x_server_turn.h"

namespace qf {
namespace {

using test::Outcome;

// The menu's name entered, then a 15-round match begun; its first card is dealt at 4.5 s.
constexpr const char* kMatchScript =
    "0.2 type NameField Alex\n"
    "0.3 click NameConfirm\n"
    "0.5 click Play\n";
constexpr const char* kCardOnTable = "5.0";  // before any opponent can answer (1 s after the deal at the soonest)

struct Mean {
  float r = 0, g = 0, b = 0;
  float light() const { return (r + g + b) / 3; }
};

// The mean colour of a canvas rectangle of a 1280x720 PNG.
Mean Region(const std::string& png, int x0, int y0, int x1, int y1) {
  SDL_Surface* loaded = IMG_Load(png.c_str());
  EXPECT_TRUE(loaded) << png << ": " << IMG_GetError();
  if (!loaded) return {};
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  EXPECT_EQ(s->w, 1280);
  EXPECT_EQ(s->h, 720);
  double sum[3] = {0, 0, 0};
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;
      for (int c = 0; c < 3; ++c) sum[c] += p[c];
      ++n;
    }
  SDL_FreeSurface(s);
  return {static_cast<float>(sum[0] / n / 255), static_cast<float>(sum[1] / n / 255),
          static_cast<float>(sum[2] / n / 255)};
}

class Screens : public test::ProgramFolder {
 protected:
  Outcome Shot(const std::string& png, const char* at, const char* until, const std::string& launcher = {},
               bool headless = true, const char* script = kMatchScript) {
    std::vector<std::string> args = {"--seed",       "7",
                                     "--profile",    Path("p.sqlite").string(),
                                     "--script",     Write("run.qfs", script).string(),
                                     "--screenshot", Path(png).string(),
                                     "--at",         at,
                                     "--until",      until};
    if (headless) args.insert(args.begin(), "--headless");
    // In a window SDL loads the X and D-Bus client libraries, which keep a
    // few allocations to the end of the process; the leak check (in sanitizer
    // builds) is for our code, which the headless runs cover.
    return RunQuickFive(args, headless ? "" : "ASAN_OPTIONS=detect_leaks=0",
                        std::filesystem::path(QF_BINARY_DIR) / "quickfive", launcher);
  }
};

TEST_F(Screens, OneSeedAndScriptGiveTheSameImageByteForByte) {
  ASSERT_EQ(Shot("a.png", kCardOnTable, "5.1").status, 0);
  std::filesystem::remove(Path("p.sqlite"));  // the same profile as the first run: a fresh one
  ASSERT_EQ(Shot("b.png", kCardOnTable, "5.1").status, 0);
  const std::string a = test::ReadFile(Path("a.png")), b = test::ReadFile(Path("b.png"));
  ASSERT_GT(a.size(), 10000u);
  EXPECT_TRUE(a == b);
  std::filesystem::remove(Path("p.sqlite"));
  ASSERT_EQ(Shot("c.png", "7.0", "7.1").status, 0);  // once the card has gone, another picture
  EXPECT_FALSE(a == test::ReadFile(Path("c.png")));
}

// A screenshot asked for and not written is a failed output, as a short trace is.
TEST_F(Screens, AScreenshotNotWrittenIsSaidAndEndsWithStatus5) {
  struct Case {
    std::string png;
    const char* at;
    std::string cause;
  };
  const Case cases[] = {
      {"no/such/folder/x.png", "0.5", "cannot write \"" + Path("no/such/folder/x.png").string() + "\""},
      {"/dev/full", "0.5", "cannot write \"/dev/full\""},
      {"late.png", "5", "the run ended before 5 s, so \"" + Path("late.png").string() + "\" was not made"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.png);
    const Outcome r = Shot(c.png, c.at, "1");
    EXPECT_EQ(r.status, 5);
    EXPECT_NE(r.err.find("screenshot not written: " + c.cause), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

// Where no card answers, the game says so in one line of its own, and the
// sound library's lines stay off the player's terminal.
TEST_F(Screens, WithoutASoundCardOneLineSaysTheGameRunsSilent) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  const test::XServerTurn turn;
  // A card that does not exist stands in for a machine without one.
  const Outcome r =
      RunQuickFive({"--profile", Path("p.sqlite").string(), "--until", "0.5"},
                   "SDL_AUDIODRIVER=alsa AUDIODEV=hw:42 ASAN_OPTIONS=detect_leaks=0",
                   std::filesystem::path(QF_BINARY_DIR) / "quickfive", "xvfb-run -a -s '-screen 0 1280x720x24'");
  EXPECT_EQ(r.status, 0);
  // The window names the renderer it chose on a line of its own; every other line is about the sound.
  std::string sound;
  std::istringstream lines(r.err);
  for (std::string line; std::getline(lines, line);)
    if (!line.starts_with("quickfive: renderer ")) sound += line + "\n";
  EXPECT_EQ(sound, "quickfive: no sound device; running silent\n") << r.err;
}

TEST_F(Screens, InARealWindowAScriptedMatchShowsTheTableWithACard) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  const test::XServerTurn turn;
  const std::string xvfb = "xvfb-run -a -s '-screen 0 1280x720x24'";
  // The logo has gone and the name is given: the menu itself.
  const Outcome menu = Shot("menu.png", "3.5", "3.6", xvfb, false, "0.2 type NameField Alex\n0.3 click NameConfirm\n");
  ASSERT_EQ(menu.status, 0) << menu.err;
  std::filesystem::remove(Path("p.sqlite"));
  const Outcome match = Shot("match.png", kCardOnTable, "5.2", xvfb, false);
  ASSERT_EQ(match.status, 0) << match.err;

  // The card lies in the middle of the table, in front of the figures.
  const Mean card = Region(Path("match.png").string(), 590, 420, 690, 480);
  const Mean menuThere = Region(Path("menu.png").string(), 590, 420, 690, 480);
  EXPECT_GT(card.light(), 0.75f) << "no light card face";
  EXPECT_GT(std::fabs(card.light() - menuThere.light()), 0.2f) << "the same as the menu";
  // Felt beside it: green.
  const Mean felt = Region(Path("match.png").string(), 820, 420, 900, 480);
  EXPECT_GT(felt.g, felt.r + 0.1f);
  EXPECT_GT(felt.g, felt.b + 0.05f);
  // The menu shows its play button where the table is not.
  const Mean play = Region(Path("menu.png").string(), 560, 580, 720, 610);
  EXPECT_GT(play.r, play.b + 0.3f) << "the menu's orange play button";
}

}  // namespace
}  // namespace qf
