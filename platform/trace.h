#pragma once
// The trace: one JSON line per observable effect, in the order they happen.
// Every line carries the real time since launch (t), the frame (f) and its kind.
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/trace_format.h"

namespace qf {

struct CardHolderTrace {
  std::string figure;
  std::string color;
  int place = 0;
};

// A value of a remote call's arguments or of a room notification.
using TraceValue = std::variant<long long, std::string>;
struct TraceField {
  std::string_view key;
  TraceValue value;
};

class TraceFields;

class Trace {
 public:
  Trace();
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;
  // Lines go to `out`, spelt by `format`; a null stream closes the trace.
  void Open(std::ostream* out, std::unique_ptr<TraceFormat> format);
  void Open(std::nullptr_t) { out_ = nullptr; }
  bool on() const { return out_ != nullptr; }
  void SetClock(const double* realTime, const std::int64_t* frame) {
    realTime_ = realTime;
    frame_ = frame;
  }
  void Flush();
  // Told once, at the first write that does not reach the output (a full
  // disk); the lines after it are lost, and the game goes on.
  void SetWriteFailedHandler(std::function<void()> handler) { onWriteFailed_ = std::move(handler); }
  bool writeFailed() const { return writeFailed_; }
  // While a scene or a template copy is being built, what it sets up (texts,
  // images, levels, objects switched on or off) is content, not an effect:
  // those lines are left out. Set by the engine only.
  void SetBuilding(bool building) { building_ = building; }

  void Scene(std::string_view name);
  void Text(std::string_view object, std::string_view text);
  void Active(std::string_view object, bool value);
  void Event(std::string_view name);
  void Card(int rule, std::string_view answer, const CardHolderTrace& first, const CardHolderTrace& second);
  void Sound(std::string_view name, bool found);
  void Music(std::string_view track, std::string_view role);
  void Volume(std::string_view source, float value);
  void AudioPause(bool value);
  void Anim(std::string_view object, std::string_view clip);
  void Store(std::string_view key, int value);
  void Store(std::string_view key, std::string_view text);
  void TimeScale(float value);
  void Image(std::string_view object, std::string_view list, int index);
  void Log(std::string_view text);
  void Script(std::string_view command, bool ok, std::string_view reason = {});
  // A remote call sent ("out") or arriving ("in"); an empty target is unknown,
  // a non-empty `dropped` says why the call was not run.
  void Rpc(std::string_view dir, std::string_view object, long long id, std::string_view method,
           std::string_view target, const std::vector<TraceValue>& args, int from, std::string_view dropped = {});
  void Room(std::string_view what, std::initializer_list<TraceField> fields = {});
  // For kinds whose fields are already JSON (the room service's lines).
  void Raw(std::string_view kind, std::string_view fieldsJsonObject);

 private:
  template <class Fill>
  void Line(std::string_view kind, Fill&& fill);
  std::ostream* out_ = nullptr;
  std::string line_;  // reused for every line
  std::unique_ptr<TraceFormat> format_;
  std::unique_ptr<TraceFields> fields_;  // writes into line_
  const double* realTime_ = nullptr;
  const std::int64_t* frame_ = nullptr;
  std::function<void()> onWriteFailed_;
  bool writeFailed_ = false;
  bool building_ = false;

  void CheckWritten();
};

}  // namespace qf
