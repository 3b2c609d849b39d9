#pragma once
// The trace spelt as JSON Lines, by the JSON library.
#include <memory>
#include <ostream>

#include "platform/trace.h"

namespace qf {

std::unique_ptr<TraceFormat> MakeJsonTraceFormat();

// Opens `trace` on `out` as JSON Lines.
inline void OpenJsonTrace(Trace& trace, std::ostream* out) { trace.Open(out, MakeJsonTraceFormat()); }

}  // namespace qf
