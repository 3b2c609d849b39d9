/*
 * Maps key names to key codes and back through one table indexed by the code, with two aliases
 * tried after it, and tells whether a key is among the frame's presses.
 */
#include "platform/input.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace qf {

namespace {
// The index is the code, so entries must stand in the enumerators' order: "A" is at 10 and "F11"
// at 48.
constexpr std::array<std::string_view, static_cast<std::size_t>(KeyCode::F11) + 1> kNames = {
    "0",      "1",   "2",     "3",    "4",     "5",  "6",    "7",    "8",   "9",  "A",      "B",      "C",
    "D",      "E",   "F",     "G",    "H",     "I",  "J",    "K",    "L",   "M",  "N",      "O",      "P",
    "Q",      "R",   "S",     "T",    "U",     "V",  "W",    "X",    "Y",   "Z",  "Escape", "Return", "Backspace",
    "Delete", "Tab", "Space", "Left", "Right", "Up", "Down", "Home", "End", "F11"};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    // The casts matter because tolower is undefined for the negative values a plain char may hold.
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}
}  // namespace

std::optional<KeyCode> KeyFromName(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (SameIgnoringCase(kNames[i], name)) return static_cast<KeyCode>(i);
  if (SameIgnoringCase(name, "Enter")) return KeyCode::Return;
  if (SameIgnoringCase(name, "Esc")) return KeyCode::Escape;
  return std::nullopt;
}

std::string_view KeyName(KeyCode key) { return kNames[static_cast<std::size_t>(key)]; }

bool Input::KeyPressed(KeyCode key) const { return std::ranges::find(keysPressed, key) != keysPressed.end(); }

}  // namespace qf
