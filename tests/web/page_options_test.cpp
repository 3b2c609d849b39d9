// What the page's address asks for, as the shell page hands it over.
#include "web/page_options.h"

#include <gtest/gtest.h>

namespace qf {
namespace {

TEST(PageOptions, TakesTheSeedTheScriptTheTraceAndTheServers) {
  PageOptionsParse p = ParsePageOptions({"--seed", "42", "--trace", "-", "--realtime", "--script", "/page/script.txt",
                                         "--server", "ws://a:1,b.example:2,wss://c:3"});
  ASSERT_TRUE(p.options) << p.error;
  EXPECT_EQ(p.options->seed, 42u);
  EXPECT_TRUE(p.options->trace);
  EXPECT_TRUE(p.options->realtime);
  EXPECT_EQ(p.options->script, "/page/script.txt");
  EXPECT_EQ(p.options->servers, (std::vector<std::string>{"ws://a:1", "ws://b.example:2", "wss://c:3"}));

  // An empty argument list is a success with nothing set, not an error; the seed stays empty
  // rather than taking a default number.
  PageOptionsParse none = ParsePageOptions({});
  ASSERT_TRUE(none.options);
  EXPECT_FALSE(none.options->seed);
  EXPECT_FALSE(none.options->trace);
  EXPECT_FALSE(none.options->realtime);
  EXPECT_TRUE(none.options->servers.empty());
}

TEST(PageOptions, RefusesWhatIsNotASeedOrAServer) {
  // Each list breaks one rule: a seed that is negative, has trailing text, is empty or is absent;
  // a server without a port, with a path, with an empty entry after the comma, with another scheme
  // or with a port above 65535; a trace target other than "-"; an option the page does not take.
  const std::vector<std::vector<std::string>> bad = {
      {"--seed", "-1"},
      {"--seed", "12x"},
      {"--seed", ""},
      {"--seed"},
      {"--server", "ws://a"},
      {"--server", "ws://a:1/path"},
      {"--server", "ws://a:1,"},
      {"--server", "http://a:1"},
      {"--server", "a:99999"},
      {"--trace", "file"},
      {"--headless"},
  };
  for (const auto& arguments : bad) {
    PageOptionsParse p = ParsePageOptions(arguments);
    EXPECT_FALSE(p.options) << arguments.front() << " " << (arguments.size() > 1 ? arguments[1] : "");
    EXPECT_FALSE(p.error.empty());
  }
}

TEST(PageOptions, ThePagesServersReplaceTheShippedOnesWhichAreReachedOverWebSocket) {
  const RoomSettings shipped{
      .server = "127.0.0.1:7777", .appId = "quickfive", .appVersion = "2", .fallbackServers = {"[::1]:7778"}};
  const RoomSettings own = PageRoomSettings(shipped, {});
  EXPECT_EQ(own.server, "ws://127.0.0.1:7777");
  EXPECT_EQ(own.fallbackServers, std::vector<std::string>{"ws://[::1]:7778"});
  EXPECT_EQ(own.appId, "quickfive");
  // The page's first server becomes the main one and the rest become the fallbacks, so the shipped
  // [::1]:7778 is dropped, while the app's version still comes from the shipped settings.
  const RoomSettings page = PageRoomSettings(shipped, {"ws://h:1", "wss://k:2"});
  EXPECT_EQ(page.server, "ws://h:1");
  EXPECT_EQ(page.fallbackServers, std::vector<std::string>{"wss://k:2"});
  EXPECT_EQ(page.appVersion, "2");
}

}  // namespace
}  // namespace qf
