// What the server's package ships: the systemd unit as systemd reads it, and
// the default settings file as the server reads it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/free_port.h"
#include "net/metrics_client.h"
#include "net/redis_process.h"
#include "net/server_process.h"

namespace qf::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Output and status of a shell command line.
std::pair<int, std::string> Shell(const std::string& command) {
  FILE* out = popen((command + " 2>&1").c_str(), "r");
  if (!out) return {-1, ""};
  std::string said;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, out)) said += buffer;
  const int status = pclose(out);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, said};
}

// A free UDP port whose shipped metrics port (1400 above it) is free too.
int FreeWithItsMetricsPort() {
  for (;;) {
    const int port = FreeLoopbackPort(SOCK_DGRAM);
    if (port + 1400 > 65535) continue;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port + 1400));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    if (free) return port;
  }
}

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

    const auto [status, said] = Shell("systemd-analyze verify " + (dir / u.checked).string());
    EXPECT_EQ(status, 0) << said;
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
// Redis directory from the shared settings, and its port, public address and metrics port of its own
// (the shipped metrics address as it is).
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
    const int port = FreeWithItsMetricsPort();
    const std::string instance = std::to_string(port);
    std::string own = ServerProcess::ReadAll(packaging / "server-PORT.conf");
    own = Replaced(own, "\"203.0.113.10:7778\"", "\"127.0.0.1:" + instance + "\"");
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
    EXPECT_EQ(metrics.back(), port + 1400) << "the shipped metrics port, its own:\n" << instances.back()->Log();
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

// Every metric the shipped dashboard draws is one a real server serves, the shared directory's among them.
TEST(ServicePackage, TheDashboardNamesOnlyMetricsTheServerServes) {
  const Json dashboard =
      Json::parse(ServerProcess::ReadAll(fs::path(QF_SOURCE_DIR) / "packaging/grafana-dashboard.json"));
  std::set<std::string> named;
  const std::regex metric("quickfive_[a-z_]+");
  for (const Json& panel : dashboard.at("panels"))
    for (const Json& target : panel.at("targets")) {
      const std::string expr = target.at("expr");
      for (auto m = std::sregex_iterator(expr.begin(), expr.end(), metric); m != std::sregex_iterator(); ++m)
        named.insert(m->str());
    }
  ASSERT_GT(named.size(), 10u);

  RedisProcess redis;
  ServerProcess server({"--directory", redis.Url(), "--ws", "127.0.0.1:0", "--metrics", "127.0.0.1:0"});
  const int port = server.PortAfter("event=metrics_listening address=127.0.0.1:");
  ASSERT_NE(port, 0) << server.Log();
  std::string body;
  for (int i = 0; i < 100 && Sample(body, "quickfive_directory_redis_up") != 1;
       ++i, std::this_thread::sleep_for(std::chrono::milliseconds(50)))
    body = Get(port, "/metrics").body;  // the directory's, once it has reached Redis
  std::set<std::string> served;
  std::istringstream scrape(body);
  for (std::string line; std::getline(scrape, line);)
    if (!line.empty() && line[0] != '#') served.insert(line.substr(0, line.find_first_of("{ ")));
  for (const std::string& name : named) EXPECT_TRUE(served.count(name)) << name << " is not served";
}

// A machine with the units enabled as an operator enables them (systemctl on a root of the test's
// own), where the maintainer scripts run with systemd's commands recorded; systemctl acts on that root.
TEST(ServicePackage, RemovingThePackageStopsAndDisablesEveryUnitAndAnUpgradeLeavesThem) {
  const std::string cpack = ServerProcess::ReadAll(fs::path(QF_BINARY_DIR) / "CPackConfig.cmake");
  for (const char* script : {"packaging/server-scripts/prerm", "packaging/server-scripts/postrm"})
    EXPECT_NE(cpack.find(script), std::string::npos) << script << " is not in the server's package";
  const auto [found, systemctl] = Shell("command -v systemctl");
  if (found != 0) GTEST_SKIP() << "no systemctl here";
  const bool canFakeSystemd = Shell("unshare -rm true").first == 0;
  const fs::path packaging = fs::path(QF_SOURCE_DIR) / "packaging";
  const std::string units[] = {"quickfive-server.service", "quickfive-server@7778.service",
                               "quickfive-server@7779.service"};
  struct Case {
    std::string action;
    bool systemdRunning;
    bool removed;
  } cases[] = {{"remove", true, true}, {"remove", false, true}, {"upgrade", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action + (c.systemdRunning ? " under systemd" : " without systemd"));
    if (c.systemdRunning && !canFakeSystemd) {
      std::cout << "no user namespace here to make /run/systemd/system in: not checked under systemd\n";
      continue;
    }
    const fs::path dir = fs::temp_directory_path() / ("qf_prerm_" + std::to_string(getpid()));
    const fs::path root = dir / "root", bin = dir / "bin", said = dir / "said";
    fs::create_directories(root / "lib/systemd/system");
    fs::create_directories(root / "etc/systemd/system");
    fs::create_directories(bin);
    for (const char* unit : {"quickfive-server.service", "quickfive-server@.service"})
      fs::copy_file(packaging / unit, root / "lib/systemd/system" / unit);
    const std::string real = systemctl.substr(0, systemctl.find('\n'));
    std::ofstream(bin / "systemctl") << "#!/bin/sh\necho \"systemctl $*\" >> " << said
                                     << "\nif [ \"$1\" = list-units ]; then\n"
                                        "  echo 'quickfive-server@7778.service loaded active running Quick Five'\n"
                                        "  echo 'quickfive-server@7779.service loaded failed failed Quick Five'\n"
                                        "  exit 0\nfi\nexec "
                                     << real << " --root=" << root << " \"$@\"\n";
    for (const char* helper : {"deb-systemd-invoke", "deb-systemd-helper"})
      std::ofstream(bin / helper) << "#!/bin/sh\necho \"" << helper << " $*\" >> " << said << "\n";
    for (const auto& entry : fs::directory_iterator(bin))
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    for (const std::string& unit : units)
      ASSERT_EQ(Shell(real + " --root=" + root.string() + " enable " + unit).first, 0);

    const std::string prerm =
        "PATH=" + bin.string() + ":$PATH sh " + (packaging / "server-scripts/prerm").string() + " " + c.action;
    const std::string run =
        c.systemdRunning
            ? "unshare -rm sh -c 'mount -t tmpfs none /run && mkdir -p /run/systemd/system && " + prerm + "'"
            : prerm;
    const auto [status, output] = Shell(run);
    EXPECT_EQ(status, 0) << output;
    const std::string log = fs::exists(said) ? ServerProcess::ReadAll(said) : "";
    const bool stopped = log.find(
                             "deb-systemd-invoke stop quickfive-server.service quickfive-server@7778.service "
                             "quickfive-server@7779.service") != std::string::npos;
    EXPECT_EQ(stopped, c.removed && c.systemdRunning) << log;
    for (const std::string& unit : units)
      EXPECT_EQ(fs::is_symlink(root / "etc/systemd/system/multi-user.target.wants" / unit), !c.removed) << unit << "\n"
                                                                                                        << log;
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace qf::test
