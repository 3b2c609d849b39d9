/*
 * Follows WebSocket frames through bytes that may be cut anywhere, collecting each header and
 * skipping its payload; the members keep the place between calls to Feed.
 */
#include "server/paced_stream.h"

namespace qf::server {

// Needs the first two header bytes. A masked frame with length code 126 takes 2 + 2 + 4 = 8 bytes;
// the longest takes 14, which is the size of header_.
std::size_t FrameTally::HeaderSize() const {
  const uint8_t length = header_[1] & 0x7f;
  const std::size_t extended = length == 126 ? 2 : length == 127 ? 8 : 0;
  const std::size_t mask = (header_[1] & 0x80) ? 4 : 0;
  return 2 + extended + mask;
}

int FrameTally::Feed(const uint8_t* data, std::size_t size) {
  int frames = 0;
  while (size > 0) {
    if (payload_ > 0) {
      const std::size_t skipped = static_cast<std::size_t>(std::min<uint64_t>(payload_, size));
      payload_ -= skipped;
      data += skipped;
      size -= skipped;
      continue;
    }
    header_[have_++] = *data++;
    --size;
    if (have_ < 2 || have_ < HeaderSize()) continue;
    const bool fin = header_[0] & 0x80;
    const bool control = header_[0] & 0x08;
    if (control || !fin) ++frames;
    const uint8_t length = header_[1] & 0x7f;
    payload_ = length;
    if (length >= 126) {
      payload_ = 0;
      // The extended length is big-endian: bytes 1 and 44 give 1 * 256 + 44 = 300.
      for (std::size_t i = 0; i < (length == 126 ? 2u : 8u); ++i) payload_ = (payload_ << 8) | header_[2 + i];
    }
    have_ = 0;
  }
  return frames;
}

}  // namespace qf::server
