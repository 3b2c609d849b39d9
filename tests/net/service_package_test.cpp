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

TEST(ServicePackage, SystemdAcceptsTheUnit) {
  if (std::system("command -v systemd-analyze >/dev/null 2>&1") != 0) GTEST_SKIP() << "no systemd-analyze here";
  // systemd checks that the program exists: the unit runs the built one, on the shipped settings.
  const fs::path dir = fs::temp_directory_path() / ("qf_unit_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string unit = ServerProcess::ReadAll(fs::path(QF_SOURCE_DIR) / "packaging/quickfive-server.service");
  const std::string shipped = "/usr/bin/quickfive-server --config /etc/quickfive/server.conf";
  const auto at = unit.find("ExecStart=" + shipped);
  ASSERT_NE(at, std::string::npos) << unit;
  unit.replace(at + 10, shipped.size(),
               std::string(QF_BINARY_DIR) + "/quickfive-server --config " + QF_SOURCE_DIR + "/packaging/server.conf");
  std::ofstream(dir / "quickfive-server.service") << unit;

  FILE* out = popen(("systemd-analyze verify " + (dir / "quickfive-server.service").string() + " 2>&1").c_str(), "r");
  ASSERT_TRUE(out);
  std::string said;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, out)) said += buffer;
  const int status = pclose(out);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  EXPECT_EQ(said, "") << "every line systemd-analyze writes is a complaint";
  fs::remove_all(dir);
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
