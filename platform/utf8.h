#pragma once
// Walking UTF-8 text by characters (code points). One rule for bytes that are
// not valid UTF-8: each byte that does not begin a whole, well-formed sequence
// (a lone continuation byte, a cut or overlong sequence, a surrogate, a lead
// byte above U+10FFFF) is one character of its own, so nothing here fails on a
// player's text and every function below agrees on where characters begin.
#include <cstddef>
#include <string_view>

namespace qf::utf8 {

inline bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte length of the character that starts at `at` (1 for a byte that does not
// begin a well-formed sequence); 0 at or past the end.
inline std::size_t CharacterLength(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  std::size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    n = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 1;
  }
  if (at + n > text.size()) return 1;
  if (byte(1) < low || byte(1) > high) return 1;
  for (std::size_t i = 2; i < n; ++i)
    if (!IsContinuation(static_cast<char>(byte(i)))) return 1;
  return n;
}

inline int CharacterCount(std::string_view text) {
  int n = 0;
  for (std::size_t at = 0; at < text.size(); at += CharacterLength(text, at)) ++n;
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
  std::size_t at = 0;
  for (std::size_t next; (next = at + CharacterLength(text, at)) <= bytes;) at = next;
  return at;
}

// The code point of one character as CharacterLength cuts it; a byte that
// begins no well-formed sequence is U+FFFD.
inline char32_t Decode(std::string_view character) {
  if (character.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(character[i])); };
  const std::size_t n = CharacterLength(character, 0);
  if (n != character.size()) return U'\uFFFD';
  if (n == 1) return byte(0) < 0x80 ? byte(0) : U'\uFFFD';
  char32_t c = byte(0) & (0xFF >> (n + 1));
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (byte(i) & 0x3F);
  return c;
}

}  // namespace qf::utf8
