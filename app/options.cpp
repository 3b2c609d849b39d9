/*
 * Turns the command line into an Options value, or into a text and an exit status when the program
 * should end at once. CLI11 does the tokenising; the options with numeric or otherwise restricted
 * values arrive as plain strings and are converted afterwards by two strict helpers, so that an
 * error can quote exactly what was typed. Rules that span several options come last, once each one
 * has been read. No file is opened here, so checks that need a file's content, such as whether a
 * script has a quit, are left to the caller.
 */
#include "app/options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>

#include "assembly/room_settings.h"

namespace qf {

namespace {

constexpr const char* kDescription =
    "Quick Five, a quick-reaction card game.\n"
    "Opens a window and plays (mouse, touch, keys 1 to 5 and Escape; F11 toggles fullscreen).\n"
    "With --headless it runs with no window and no sound on a virtual clock.";

// Adjacent literals join into one string, so each line needs its own \n. The text is kept by hand:
// the status list has to follow exit_status.h, including the order ExitStatus applies. For
// example, a run stopped by SIGTERM that also has unsaved profile changes ends with 4, not 143.
constexpr const char* kFooter =
    "Script (--script FILE), one command a line; '#' at the start of a line or after white space, outside\n"
    "double quotes, begins a comment:\n"
    "  T COMMAND              at T seconds of real time since launch (not before the first frame is drawn)\n"
    "  on EVENT +D COMMAND    D seconds after every raising of the controller event EVENT\n"
    "  on EVENT*N +D COMMAND  the same, for the first N raisings only\n"
    "  on scene:NAME +D COMMAND  D seconds after every load of the scene NAME\n"
    "An EVENT or scene NAME the game does not have is refused when the script is read.\n"
    "Commands: click NAME (presses the button), tap NAME (a pointer press where NAME is drawn,\n"
    "through the UI and then the table), tap-answer (taps the figure that is the current answer),\n"
    "tap-wrong (taps the first figure in board order that is not), type NAME TEXT,\n"
    "key NAME (1 to 5: the figure at that table place from the left; Escape: pause and resume;\n"
    "other keys by their usual names: Return, A, ...), quit.\n"
    "quickfive --list-objects [--scene NAME] prints the object names a script can use.\n"
    "Names with spaces may be quoted: type \"Name Field\" Alice.\n"
    "A command that cannot be carried out is traced with \"ok\":false and the run goes on.\n"
    "\n"
    "Room service address: the settings file room_settings.json shipped with the game,\n"
    "overridden by the environment variable QUICKFIVE_SERVER, overridden by --server. A bad settings file\n"
    "or QUICKFIVE_SERVER is reported once and only makes the online duel unavailable.\n"
    "\n"
    "Exit status:\n"
    "  0  the run ended normally (quit, --until, or the game ended it)\n"
    "  1  an unexpected fault, or the game's art or window could not be set up\n"
    "  2  a bad command line, script or trace file, an unknown scene, an output that is an input or another\n"
    "     output (--trace or --screenshot naming the profile or its -journal, -wal or -shm file, the script,\n"
    "     or each other), --headless with nothing that ends the run (a script without quit counts as nothing),\n"
    "     or no display for a window (and no --headless); nothing is opened or made\n"
    "  3  the profile database cannot be used (damaged, not a Quick Five profile, a value that cannot be\n"
    "     what it claims, unreadable, its folder not writable, a link to nothing), found before anything is\n"
    "     played; it is left untouched\n"
    "  4  the run ended with profile changes that could not be saved, after one last try as the game closes\n"
    "     (the keys and the file are named)\n"
    "  5  an output failed: a write to the trace (a full disk, a closed pipe), or the screenshot asked for\n"
    "     was not written (the file cannot be written, or the run ended before --at); the game went on\n"
    "  130, 143, 129  stopped by SIGINT, SIGTERM or SIGHUP (128 + the signal) after ending the frame,\n"
    "     flushing the trace and closing the profile, also when it comes while the game closes\n"
    "  When several apply: 4 first, then the signal's, then 5.";

// Reads the whole string as an unsigned decimal number, or gives nothing. from_chars takes no
// leading space, plus or minus sign, so " 5", "+5" and "-5" all fail.
std::optional<std::uint64_t> WholeNumber(const std::string& s) {
  std::uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops quietly at the first character it cannot use, so the end pointer has to be
  // compared: "12x" parses as 12 with ptr at the x and is refused here. 18446744073709551616, one
  // above the largest value, sets ec instead.
  if (s.empty() || ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// The same whole-string rule for decimals, independent of the locale. Fractions and exponents are
// accepted, so "1e3" gives 1000.
std::optional<double> NonNegativeNumber(const std::string& s) {
  double v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars also accepts "inf" and "nan". The isfinite test is needed for both, since NaN would
  // slip past v < 0 as that comparison is false for it.
  if (s.empty() || ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v) || v < 0) return std::nullopt;
  return v;
}

// Far more than a duel is ever played with; it keeps the count a 32-bit number.
constexpr std::uint64_t kMaxDuelRounds = 1000;

}  // namespace

// Works in three stages: declare the options, parse, then convert and cross-check. The first
// problem found ends the call, so only one error is reported at a time. The caller goes by whether
// options is set, and uses exitCode and output only when it is not.
OptionsParse ParseOptions(int argc, const char* const* argv) {
  CLI::App app(kDescription, "quickfive");
  app.footer(kFooter);
  app.get_formatter()->column_width(28);

  // CLI11 keeps references to these variables and fills them during parse, so they must be
  // declared before the options and outlive that call. Flags, --scene and --ads write straight
  // into o; the rest land in the strings first.
  Options o;
  std::string seed, profile, script, trace, until, server, screenshot, at, duelRounds, duelWaitScale;

  app.add_flag("--headless", o.headless,
               "No window and no audio device; a virtual clock: every frame advances 1/60 s at once");
  auto* seedOpt =
      app.add_option("--seed", seed,
                     "Seed of the shared random source (default: a new one each launch, written to the trace)")
          ->type_name("N");
  auto* profileOpt = app.add_option("--profile", profile,
                                    "The profile database (default: $XDG_DATA_HOME/quickfive/profile.sqlite,\n"
                                    "else ~/.local/share/quickfive/profile.sqlite)")
                         ->type_name("PATH");
  auto* scriptOpt = app.add_option("--script", script, "Scripted input (see below)")->type_name("FILE");
  auto* traceOpt =
      app.add_option("--trace", trace, "Write the trace, one JSON line per observable effect; '-' for standard output")
          ->type_name("FILE");
  // capture_default_str reads o.scene at this moment, so the default shown in the help comes from
  // the Options initialiser and needs no second copy here.
  app.add_option("--scene", o.scene, "The first scene to load")->type_name("NAME")->capture_default_str();
  auto* untilOpt = app.add_option("--until", until,
                                  "Stop after that much real time since launch (virtual time when headless);\n"
                                  "without it the run goes on until the game or the script quits\n"
                                  "(--headless needs it, a --script, or --realtime)")
                       ->type_name("SECONDS");
  app.add_flag("--realtime", o.realtime,
               "Headless, but frames paced to the wall clock (for play over the network); implies --headless");
  auto* serverOpt =
      app.add_option("--server", server, "The room service address, overriding the settings file and QUICKFIVE_SERVER")
          ->type_name("HOST:PORT");

  auto* screenshotOpt =
      app.add_option("--screenshot", screenshot,
                     "Write a PNG of the frame at --at T and go on; with --headless it is drawn by\n"
                     "the software renderer with no display, and the same seed and script give the same image;\n"
                     "one not written (FILE cannot be written, or the run ends before T) ends the run with status 5")
          ->type_name("FILE");
  auto* atOpt = app.add_option("--at", at,
                               "When --screenshot is taken: seconds of real time since launch (virtual\n"
                               "time when headless); the first frame drawn at or after it")
                    ->type_name("T");
  app.add_flag("--fullscreen", o.fullscreen, "Start in fullscreen (F11 toggles)");
  app.add_flag("--list-objects", o.listObjects,
               "Print the object names of the --scene (default Main) that scripts and the trace use, then\n"
               "those made later (the advert's panel), and end; no profile is opened");

  // IsMember makes any other word a parse error. The caller dereferences the result of
  // AdFillFromName without testing it, so a name added to this list must be known there too.
  app.add_option("--ads", o.ads,
                 "How the game's own advert behaves: fill (loads 1 s after it is asked for, then shows\n"
                 "and pays), no-fill (never loads) or fail-show (loads, but cannot be shown)")
      ->type_name("fill|no-fill|fail-show")
      ->check(CLI::IsMember({"fill", "no-fill", "fail-show"}))
      ->capture_default_str();

  // The default in the help is taken from a fresh DuelLengths, so it follows a change made to that
  // struct.
  auto* duelRoundsOpt = app.add_option("--duel-rounds", duelRounds,
                                       "Rounds of each online duel (default " + std::to_string(DuelLengths{}.rounds) +
                                           "); both games of a duel need the same. For tests")
                            ->type_name("N");
  auto* duelWaitScaleOpt =
      app.add_option("--duel-wait-scale", duelWaitScale,
                     "The online duel's waits (\"Ready?\", \"Go!\", \"Draw Phase\", a round's result, the winner)\n"
                     "times F, from above 0 to 1 (default 1, the game's own pace); the rules stay the same. For tests")
          ->type_name("F");

  app.set_version_flag("--version", std::string("quickfive ") + QF_VERSION, "Print the version and end");

  try {
    // Help and version requests also leave parse as exceptions. Their types derive from
    // ParseError, so their handlers must stand before the general one, or --help would end with
    // the bad usage status.
    app.parse(argc, argv);
  } catch (const CLI::CallForVersion& e) {
    return {std::nullopt, kExitOk, e.what()};
  } catch (const CLI::CallForHelp&) {
    return {std::nullopt, kExitOk, app.help()};
  } catch (const CLI::CallForAllHelp&) {
    return {std::nullopt, kExitOk, app.help("", CLI::AppFormatMode::All)};
  } catch (const CLI::ParseError& e) {
    // CLI11 has exit codes of its own; they are dropped in favour of the one status this program
    // documents for a bad command line.
    return {std::nullopt, kExitBadUsage,
            std::string("quickfive: ") + e.what() + "\nRun quickfive --help for the options."};
  }

  auto bad = [](const std::string& what) {
    return OptionsParse{std::nullopt, kExitBadUsage, "quickfive: " + what + "\nRun quickfive --help for the options."};
  };
  // count() tells an option that was given from one left out, which the string alone cannot: an
  // empty value that was typed reaches WholeNumber and is refused rather than taken as no seed.
  if (seedOpt->count()) {
    o.seed = WholeNumber(seed);
    if (!o.seed) return bad("--seed \"" + seed + "\" is not a whole number from 0 to 18446744073709551615");
  }
  if (profileOpt->count()) {
    if (profile.empty()) return bad("--profile needs a file path");
    o.profile = profile;
  }
  if (scriptOpt->count()) o.script = script;
  if (traceOpt->count()) o.trace = trace;
  if (untilOpt->count()) {
    o.until = NonNegativeNumber(until);
    if (!o.until) return bad("--until \"" + until + "\" is not a number of seconds of at least 0");
  }
  // A malformed address here ends the program with status 2, unlike a bad QUICKFIVE_SERVER, which
  // only makes the online duel unavailable.
  if (serverOpt->count()) {
    if (!IsServerAddress(server)) return bad("--server \"" + server + "\" is not HOST:PORT");
    o.server = server;
  }
  // Equal counts mean both were given or neither was, so the block below can read `at` without
  // checking atOpt again.
  if (screenshotOpt->count() != atOpt->count()) return bad("--screenshot FILE and --at T go together");
  if (screenshotOpt->count()) {
    if (screenshot.empty()) return bad("--screenshot needs a file name");
    const std::optional<double> when = NonNegativeNumber(at);
    if (!when) return bad("--at \"" + at + "\" is not a number of seconds of at least 0");
    o.screenshot = screenshot;
    o.screenshotAt = *when;
  }
  if (duelRoundsOpt->count()) {
    const std::optional<std::uint64_t> rounds = WholeNumber(duelRounds);
    // The upper limit is tested on the 64-bit value, before the cast below narrows it: 4294967297
    // is refused here instead of wrapping to 1.
    if (!rounds || *rounds < 1 || *rounds > kMaxDuelRounds)
      return bad("--duel-rounds \"" + duelRounds + "\" is not a whole number from 1 to " +
                 std::to_string(kMaxDuelRounds));
    o.duel.rounds = static_cast<std::int32_t>(*rounds);
  }
  if (duelWaitScaleOpt->count()) {
    const std::optional<double> scale = NonNegativeNumber(duelWaitScale);
    // NonNegativeNumber lets 0 through, so the open lower end of the range is enforced here: "0"
    // is refused, "0.5" and "1" pass.
    if (!scale || *scale <= 0 || *scale > 1)
      return bad("--duel-wait-scale \"" + duelWaitScale + "\" is not a number above 0 and at most 1");
    o.duel.waitScale = static_cast<float>(*scale);
  }
  // Must come before the check below, which tests headless. Realtime then exempts the run from
  // needing an end, while --headless alone is refused. A script is enough at this point; the
  // caller looks for its quit after loading it. --list-objects is exempt because it prints and
  // ends without running frames.
  if (o.realtime) o.headless = true;
  // On the virtual clock nothing else would ever end the run, and it prints nothing.
  if (o.headless && !o.realtime && !o.until && !o.script && !o.listObjects)
    return bad(
        "--headless runs on a virtual clock and would never end: give --until SECONDS, a --script that quits, "
        "or --realtime");
  return {std::move(o), kExitOk, {}};
}

}  // namespace qf
