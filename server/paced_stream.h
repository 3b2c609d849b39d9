#pragma once
// The TCP stream under one WebSocket connection of the listener. It reads at
// most a budget of bytes in each pass of the server's loop, so that a peer
// that never stops sending (pings, fragments that never end a message) cannot
// hold the loop that serves everyone else, and it counts the frames that are
// not whole messages, which the rules charge against the peer's rate as they
// do messages. Beast's WebSocket stream runs on top of it.
#include <algorithm>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace qf::server {

// Reads the frame headers in what a client sends after the upgrade and counts
// the frames that do not end a data message: control frames, and data frames
// without the FIN bit.
class FrameTally {
 public:
  // The frames of that kind whose headers end in these bytes.
  int Feed(const uint8_t* data, std::size_t size);

 private:
  std::size_t HeaderSize() const;
  uint8_t header_[14] = {};
  std::size_t have_ = 0;  // bytes of the header under way
  uint64_t payload_ = 0;  // bytes of the current frame's payload still to pass
};

class PacedStream {
 public:
  using executor_type = boost::beast::tcp_stream::executor_type;
  using Error = boost::beast::error_code;

  // `pass`: the loop's pass number, which the listener moves on. `budget`: the bytes a pass may read.
  PacedStream(boost::asio::ip::tcp::socket socket, const uint64_t& pass, std::size_t budget)
      : next_(std::move(socket)), pass_(pass), budget_(budget) {}

  executor_type get_executor() { return next_.get_executor(); }
  boost::beast::tcp_stream& next_layer() { return next_; }

  // `held` runs when a read is held back for the next pass; `counted` when frames are counted and none were.
  void Watch(std::function<void()> held, std::function<void()> counted) {
    held_ = std::move(held);
    counted_ = std::move(counted);
  }
  // From the upgrade on: frames are counted.
  void CountFrames() { counting_ = true; }
  // The frames counted since the last call.
  int TakeFrames() { return std::exchange(frames_, 0); }
  // The connection is being closed: past `bytes` more from the peer, the reading stops with an error.
  void Closing(std::size_t bytes) {
    if (!closing_) allowance_ = read_ + bytes;
    closing_ = true;
  }
  // A new pass: the read that waited for it goes ahead.
  void Resume() {
    if (auto run = std::exchange(waiting_, nullptr)) run(Error{});
  }
  // The read that waits, if any, ends with `operation_aborted` (the connection is gone).
  void Abandon() {
    if (auto run = std::exchange(waiting_, nullptr)) run(boost::asio::error::operation_aborted);
  }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(Error, std::size_t)>(
        [this](auto handler, const Buffers& b) { Read(b, std::move(handler)); }, token, buffers);
  }
  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return next_.async_write_some(buffers, std::forward<Token>(token));
  }

 private:
  template <class Buffers, class Handler>
  void Read(const Buffers& buffers, Handler handler) {
    if (closing_ && read_ >= allowance_) {
      return boost::asio::post(next_.get_executor(),
                               [h = std::move(handler)]() mutable { h(boost::asio::error::connection_aborted, 0); });
    }
    if (passRead_ >= budget_ && readPass_ == pass_) {
      auto held = std::make_shared<Handler>(std::move(handler));
      waiting_ = [this, buffers, held](Error ec) {
        if (ec) {
          boost::asio::post(next_.get_executor(), [ec, held] { (*held)(ec, 0); });
          return;
        }
        Read(buffers, std::move(*held));
      };
      if (held_) held_();
      return;
    }
    if (readPass_ != pass_) {
      readPass_ = pass_;
      passRead_ = 0;
    }
    next_.async_read_some(buffers, [this, buffers, h = std::move(handler)](Error ec, std::size_t size) mutable {
      Tally(buffers, size);
      h(ec, size);
    });
  }

  template <class Buffers>
  void Tally(const Buffers& buffers, std::size_t size) {
    read_ += size;
    passRead_ += size;
    if (!counting_) return;
    const int before = frames_;
    for (auto it = boost::asio::buffer_sequence_begin(buffers);
         size > 0 && it != boost::asio::buffer_sequence_end(buffers); ++it) {
      const boost::asio::mutable_buffer b = *it;
      const std::size_t n = std::min(size, b.size());
      frames_ += tally_.Feed(static_cast<const uint8_t*>(b.data()), n);
      size -= n;
    }
    if (before == 0 && frames_ > 0 && counted_) counted_();
  }

  boost::beast::tcp_stream next_;
  const uint64_t& pass_;
  std::size_t budget_;
  std::function<void()> held_;
  std::function<void()> counted_;
  uint64_t readPass_ = 0;
  std::size_t passRead_ = 0;
  std::function<void(Error)> waiting_;  // the read held back until the next pass
  FrameTally tally_;
  bool counting_ = false;
  int frames_ = 0;
  uint64_t read_ = 0;  // since the connection was made
  bool closing_ = false;
  uint64_t allowance_ = 0;
};

// The end of the closing handshake: the socket is simply shut. The usual way, reading until the peer's
// end of stream, would read without a budget.
inline void teardown(boost::beast::role_type, PacedStream& stream, boost::beast::error_code& ec) {
  stream.next_layer().socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
  stream.next_layer().socket().close(ec);
}

template <class Handler>
void async_teardown(boost::beast::role_type role, PacedStream& stream, Handler&& handler) {
  boost::beast::error_code ec;
  teardown(role, stream, ec);
  stream.Abandon();
  boost::asio::post(stream.get_executor(),
                    [h = std::forward<Handler>(handler)]() mutable { h(boost::beast::error_code{}); });
}

}  // namespace qf::server
