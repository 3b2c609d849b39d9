// libFuzzer target for the wire decoder: any bytes either decode into a
// message that encodes back to the same message, or are refused with a reason.
#include <cstdint>
#include <cstdlib>

#include "net/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const qf::net::Decoded d = qf::net::Decode(data, size);
  if (!d.message) {
    if (d.error.empty()) std::abort();
    return 0;
  }
  const qf::net::Decoded again = qf::net::Decode(qf::net::Encode(*d.message));
  if (!again.message || !(*again.message == *d.message)) std::abort();
  return 0;
}
