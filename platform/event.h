#pragma once
// Multicast events. Handlers run at once, in subscription order. The list is
// snapshotted when a raise begins: a handler added during the raise waits for
// the next one, and a handler removed during it is skipped. A component's
// handlers subscribed through Component::Listen are skipped while the component
// is switched off or destroyed.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qf {

namespace detail {
struct SlotState {
  bool alive = true;
};
}  // namespace detail

// A handle to one subscription. Disconnecting is idempotent and safe after the
// event itself is gone.
class Connection {
 public:
  Connection() = default;
  explicit Connection(std::weak_ptr<detail::SlotState> slot) : slot_(std::move(slot)) {}
  void Disconnect() {
    if (auto s = slot_.lock()) s->alive = false;
    slot_.reset();
  }
  bool Connected() const {
    auto s = slot_.lock();
    return s && s->alive;
  }

 private:
  std::weak_ptr<detail::SlotState> slot_;
};

// Disconnects itself when it goes, so an owner that dies cannot be called back.
class ScopedConnection {
 public:
  ScopedConnection() = default;
  ScopedConnection(Connection c) : c_(std::move(c)) {}  // NOLINT: implicit on purpose
  ScopedConnection(ScopedConnection&& o) noexcept : c_(std::exchange(o.c_, {})) {}
  ScopedConnection& operator=(ScopedConnection&& o) noexcept {
    if (this != &o) {
      c_.Disconnect();
      c_ = std::exchange(o.c_, {});
    }
    return *this;
  }
  ScopedConnection(const ScopedConnection&) = delete;
  ScopedConnection& operator=(const ScopedConnection&) = delete;
  ~ScopedConnection() { c_.Disconnect(); }
  void Disconnect() { c_.Disconnect(); }

 private:
  Connection c_;
};

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  Connection Subscribe(Handler fn) {
    Prune(*list_);
    auto slot = std::make_shared<Slot>();
    slot->fn = std::move(fn);
    list_->slots.push_back(slot);
    return Connection(std::shared_ptr<detail::SlotState>(slot, &slot->state));
  }

  // Safe when a handler throws (the rest are skipped, the exception goes on to
  // the caller) and when a handler destroys this event: the raise keeps the
  // handler list alive until it ends.
  void Raise(Args... args) {
    const std::shared_ptr<List> list = list_;
    auto snapshot = list->slots;  // handlers may subscribe or disconnect while we run
    struct Raising {
      List& list;
      explicit Raising(List& l) : list(l) { ++list.raising; }
      ~Raising() {
        --list.raising;
        Prune(list);
      }
    } raising(*list);
    for (auto& slot : snapshot)
      if (slot->state.alive) slot->fn(args...);
  }

  std::size_t HandlerCount() const {
    std::size_t n = 0;
    for (auto& s : list_->slots) n += s->state.alive;
    return n;
  }

 private:
  struct Slot {
    detail::SlotState state;
    Handler fn;
  };
  struct List {
    std::vector<std::shared_ptr<Slot>> slots;
    int raising = 0;
  };
  static void Prune(List& list) {
    if (list.raising) return;
    std::erase_if(list.slots, [](const std::shared_ptr<Slot>& s) { return !s->state.alive; });
  }
  std::shared_ptr<List> list_ = std::make_shared<List>();
};

}  // namespace qf
