#pragma once
// Walking UTF-8 text by characters (code points). Bytes that are not valid
// UTF-8 count one character each, so nothing here fails on a player's text.
#include <cstddef>
#include <string_view>

namespace qf::utf8 {

inline bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

inline int CharacterCount(std::string_view text) {
  int n = 0;
  for (char c : text) n += !IsContinuation(c);
  return n;
}

// Byte length of the character that starts at `at`.
inline std::size_t CharacterLength(std::string_view text, std::size_t at) {
  std::size_t n = 1;
  while (at + n < text.size() && IsContinuation(text[at + n])) ++n;
  return n;
}

// Byte length of the first `count` characters.
inline std::size_t PrefixBytes(std::string_view text, int count) {
  std::size_t at = 0;
  for (int i = 0; i < count && at < text.size(); ++i) at += CharacterLength(text, at);
  return at;
}

// The largest cut at or below `bytes` that splits no character.
inline std::size_t BoundaryAtOrBefore(std::string_view text, std::size_t bytes) {
  if (bytes >= text.size()) return text.size();
  while (bytes > 0 && IsContinuation(text[bytes])) --bytes;
  return bytes;
}

}  // namespace qf::utf8
