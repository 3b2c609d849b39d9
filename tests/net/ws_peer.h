#pragma once
// A WebSocket peer that speaks to quickfive-server's listener by hand, so it
// can send what a game never would: text, oversized or broken messages.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "net/inbox.h"
#include "net/protocol.h"

namespace qf::test {

class RawWs : public Inbox {
 public:
  // `receiveBuffer`: the socket's receive buffer in bytes (0: the system's), small for a slow reader.
  // `realIp`: the X-Real-IP header a reverse proxy would add.
  explicit RawWs(int port, const char* from = "127.0.0.1", int receiveBuffer = 0, std::string realIp = {}) : ws_(io_) {
    namespace asio = boost::asio;
    using tcp = asio::ip::tcp;
    auto& socket = boost::beast::get_lowest_layer(ws_).socket();
    boost::beast::error_code ec;
    socket.open(tcp::v4(), ec);
    if (receiveBuffer > 0) socket.set_option(asio::socket_base::receive_buffer_size(receiveBuffer), ec);
    socket.bind(tcp::endpoint(asio::ip::make_address_v4(from), 0), ec);
    socket.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)), ec);
    EXPECT_FALSE(ec) << ec.message();
    ws_.binary(true);
    ws_.read_message_max(1 << 20);
    if (!realIp.empty())
      ws_.set_option(boost::beast::websocket::stream_base::decorator(
          [realIp](boost::beast::websocket::request_type& req) { req.set("X-Real-IP", realIp); }));
    ws_.async_handshake("127.0.0.1:" + std::to_string(port), "/", [this](boost::beast::error_code e) {
      if (e) {
        closed = true;
        return;
      }
      connected = true;
      Read();
    });
  }
  RawWs(const RawWs&) = delete;
  RawWs& operator=(const RawWs&) = delete;

  void Send(const net::Message& m) { SendBytes(net::Encode(m)); }
  void SendBytes(const net::Bytes& bytes, bool text = false) {
    queue_.push_back({std::string(bytes.begin(), bytes.end()), text});
    if (queue_.size() == 1) WriteNext();
  }
  void SendText(const std::string& text) { SendBytes(net::Bytes(text.begin(), text.end()), true); }
  void Service() {
    if (frozen) return;
    if (io_.stopped()) io_.restart();
    io_.poll();
  }
  // Stops reading: what the server sends piles up in the socket.
  void GoDeaf() { deaf_ = true; }
  bool connected = false;
  bool closed = false;
  bool frozen = false;  // does nothing at all, not even answer a ping, as a process that hangs
  int closeCode = 0;    // from the server's close frame; 0 without one

 private:
  void Read() {
    if (deaf_) return;
    ws_.async_read(buffer_, [this](boost::beast::error_code ec, std::size_t size) {
      if (ec) {
        closed = true;
        closeCode = ws_.reason().code;  // the server's close frame may come before its socket is gone
        return;
      }
      net::Decoded d = net::Decode(static_cast<const uint8_t*>(buffer_.data().data()), size);
      buffer_.consume(buffer_.size());
      EXPECT_TRUE(d.message) << d.error;
      if (d.message) received.push_back(std::move(*d.message));
      Read();
    });
  }
  void WriteNext() {
    ws_.text(queue_.front().second);
    ws_.async_write(boost::asio::buffer(queue_.front().first), [this](boost::beast::error_code ec, std::size_t) {
      queue_.pop_front();
      if (!ec && !queue_.empty()) WriteNext();
    });
  }

  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  boost::beast::flat_buffer buffer_;
  std::deque<std::pair<std::string, bool>> queue_;  // the bytes, and whether as text
  bool deaf_ = false;
};

}  // namespace qf::test
