// A bare WebSocket relay on Boost.Beast, a program of its own: peers pair in the order they upgrade and each
// message goes to the partner as it came, on one thread. It prints its port on stdout, then serves until killed.
// clang-format off
#include <utility>  // ahead of Asio, which uses std::exchange without it
// clang-format on
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

class Peer : public std::enable_shared_from_this<Peer> {
 public:
  explicit Peer(tcp::socket socket) : stream_(std::move(socket)) {}

  template <class Upgraded>
  void Accept(Upgraded upgraded) {
    stream_.next_layer().set_option(tcp::no_delay(true));
    stream_.binary(true);
    stream_.async_accept([self = shared_from_this(), upgraded](beast::error_code e) {
      if (!e) upgraded(self);
    });
  }
  void PairWith(const std::shared_ptr<Peer>& partner) { partner_ = partner; }
  void Read() {
    stream_.async_read(in_, [self = shared_from_this()](beast::error_code e, std::size_t) {
      if (e) return;
      if (auto partner = self->partner_.lock()) partner->Send(beast::buffers_to_string(self->in_.data()));
      self->in_.consume(self->in_.size());
      self->Read();
    });
  }

 private:
  void Send(std::string message) {
    out_.push_back(std::move(message));
    if (out_.size() == 1) WriteFront();
  }
  void WriteFront() {
    stream_.async_write(asio::buffer(out_.front()), [self = shared_from_this()](beast::error_code e, std::size_t) {
      if (e) return;
      self->out_.pop_front();
      if (!self->out_.empty()) self->WriteFront();
    });
  }

  beast::websocket::stream<tcp::socket> stream_;
  beast::flat_buffer in_;
  std::deque<std::string> out_;  // one write at a time, as Beast allows
  std::weak_ptr<Peer> partner_;
};

}  // namespace

int main() {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  acceptor.listen(asio::socket_base::max_listen_connections);
  std::printf("%u\n", acceptor.local_endpoint().port());
  std::fflush(stdout);
  std::weak_ptr<Peer> waiting;
  auto upgraded = [&waiting](const std::shared_ptr<Peer>& peer) {
    if (auto partner = waiting.lock()) {
      partner->PairWith(peer);
      peer->PairWith(partner);
      waiting.reset();
    } else {
      waiting = peer;
    }
    peer->Read();
  };
  std::function<void()> accept = [&] {
    acceptor.async_accept([&](beast::error_code e, tcp::socket socket) {
      if (!e) std::make_shared<Peer>(std::move(socket))->Accept(upgraded);
      accept();
    });
  };
  accept();
  io.run();
}
