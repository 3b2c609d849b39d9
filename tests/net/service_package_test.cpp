// What the server's package ships: the systemd unit as systemd reads it, and
// the default settings file as the server reads it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "net/server_process.h"

namespace qf::test {
namespace {

namespace fs = std::filesystem;

TEST(ServicePackage, SystemdAcceptsTheUnits) {
  if (std::system("command -v systemd-analyze >/dev/null 2>&1") != 0) GTEST_SKIP() << "no systemd-analyze here";
  struct Unit {
    std::string file;
    std::string checked;  // what systemd-analyze is asked about: a template only as one of its instances
  };
  for (const Unit& u : {Unit{"quickfive-server.service", "quickfive-server.service"},
                        Unit{"quickfive-server@.service", "quickfive-server@7777.service"}}) {
    SCOPED_TRACE(u.file);
    // systemd checks that the program exists: the unit runs the built one, on the shipped settings.
    const fs::path dir = fs::temp_directory_path() / ("qf_unit_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string unit = ServerProcess::ReadAll(fs::path(QF_SOURCE_DIR) / "packaging" / u.file);
    const std::string program = "ExecStart=/usr/bin/quickfive-server";
    const auto at = unit.find(program);
    ASSERT_NE(at, std::string::npos) << unit;
    unit.replace(at + 10, program.size() - 10, std::string(QF_BINARY_DIR) + "/quickfive-server");
    const std::string settings = " --config /etc/quickfive/server.conf";
    if (const auto s = unit.find(settings); s != std::string::npos)
      unit.replace(s, settings.size(), std::string(" --config ") + QF_SOURCE_DIR + "/packaging/server.conf");
    std::ofstream(dir / u.file) << unit;

    FILE* out = popen(("systemd-analyze verify " + (dir / u.checked).string() + " 2>&1").c_str(), "r");
    ASSERT_TRUE(out);
    std::string said;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, out)) said += buffer;
    const int status = pclose(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    EXPECT_EQ(said, "") << "every line systemd-analyze writes is a complaint";
    fs::remove_all(dir);
  }
}

TEST(ServicePackage, TheDefaultSettingsFileStartsTheServer) {
  // On loopback and a free port here; the file's own address is for a machine that serves.
  ServerProcess server({"--config", std::string(QF_SOURCE_DIR) + "/packaging/server.conf", "--bind", "127.0.0.1",
                        "--metrics", "127.0.0.1:0"});
  ASSERT_NE(server.port(), 0);
  EXPECT_NE(server.PortAfter("event=metrics_listening address=127.0.0.1:"), 0) << server.Log();
  EXPECT_EQ(server.Stop(), 0) << server.Log();
}

}  // namespace
}  // namespace qf::test
