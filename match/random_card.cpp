#include "match/random_card.h"

#include "match/match_controller.h"

namespace qf {

namespace {
constexpr int kFigureCount = 5;
constexpr int kOverlaidFigure = 1;
}  // namespace

void RandomCard::Awake() {
  Draw();  // before anything else reads the card
  TableCard::Awake();
}

void RandomCard::Start() {
  TableCard::Start();
  if (gameController) Listen(gameController->NewCard, [this](MatchController& s) { OnNewCard(s); });
}

void RandomCard::Draw() {
  if (theFigures.size() < static_cast<std::size_t>(kFigureCount)) return;  // the template lacks its figures
  Random& random = engine().random();
  const int answer = random.Range(kFigureCount);
  correctAnswer = theFigures[static_cast<std::size_t>(answer)].figureName;
  const int rule = random.Range(2);
  const int flip = random.Range(2);

  numbers = {0, 1, 2, 3, 4};
  numbers.erase(numbers.begin() + answer);

  int first[2], second[2];  // {figure, colour} of each holder
  if (rule == 0) {
    const int f = Take();
    const int c = numbers[static_cast<std::size_t>(random.Range(static_cast<int>(numbers.size())))];
    first[0] = answer, first[1] = answer;
    second[0] = f, second[1] = c;
  } else {
    const int d1 = Take();
    const int d2 = Take();
    const int d3 = Take();
    const int d4 = numbers[static_cast<std::size_t>(random.Range(static_cast<int>(numbers.size())))];
    first[0] = d1, first[1] = d2;
    second[0] = d3, second[1] = d4;
  }
  FillHolder(0, first[0], first[1], flip);
  FillHolder(1, second[0], second[1], 1 - flip);

  auto name = [&](int i) { return theFigures[static_cast<std::size_t>(i)].figureName; };
  engine().trace().Card(rule + 1, correctAnswer, {name(first[0]), name(first[1]), flip},
                        {name(second[0]), name(second[1]), 1 - flip});
}

int RandomCard::Take() {
  const int p = engine().random().Range(static_cast<int>(numbers.size()));
  const int value = numbers[static_cast<std::size_t>(p)];
  numbers.erase(numbers.begin() + p);
  return value;
}

void RandomCard::FillHolder(std::size_t holder, int figure, int colour, int place) {
  GameObject* h = gameObject().GetChild(holder);
  if (!h) return;
  if (auto* image = h->GetComponent<SpriteRenderer>()) {
    image->SetSprite(theFigures[static_cast<std::size_t>(figure)].figureSprite);
    image->SetColor(theFigures[static_cast<std::size_t>(colour)].figureColor);
  }
  h->SetLocalPosition(spritesPositions[static_cast<std::size_t>(place)]);
  if (figure == kOverlaidFigure)
    if (GameObject* overlay = h->GetChild(0)) overlay->SetActive(true);
}

void RandomCard::OnNewCard(MatchController&) {
  if (!Practice()) Remove();
}

Routine RandomCard::HideCard() {
  if (Practice()) co_return;
  co_await Wait(6.0f);
  Remove();
}

bool RandomCard::Practice() const { return gameController && gameController->InPractice(); }

}  // namespace qf
