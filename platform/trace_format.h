#pragma once
// How the trace spells texts and numbers. The engine core writes the lines'
// shape itself and leaves the escaping to a format that a back-end library
// gives (platform/json/), so the core links no third-party code.
#include <string>
#include <string_view>

namespace qf {

class TraceFormat {
 public:
  virtual ~TraceFormat() = default;
  // A quoted, escaped string; bytes that are not UTF-8 are replaced, never fatal.
  virtual void AppendString(std::string& out, std::string_view text) = 0;
  virtual void AppendNumber(std::string& out, double value) = 0;
  // `,"key":value` for each member of a JSON object given as text; nothing for
  // text that is not an object.
  virtual void AppendMembers(std::string& out, std::string_view jsonObject) = 0;
};

}  // namespace qf
