// What the server's package ships: the systemd unit as systemd reads it, and
// the default settings file as the server reads it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/free_port.h"
#include "net/metrics_client.h"
#include "net/redis_process.h"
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

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << "no " << from << " in\n" << text;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Two instances of the templated unit, run as its ExecStart says on one machine: each takes the
// Redis directory from the shared settings, and its port, public address and metrics port of its own.
TEST(ServicePackage, TheTemplatedUnitsInstancesReadTheSharedSettingsThenTheirOwn) {
  RedisProcess redis;
  const fs::path dir = fs::temp_directory_path() / ("qf_instances_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path packaging = fs::path(QF_SOURCE_DIR) / "packaging";
  // The shipped files, on loopback and with the test's Redis.
  std::string shared = ServerProcess::ReadAll(packaging / "server.conf");
  shared = Replaced(shared, "bind = \"0.0.0.0\"", "bind = \"127.0.0.1\"");
  shared = Replaced(shared, "# directory = \"redis://10.0.0.5:6379\"", "directory = \"" + redis.Url() + "\"");
  std::ofstream(dir / "server.conf") << shared;

  std::string line;
  for (std::istringstream unit(ServerProcess::ReadAll(packaging / "quickfive-server@.service"));
       std::getline(unit, line) && line.rfind("ExecStart=", 0) != 0;) {
  }
  std::vector<std::string> words;
  std::istringstream split(line.substr(line.find(' ') + 1));  // after the program
  for (std::string w; split >> w;) words.push_back(w);

  std::vector<std::unique_ptr<ServerProcess>> instances;
  std::vector<int> ports, metrics;
  for (int i = 0; i < 2; ++i) {
    const int port = FreeLoopbackPort(SOCK_DGRAM);
    const std::string instance = std::to_string(port);
    std::string own = ServerProcess::ReadAll(packaging / "server-PORT.conf");
    own = Replaced(own, "\"203.0.113.10:7778\"", "\"127.0.0.1:" + instance + "\"");
    own = Replaced(own, "\"127.0.0.1:9178\"", "\"127.0.0.1:0\"");
    const fs::path ownFile = dir / ("server-" + instance + ".conf");
    std::ofstream(ownFile) << own;
    std::vector<std::string> args;
    for (std::string w : words) {
      if (w == "/etc/quickfive/server.conf") w = (dir / "server.conf").string();
      if (w == "/etc/quickfive/server-%i.conf") w = ownFile.string();
      if (w == "%i") w = instance;
      args.push_back(w);
    }
    instances.push_back(std::make_unique<ServerProcess>(args));
    ports.push_back(instances.back()->port());
    metrics.push_back(instances.back()->PortAfter("event=metrics_listening address=127.0.0.1:"));
    EXPECT_EQ(ports.back(), port) << instances.back()->Log();
    EXPECT_NE(metrics.back(), 0) << instances.back()->Log();
    EXPECT_NE(instances.back()->Log().find(" at 127.0.0.1:" + instance), std::string::npos)
        << "its own public address:\n"
        << instances.back()->Log();
  }
  EXPECT_NE(metrics[0], metrics[1]);
  for (int m : metrics) {
    double up = 0;
    for (int i = 0; i < 100 && up != 1; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(50)))
      up = Sample(Get(m, "/metrics").body, "quickfive_directory_redis_up");
    EXPECT_EQ(up, 1) << "on the shared Redis";
  }
  for (auto& s : instances) EXPECT_EQ(s->Stop(), 0) << s->Log();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qf::test
