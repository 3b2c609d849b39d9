/*
 * Cuts text at its line breaks and passes a paragraph that measures wider than the wrap width to a
 * greedy word wrapper, which fills a line until the next word would overflow it. Both append to
 * one list, so lines keep the text's order.
 */
#include "platform/text_layout.h"

namespace qf {

namespace {

void Wrap(std::string_view paragraph, float width, const MeasureText& measure, std::vector<std::string>& out) {
  std::string line;
  std::size_t at = 0;
  // With `<=` a trailing space still gives a last, empty word: for "ab " `at` goes 0, 3, then 4,
  // which ends the loop.
  while (at <= paragraph.size()) {
    std::size_t space = paragraph.find(' ', at);
    if (space == std::string_view::npos) space = paragraph.size();
    const std::string_view word = paragraph.substr(at, space - at);
    std::string longer = line.empty() ? std::string(word) : line + " " + std::string(word);
    if (!line.empty() && measure(longer) > width) {
      out.push_back(std::move(line));
      line = std::string(word);
    } else {
      line = std::move(longer);
    }
    at = space + 1;
  }
  out.push_back(std::move(line));
}

}  // namespace

std::vector<std::string> LayOutLines(std::string_view text, float wrapWidth, const MeasureText& measure) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (true) {
    std::size_t end = text.find('\n', at);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view paragraph = text.substr(at, end - at);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
    if (wrapWidth > 0 && measure(paragraph) > wrapWidth)
      Wrap(paragraph, wrapWidth, measure, lines);
    else
      lines.emplace_back(paragraph);
    if (last) break;
    at = end + 1;
  }
  return lines;
}

}  // namespace qf
