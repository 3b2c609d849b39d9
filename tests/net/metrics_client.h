#pragma once
// Reads a quickfive-server's metrics endpoint as a scraper would.
#include <httplib.h>

#include <string>

namespace qf::test {

struct Http {
  int status = 0;  // 0: no answer
  std::string body;
};

inline Http Get(int port, const std::string& path) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(1);
  client.set_read_timeout(2);
  auto res = client.Get(path.c_str());
  return res ? Http{res->status, res->body} : Http{};
}

// The value of one sample in the Prometheus text format; -1 when it is not there.
inline double Sample(const std::string& metrics, const std::string& name) {
  const auto at = metrics.find("\n" + name + " ");
  return at == std::string::npos ? -1 : std::stod(metrics.substr(at + name.size() + 2));
}

}  // namespace qf::test
