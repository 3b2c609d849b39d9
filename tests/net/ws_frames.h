#pragma once
// A WebSocket client by hand, down to the frame, over a plain socket: it sends
// what a browser never would (pings without end, fragments that never finish a
// message, frames in any order), as fast as the socket takes them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace qf::test {

namespace op {
inline constexpr uint8_t kContinuation = 0, kText = 1, kBinary = 2, kClose = 8, kPing = 9, kPong = 10;
}

// One frame from a client (masked, with a mask of zeros: the payload goes as it is).
inline std::string Frame(uint8_t opcode, std::string_view payload = {}, bool fin = true) {
  std::string f(1, static_cast<char>((fin ? 0x80 : 0) | opcode));
  const std::size_t n = payload.size();
  if (n < 126) {
    f += static_cast<char>(0x80 | n);
  } else if (n < 65536) {
    f += static_cast<char>(0x80 | 126);
    f += static_cast<char>(n >> 8);
    f += static_cast<char>(n & 0xff);
  } else {
    f += static_cast<char>(0x80 | 127);
    for (int shift = 56; shift >= 0; shift -= 8) f += static_cast<char>((n >> shift) & 0xff);
  }
  f.append(4, '\0');
  f += payload;
  return f;
}

// A TCP connection to `port` on loopback from `from`, or -1. Without `wait`, it may still be under way.
inline int ConnectTcp(int port, const char* from = "127.0.0.1", bool wait = true) {
  const int fd = socket(AF_INET, SOCK_STREAM | (wait ? 0 : SOCK_NONBLOCK), 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, from, &a.sin_addr);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && (wait || errno != EINPROGRESS)) {
    close(fd);
    return -1;
  }
  return fd;
}

class FrameSocket {
 public:
  // Connects from `from` and asks for the upgrade; upgraded() says whether the server agreed.
  explicit FrameSocket(int port, const char* from = "127.0.0.1") : fd_(ConnectTcp(port, from)) {
    if (fd_ < 0) return;
    const std::string request =
        "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    if (!Send(request)) return;
    std::string response;
    char buffer[512];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (response.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) != 1) continue;
      const ssize_t got = recv(fd_, buffer, 1, 0);  // byte by byte: what follows the response stays unread
      if (got <= 0) return;
      response.append(buffer, static_cast<std::size_t>(got));
    }
    upgraded_ = response.starts_with("HTTP/1.1 101");
  }
  ~FrameSocket() {
    if (fd_ >= 0) close(fd_);
  }
  FrameSocket(const FrameSocket&) = delete;
  FrameSocket& operator=(const FrameSocket&) = delete;

  bool upgraded() const { return upgraded_; }
  // Sends all of `bytes` within a second; false once the server has closed (or does not take them).
  bool Send(std::string_view bytes) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!bytes.empty()) {
      const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(sent));
        continue;
      }
      if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      if (std::chrono::steady_clock::now() > until) return false;
      pollfd p{fd_, POLLOUT, 0};
      poll(&p, 1, 10);
    }
    return true;
  }
  // Sends `chunk` again and again, throwing away what comes back (pongs), until the server stops taking
  // it or `seconds` pass; the bytes sent.
  uint64_t Flood(const std::string& chunk, double seconds) {
    uint64_t total = 0;
    char sink[65536];
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until && Send(chunk)) {
      total += chunk.size();
      while (recv(fd_, sink, sizeof sink, MSG_DONTWAIT) > 0) {
      }
    }
    return total;
  }

 private:
  int fd_;
  bool upgraded_ = false;
};

}  // namespace qf::test
