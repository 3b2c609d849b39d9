/*
 * Dresses an existing card object from a layout that its caller has already decided, then traces
 * that layout.
 */
#include "match/card_deal.h"

#include "platform/ui.h"

namespace qf {

namespace {

// An index into the figures list, so the order of that list decides which figure carries the
// overlay.
constexpr int kOverlaidFigure = 1;

void LayHolder(GameObject& card, std::size_t index, const std::vector<FigureInfo>& figures, rules::HolderLook look,
               Vec3 place) {
  // A missing holder is skipped on its own; the other one is still laid out.
  GameObject* holder = card.GetChild(index);
  if (!holder) return;
  if (auto* image = holder->GetComponent<SpriteRenderer>()) {
    // Shape and tint come from separate rows: a look with figure 2 and colour 4 shows the sprite
    // of row 2 in the colour of row 4.
    image->SetSprite(figures[static_cast<std::size_t>(look.figure)].figureSprite);
    image->SetColor(figures[static_cast<std::size_t>(look.colour)].figureColor);
  }
  holder->SetLocalPosition(place);
  // Only a change is made: a card used again must not keep the last card's overlay.
  if (GameObject* overlay = holder->GetChild(0))
    if (overlay->activeSelf() != (look.figure == kOverlaidFigure)) overlay->SetActive(look.figure == kOverlaidFigure);
}

}  // namespace

void LayOutCard(GameObject& card, const std::vector<FigureInfo>& figures, const std::array<Vec3, 2>& places,
                rules::Rule rule, int answer, rules::HolderLook first, int firstPlace, rules::HolderLook second,
                int secondPlace) {
  LayHolder(card, 0, figures, first, places[static_cast<std::size_t>(firstPlace)]);
  LayHolder(card, 1, figures, second, places[static_cast<std::size_t>(secondPlace)]);
  // Colours are traced by name too, as the name of the figure that owns the colour.
  auto name = [&](int i) { return figures[static_cast<std::size_t>(i)].figureName; };
  card.engine().trace().Card(static_cast<int>(rule), name(answer), {name(first.figure), name(first.colour), firstPlace},
                             {name(second.figure), name(second.colour), secondPlace});
}

}  // namespace qf
