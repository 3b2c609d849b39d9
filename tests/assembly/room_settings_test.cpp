// Where the room service is: the shipped settings file, then the environment, then --server.
#include "assembly/room_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace qf {
namespace {

namespace fs = std::filesystem;

// Checks how the address of the room service is settled. ReadRoomSettings turns a JSON file into
// settings or an error text, StartServersAt chooses which listed server comes first, and
// ApplyServerOverrides lays the environment's address and then the command line's over the result.
// The overrides report a problem as text, an empty string meaning that there was none.
// IsServerAddress is then tried on its own with addresses at and just past the limits of what it
// accepts.
TEST(RoomSettings, TheShippedFileNamesTheGameAndAServer) {
  const RoomSettingsRead read = ReadRoomSettings(fs::path(QF_SOURCE_DIR) / "assembly" / kRoomSettingsFileName);
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(read.settings.appId, "quickfive");
  EXPECT_EQ(read.settings.appVersion, "2");
  EXPECT_TRUE(IsServerAddress(read.settings.server)) << read.settings.server;
}

TEST(RoomSettings, ABrokenFileIsReportedWithItsPath) {
  // The process id keeps test programs running at the same time from writing over each other's
  // file.
  const fs::path file = fs::temp_directory_path() / ("qf_room_settings_" + std::to_string(getpid()) + ".json");
  // Each text is paired with a part of the error it must give. An empty text or an empty list
  // counts as missing, a number is not taken for a text, and one bad address in a list spoils the
  // whole file.
  const std::pair<std::string, std::string> cases[] = {
      {"not json", "is not a JSON object"},
      {"[1, 2]", "is not a JSON object"},
      {R"({"appId": "quickfive", "version": "1"})", "needs a text \"server\""},
      {R"({"server": "h:1", "appId": "quickfive", "version": 1})", "needs a text \"version\""},
      {R"({"server": "h:1", "appId": "", "version": "1"})", "needs a text \"appId\""},
      {R"({"server": "nowhere", "appId": "quickfive", "version": "1"})", "\"nowhere\" is not HOST:PORT"},
      {R"({"server": ["h:1", "nowhere"], "appId": "quickfive", "version": "1"})", "\"nowhere\" is not HOST:PORT"},
      {R"({"server": ["h:1", 2], "appId": "quickfive", "version": "1"})", "lists something that is not a text"},
      {R"({"server": [], "appId": "quickfive", "version": "1"})", "needs a text \"server\""},
  };
  for (const auto& [content, message] : cases) {
    SCOPED_TRACE(content);
    // The unnamed stream is closed at the end of this statement, so the content is on file before
    // it is read; opening it again drops the previous case's content.
    std::ofstream(file) << content;
    const RoomSettingsRead read = ReadRoomSettings(file);
    EXPECT_NE(read.error.find("\"" + file.string() + "\""), std::string::npos) << read.error;
    EXPECT_NE(read.error.find(message), std::string::npos) << read.error;
  }
  fs::remove(file);
  // With the file gone, reading has to fail too, not fall back to empty settings.
  EXPECT_FALSE(ReadRoomSettings(file).ok());
}

TEST(RoomSettings, SeveralServersAreTriedRoundFromWhereAGameStarts) {
  const fs::path file = fs::temp_directory_path() / ("qf_room_servers_" + std::to_string(getpid()) + ".json");
  std::ofstream(file) << R"({"server": ["a:1", "b:2", "c:3"], "appId": "quickfive", "version": "1"})";
  const RoomSettingsRead read = ReadRoomSettings(file);
  fs::remove(file);
  ASSERT_TRUE(read.ok()) << read.error;
  // The start may exceed the number of servers and wraps round: 5 with three servers leaves 2, so
  // c:3 comes first, followed by a:1 and b:2.
  const std::pair<std::size_t, std::vector<std::string>> cases[] = {
      {0, {"a:1", "b:2", "c:3"}}, {1, {"b:2", "c:3", "a:1"}}, {5, {"c:3", "a:1", "b:2"}}};
  for (const auto& [start, order] : cases) {
    // StartServersAt changes the settings in place, so each case starts from a fresh copy in the
    // file's order.
    RoomSettings s = read.settings;
    StartServersAt(s, start);
    std::vector<std::string> tried{s.server};
    tried.insert(tried.end(), s.fallbackServers.begin(), s.fallbackServers.end());
    EXPECT_EQ(tried, order) << start;
  }
  // An address given outside the file is the only one.
  RoomSettings s = read.settings;
  EXPECT_EQ(ApplyServerOverrides(s, "env.example:2", std::nullopt), "");
  EXPECT_TRUE(s.fallbackServers.empty());
}

TEST(RoomSettings, TheEnvironmentOverridesTheFileAndTheCommandLineOverridesBoth) {
  RoomSettings s{"file.example:1", "quickfive", "1"};
  EXPECT_EQ(ApplyServerOverrides(s, nullptr, std::nullopt), "");
  EXPECT_EQ(s.server, "file.example:1");
  EXPECT_EQ(ApplyServerOverrides(s, "", std::nullopt), "");  // set but empty: not an override
  EXPECT_EQ(s.server, "file.example:1");
  EXPECT_EQ(ApplyServerOverrides(s, "env.example:2", std::nullopt), "");
  EXPECT_EQ(s.server, "env.example:2");
  // Brackets mark where an IPv6 host ends and the port begins.
  EXPECT_EQ(ApplyServerOverrides(s, "env.example:2", std::string("[::1]:3")), "");
  EXPECT_EQ(s.server, "[::1]:3");

  RoomSettings t{"file.example:1", "quickfive", "1"};
  // A bad address in the environment is an error even when the command line gives a good one, and
  // neither failed call may change the server already set.
  EXPECT_EQ(ApplyServerOverrides(t, "env", std::string("cli.example:4")), "QUICKFIVE_SERVER \"env\" is not HOST:PORT");
  EXPECT_EQ(ApplyServerOverrides(t, nullptr, std::string("cli")), "--server \"cli\" is not HOST:PORT");
  EXPECT_EQ(t.server, "file.example:1");
}

TEST(RoomSettings, AnAddressIsAHostAndAPortFrom1To65535) {
  for (const char* good : {"localhost:7777", "127.0.0.1:1", "rooms.example.org:65535", "[::1]:7777"})
    EXPECT_TRUE(IsServerAddress(good)) << good;
  // Signs and trailing letters are listed because a lenient number parser would let them through;
  // an IPv6 host without brackets is refused as well.
  for (const char* bad : {"", "localhost", ":7777", "localhost:", "localhost:0", "localhost:65536", "host:+1",
                          "host:77x", "::1:7777", "[]:7777", "a host:1", "host:-1"})
    EXPECT_FALSE(IsServerAddress(bad)) << bad;
}

}  // namespace
}  // namespace qf
