#pragma once
// Lines of a label: its line breaks, and, for a label that wraps, breaks
// between words so that each line fits the label's width. Measuring is the
// renderer's (a font's width of a piece of text), so the rule is the same on
// every back end and can be tried without one.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qf {

using MeasureText = std::function<float(std::string_view)>;

// Breaks at every "\n" (a "\r\n" counts once); with `wrapWidth` > 0, also
// before a word that would take a line past it. A word wider than the width
// alone keeps a line of its own. Empty lines stay: they are a line's height.
std::vector<std::string> LayOutLines(std::string_view text, float wrapWidth, const MeasureText& measure);

}  // namespace qf
