// What both programs say of themselves: their version, one for the whole build, and the manual
// pages, which list every option their --help does.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/program_folder.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

// Checks that the built programs, the package configuration and the manual pages agree with one
// another. Both tests walk one table that pairs a program with its page, run the program from the
// build folder, and look in the page's roff source for the package version or for the options the
// program printed. The programs, their pages and the package configuration must therefore be built
// before the tests run.
class ProgramPages : public test::ProgramFolder {};

const std::pair<std::string, std::string> kPrograms[] = {{"quickfive", "quickfive.6"},
                                                         {"quickfive-server", "quickfive-server.8"}};

TEST_F(ProgramPages, BothProgramsThePackagesAndThePagesSayTheBuildsOneVersion) {
  const std::string cpack = test::ReadFile(fs::path(QF_BINARY_DIR) / "CPackConfig.cmake");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(cpack, m, std::regex("set\\(CPACK_PACKAGE_VERSION \"([^\"]+)\"\\)"))) << cpack;
  const std::string version = m[1];
  for (const auto& [program, page] : kPrograms) {
    SCOPED_TRACE(program);
    const test::Outcome r = RunQuickFive({"--version"}, "", fs::path(QF_BINARY_DIR) / program);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, program + " " + version + "\n");
    const std::string text = test::ReadFile(fs::path(QF_BINARY_DIR) / "man" / page);
    EXPECT_NE(text.find("\"Quick Five " + version + "\""), std::string::npos) << text.substr(0, 200);
  }
}

TEST_F(ProgramPages, EachManualPageNamesEveryOptionOfItsProgramsHelp) {
  for (const auto& [program, page] : kPrograms) {
    SCOPED_TRACE(program);
    const test::Outcome help = RunQuickFive({"--help"}, "", fs::path(QF_BINARY_DIR) / program);
    ASSERT_EQ(help.status, 0) << help.err;
    std::set<std::string> options;
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);)
      if (std::smatch m; std::regex_search(line, m, std::regex("^  (-h,)?(--[a-z][a-z0-9-]*)"))) options.insert(m[2]);
    // Were the help laid out so that the pattern matched nothing, the loop below would pass
    // without checking anything; this floor prevents that.
    ASSERT_GT(options.size(), 10u) << help.out;
    const std::string text = test::ReadFile(fs::path(QF_BINARY_DIR) / "man" / page);
    // Options are looked for from this heading on, so a mention earlier on the page does not
    // count.
    const auto section = text.find(".SH OPTIONS\n");
    ASSERT_NE(section, std::string::npos) << text;
    for (std::string option : options) {
      std::string roff;
      // Roff writes the hyphen as \-, so --seed is looked for as \-\-seed. The \fR that must
      // follow ends the name, so a longer option that begins the same way cannot stand in for it.
      for (char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
      EXPECT_NE(text.find(roff + "\\fR", section), std::string::npos) << option << " is not on the page";
    }
  }
}

}  // namespace
}  // namespace qf
