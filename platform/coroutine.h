#pragma once
// Timed sequences as C++20 coroutines. A Routine is begun through
// Component::StartCoroutine, which runs it up to its first wait at once; the
// engine's coroutine pass resumes it once its wait is over.
//
// Waits: Wait (game time, frozen at time scale 0), WaitRealtime (unscaled),
// WaitUntil (a condition, tested once a frame), WaitForRaise (the next raise of
// an event; resumed in the coroutine pass after it, not inside the raise). A
// wait that is already over, Wait(0) included, resumes on the next frame's
// pass: never in the frame in which it began.
//
// `co_await Child(...)` runs a child routine to its end (at once up to its
// first wait) and rethrows its failure. Stopping a routine (its component
// switched off or destroyed) stops the child it awaits; either can tell, through
// ThisRoutine and an OnCancel guard, when that happens.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace qf {

enum class WaitKind { GameTime, RealTime, Condition };

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct promise_type {
    // The engine's clocks, set when the routine is begun (or awaited as a child).
    const double* gameClock = nullptr;
    const double* realClock = nullptr;
    WaitKind waitKind = WaitKind::GameTime;
    double wakeAt = 0;
    std::function<bool()> until;
    std::exception_ptr error;
    Handle parent;  // the routine awaiting this one
    Handle child;   // the routine this one awaits
    bool cancelled = false;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    auto final_suspend() noexcept {
      struct ToParent {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) const noexcept {
          if (Handle p = h.promise().parent) return p;
          return std::noop_coroutine();
        }
        void await_resume() const noexcept {}
      };
      return ToParent{};
    }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }

    void WaitFor(WaitKind kind, double seconds) {
      waitKind = kind;
      const double* clock = kind == WaitKind::RealTime ? realClock : gameClock;
      wakeAt = (clock ? *clock : 0.0) + seconds;
      until = nullptr;
    }
    void WaitFor(std::function<bool()> condition) {
      waitKind = WaitKind::Condition;
      until = std::move(condition);
    }
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }

  Handle Release() { return std::exchange(h_, {}); }

  // The routine that is running or waiting at the bottom of a chain of awaits.
  static Handle Innermost(Handle h) {
    while (h && h.promise().child) h = h.promise().child;
    return h;
  }
  // Marks the chain as stopped before its frames go, for OnCancel guards.
  static void MarkCancelled(Handle h) {
    for (; h; h = h.promise().child) h.promise().cancelled = true;
  }

  // Awaiting a child routine. The awaiter owns the child's frame: it lives in
  // the awaiting routine's frame and goes with it.
  class AwaitChild {
   public:
    explicit AwaitChild(Handle child) : child_(child) {}
    AwaitChild(AwaitChild&& o) noexcept : child_(std::exchange(o.child_, {})), parent_(o.parent_) {}
    AwaitChild(const AwaitChild&) = delete;
    AwaitChild& operator=(const AwaitChild&) = delete;
    AwaitChild& operator=(AwaitChild&&) = delete;
    ~AwaitChild() {
      if (child_) child_.destroy();
    }
    bool await_ready() const noexcept { return !child_; }
    std::coroutine_handle<> await_suspend(Handle awaiting) noexcept {
      parent_ = awaiting;
      auto& c = child_.promise();
      c.gameClock = awaiting.promise().gameClock;
      c.realClock = awaiting.promise().realClock;
      c.parent = awaiting;
      awaiting.promise().child = child_;
      return child_;  // runs the child at once, up to its first wait
    }
    void await_resume() {
      if (parent_) parent_.promise().child = {};
      if (child_ && child_.promise().error) std::rethrow_exception(child_.promise().error);
    }

   private:
    Handle child_;
    Handle parent_;
  };
  AwaitChild operator co_await() && noexcept { return AwaitChild(Release()); }

 private:
  explicit Routine(Handle h) : h_(h) {}
  Handle h_;
};

namespace detail {
template <class Set>
struct WaitAwaiter {
  Set set;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) { set(h.promise()); }
  void await_resume() const noexcept {}
};
template <class Set>
WaitAwaiter<Set> MakeWait(Set set) {
  return {std::move(set)};
}
}  // namespace detail

// co_await Wait(seconds): waits that much game time (frozen while the time scale is 0).
struct Wait {
  explicit Wait(float s) : seconds(s) {}
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().WaitFor(WaitKind::GameTime, static_cast<double>(seconds));
  }
  void await_resume() const noexcept {}
};

// co_await WaitRealtime(seconds): unscaled time, so it runs on through a pause.
inline auto WaitRealtime(double seconds) {
  return detail::MakeWait([seconds](Routine::promise_type& p) { p.WaitFor(WaitKind::RealTime, seconds); });
}

// co_await WaitUntil(condition): tested on each frame's pass, the first time on the next frame.
inline auto WaitUntil(std::function<bool()> condition) {
  return detail::MakeWait([c = std::move(condition)](Routine::promise_type& p) mutable { p.WaitFor(std::move(c)); });
}

// co_await WaitForRaise(event): the next raise of an Event or a NamedEvent. The
// subscription lives in the waiting frame and goes with it.
template <class Source>
auto WaitForRaise(Source& source) {
  struct Awaiter {
    Source& source;
    std::shared_ptr<bool> raised = std::make_shared<bool>(false);
    decltype(std::declval<Source&>().Subscribe(nullptr)) connection{};
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
      connection = source.Subscribe([raised = raised](auto&&...) { *raised = true; });
      h.promise().WaitFor([raised = raised] { return *raised; });
    }
    void await_resume() { connection.Disconnect(); }
    ~Awaiter() { connection.Disconnect(); }
  };
  return Awaiter{source};
}

// What a routine can see of itself: `const RoutineView self = co_await ThisRoutine();`
class RoutineView {
 public:
  explicit RoutineView(const bool* cancelled = nullptr) : cancelled_(cancelled) {}
  // True once the routine has been stopped before its end (its frame is going).
  bool cancelled() const { return cancelled_ && *cancelled_; }

 private:
  const bool* cancelled_;
};

struct ThisRoutine {
  const bool* cancelled = nullptr;
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Routine::Handle h) noexcept {
    cancelled = &h.promise().cancelled;
    return false;  // goes straight on: it only learns where the flag lives
  }
  RoutineView await_resume() const noexcept { return RoutineView(cancelled); }
};

// Runs `action` if the routine it lives in is stopped before it ends, not when
// it ends on its own. The action must not throw.
//   const RoutineView self = co_await ThisRoutine();
//   OnCancel hide(self, [this] { panel->SetActive(false); });
template <class F>
class OnCancel {
 public:
  OnCancel(RoutineView routine, F action) : routine_(routine), action_(std::move(action)) {}
  OnCancel(const OnCancel&) = delete;
  OnCancel& operator=(const OnCancel&) = delete;
  ~OnCancel() {
    if (routine_.cancelled()) action_();
  }

 private:
  RoutineView routine_;
  F action_;
};

}  // namespace qf
