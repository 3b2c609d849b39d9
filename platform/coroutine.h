#pragma once
// Timed sequences as C++20 coroutines. A Routine is begun through
// Component::StartCoroutine, which runs it up to its first wait at once; the
// engine resumes it on the first frame at or after the wait's end, in game time.
#include <coroutine>
#include <exception>
#include <utility>

namespace qf {

class Routine {
 public:
  struct promise_type {
    const double* gameClock = nullptr;  // the engine's game time, set when the routine is begun
    double wakeAt = 0;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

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

 private:
  explicit Routine(Handle h) : h_(h) {}
  Handle h_;
};

// co_await Wait(seconds): waits that much game time (frozen while the time scale is 0).
struct Wait {
  explicit Wait(float s) : seconds(s) {}
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wakeAt = (p.gameClock ? *p.gameClock : 0.0) + static_cast<double>(seconds);
  }
  void await_resume() const noexcept {}
};

}  // namespace qf
