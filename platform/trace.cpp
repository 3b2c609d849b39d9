/*
 * Builds each line in one reused string and hands it to the stream in a single write. The public
 * methods pass a kind and a callback to Line, which writes time, frame and kind, lets the callback
 * append its own fields through TraceFields, and closes the object. TraceFields shares that string
 * by reference and sends texts and fractions to the TraceFormat, so Open has to supply both stream
 * and format before anything is written. While building_ is set, Text, Active, Volume and Image
 * return before reaching Line; the other kinds are still written.
 */
#include "platform/trace.h"

#include <charconv>
#include <cmath>

namespace qf {

// Appends the fields of one line. Keys, integers and booleans are written
// here; texts and fractions are spelt by the format.
class TraceFields {
 public:
  explicit TraceFields(std::string& buf) : buf_(buf) {}
  void Use(TraceFormat* format) { format_ = format; }
  TraceFields& Str(std::string_view key, std::string_view value) {
    Key(key);
    format_->AppendString(buf_, value);
    return *this;
  }
  TraceFields& Int(std::string_view key, long long value) {
    Key(key);
    Append(value);
    return *this;
  }
  TraceFields& Bool(std::string_view key, bool value) {
    Key(key);
    buf_ += value ? "true" : "false";
    return *this;
  }
  // Rounded to `decimals`, printed without trailing zeros (0.5, not 0.500).
  TraceFields& Num(std::string_view key, double value, int decimals) {
    Key(key);
    format_->AppendNumber(buf_, RoundTo(value, decimals));
    return *this;
  }
  TraceFields& Holders(std::string_view key, const CardHolderTrace& first, const CardHolderTrace& second) {
    Key(key);
    buf_ += '[';
    // Walks pointers, so neither holder is copied and the first is known by its address.
    for (const CardHolderTrace* h : {&first, &second}) {
      if (h != &first) buf_ += ',';
      buf_ += "{\"figure\":";
      format_->AppendString(buf_, h->figure);
      buf_ += ",\"color\":";
      format_->AppendString(buf_, h->color);
      buf_ += ",\"place\":";
      Append(h->place);
      buf_ += '}';
    }
    buf_ += ']';
    return *this;
  }
  TraceFields& Value(std::string_view key, const TraceValue& value) {
    Key(key);
    AppendValue(value);
    return *this;
  }
  TraceFields& Values(std::string_view key, const std::vector<TraceValue>& values) {
    Key(key);
    buf_ += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i) buf_ += ',';
      AppendValue(values[i]);
    }
    buf_ += ']';
    return *this;
  }
  TraceFields& Null(std::string_view key) {
    Key(key);
    buf_ += "null";
    return *this;
  }
  TraceFields& Members(std::string_view jsonObject) {
    format_->AppendMembers(buf_, jsonObject);
    return *this;
  }

  // Scales, rounds halves away from zero and scales back: 1.23456 with 3 decimals becomes 1234.56,
  // then 1235, then 1.235. Three decimals, which the time in every line uses, skip the call to
  // pow.
  static double RoundTo(double v, int decimals) {
    const double scale = decimals == 3 ? 1e3 : std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
  }

 private:
  // Puts a comma before every key, so a field need not know its position; Line later erases the
  // one that follows the opening brace. The key is not escaped.
  void Key(std::string_view key) {
    buf_ += ",\"";
    buf_ += key;  // keys are our own ASCII names
    buf_ += "\":";
  }
  // The variant has two alternatives, so what is not an integer is a string; a third one would
  // make std::get throw here.
  void AppendValue(const TraceValue& v) {
    if (const auto* i = std::get_if<long long>(&v))
      Append(*i);
    else
      format_->AppendString(buf_, std::get<std::string>(v));
  }
  // The longest 64-bit value takes 20 characters with its sign, so 24 are enough and `ec` needs no
  // check.
  void Append(long long v) {
    char tmp[24];
    auto [end, ec] = std::to_chars(tmp, tmp + sizeof tmp, v);
    buf_.append(tmp, end);
  }
  std::string& buf_;
  TraceFormat* format_ = nullptr;
};

// The reference to line_ stays valid because line_ is declared before fields_ and a Trace cannot
// be copied.
Trace::Trace() : fields_(std::make_unique<TraceFields>(line_)) {}
// Defined here because unique_ptr needs the complete TraceFields to delete it.
Trace::~Trace() = default;

void Trace::Open(std::ostream* out, std::unique_ptr<TraceFormat> format) {
  format_ = std::move(format);
  fields_->Use(format_.get());
  // A null format closes the trace just as a null stream does, so Line can use the format
  // unchecked.
  out_ = format_ ? out : nullptr;
}

template <class Fill>
void Trace::Line(std::string_view kind, Fill&& fill) {
  if (!out_) return;
  line_.clear();
  line_ += '{';
  TraceFields& fields = *fields_;
  // Time and frame read 0 until SetClock is called. Its pointers are read anew for each line, so
  // what they point to must outlive their use here.
  fields.Num("t", realTime_ ? *realTime_ : 0.0, 3).Int("f", frame_ ? *frame_ : 0).Str("kind", kind);
  line_.erase(1, 1);  // the comma before the first key
  fill(fields);
  line_ += "}\n";
  out_->write(line_.data(), static_cast<std::streamsize>(line_.size()));
  CheckWritten();
}

void Trace::Flush() {
  if (!out_) return;
  out_->flush();
  CheckWritten();
}

void Trace::CheckWritten() {
  if (writeFailed_ || out_->good()) return;
  // Set before the handler runs, so a handler that traces does not call itself again through Line.
  writeFailed_ = true;
  if (onWriteFailed_) onWriteFailed_();
}

void Trace::Scene(std::string_view name) {
  Line("scene", [&](TraceFields& j) { j.Str("name", name); });
}
void Trace::Text(std::string_view object, std::string_view text) {
  if (building_) return;
  Line("text", [&](TraceFields& j) { j.Str("object", object).Str("text", text); });
}
void Trace::Active(std::string_view object, bool value) {
  if (building_) return;
  Line("active", [&](TraceFields& j) { j.Str("object", object).Bool("value", value); });
}
void Trace::Event(std::string_view name) {
  Line("event", [&](TraceFields& j) { j.Str("name", name); });
}
void Trace::Card(int rule, std::string_view answer, const CardHolderTrace& first, const CardHolderTrace& second) {
  Line("card", [&](TraceFields& j) { j.Int("rule", rule).Str("answer", answer).Holders("holders", first, second); });
}
void Trace::Sound(std::string_view name, bool found) {
  Line("sound", [&](TraceFields& j) { j.Str("name", name).Bool("found", found); });
}
void Trace::Music(std::string_view track, std::string_view role) {
  Line("music", [&](TraceFields& j) { j.Str("track", track).Str("role", role); });
}
void Trace::Volume(std::string_view source, float value) {
  if (building_) return;
  // Levels are single precision; print them as such (0.3, not 0.30000001192...).
  Line("volume", [&](TraceFields& j) { j.Str("source", source).Num("value", value, 6); });
}
void Trace::AudioPause(bool value) {
  Line("audiopause", [&](TraceFields& j) { j.Bool("value", value); });
}
void Trace::Anim(std::string_view object, std::string_view clip) {
  Line("anim", [&](TraceFields& j) { j.Str("object", object).Str("clip", clip); });
}
void Trace::Store(std::string_view key, int value) {
  Line("store", [&](TraceFields& j) { j.Str("key", key).Int("int", value); });
}
void Trace::Store(std::string_view key, std::string_view text) {
  Line("store", [&](TraceFields& j) { j.Str("key", key).Str("text", text); });
}
void Trace::TimeScale(float value) {
  // Six decimals for the same reason as in Volume: a float is widened to double.
  Line("timescale", [&](TraceFields& j) { j.Num("value", value, 6); });
}
void Trace::Image(std::string_view object, std::string_view list, int index) {
  if (building_) return;
  Line("image", [&](TraceFields& j) { j.Str("object", object).Str("list", list).Int("index", index); });
}
void Trace::Log(std::string_view text) {
  Line("log", [&](TraceFields& j) { j.Str("text", text); });
}
void Trace::Script(std::string_view command, bool ok, std::string_view reason) {
  Line("script", [&](TraceFields& j) {
    j.Str("command", command).Bool("ok", ok);
    if (!reason.empty()) j.Str("reason", reason);
  });
}
void Trace::Rpc(std::string_view dir, std::string_view object, long long id, std::string_view method,
                std::string_view target, const std::vector<TraceValue>& args, int from, std::string_view dropped) {
  Line("rpc", [&](TraceFields& j) {
    j.Str("dir", dir).Str("object", object).Int("id", id).Str("method", method);
    // An unknown target is written as null, so the key is there in every rpc line; `dropped`
    // appears only when it has a text.
    if (target.empty())
      j.Null("target");
    else
      j.Str("target", target);
    j.Values("args", args).Int("from", from);
    if (!dropped.empty()) j.Str("dropped", dropped);
  });
}

void Trace::Room(std::string_view what, std::initializer_list<TraceField> fields) {
  Line("room", [&](TraceFields& j) {
    j.Str("what", what);
    for (const TraceField& f : fields) j.Value(f.key, f.value);
  });
}

void Trace::Raw(std::string_view kind, std::string_view fieldsJsonObject) {
  // The members follow t, f and kind; text that is not an object adds none, and the line still
  // closes properly.
  Line(kind, [&](TraceFields& j) { j.Members(fieldsJsonObject); });
}

}  // namespace qf
