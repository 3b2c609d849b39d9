/*
 * Keeps the stored name, the greeting and the room nickname the same, and decides when the name
 * panel opens. Awake greets and sets the nickname from the store; Start then leaves any room
 * session and opens the panel on a first visit or for a blank name. Typing runs the word check,
 * and confirming stores the name before both readers are refreshed.
 */
#include "profile/player_name.h"

#include <algorithm>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/room.h"
#include "platform/ui.h"

namespace qf {

void PlayerName::Awake() {
  if (!namePanel) {
    // Looks at direct children alone, and the last match wins.
    for (GameObject* child : gameObject().children())
      if (child->name() == "NamePanel") namePanel = child;
  }
  if (nameInputField)
    Listen(nameInputField->onValueChanged, [this](const std::string& text) { CheckProhibitedWords(text); });
  Greet();
  SetOnlineNickName();
}

void PlayerName::Start() {
  // Coming back to the menu ends any online session.
  if (RoomService* room = engine().room()) room->Disconnect();
  if (nameInputField) nameInputField->characterLimit = kNameLimit;
  // Marked at once, also when two copies start together.
  const bool firstTime = engine()
                             .prefs()
                             .UpdateInt("FirstTime", 0,
                                        [](std::int32_t shown) -> std::optional<std::int32_t> {
                                          // No value means no change, so firstTime is true just
                                          // for the caller that turns 0 into 1.
                                          if (shown != 0) return std::nullopt;
                                          return 1;
                                        })
                             .has_value();
  // One who left without a name is asked again: a nameless seat reads as nobody.
  const bool nameless = IsBlank(engine().prefs().GetString(playerNameKey));
  if ((firstTime || nameless) && namePanel) namePanel->SetActive(true);
}

void PlayerName::Update() {
  // Return counts only while the panel is really visible, so pressing it elsewhere in the menu
  // does not store a name.
  if (namePanel && namePanel->activeInHierarchy() && engine().input().KeyPressed(KeyCode::Return)) SetPlayerName();
}

void PlayerName::SetPlayerName() {
  const std::string typed = nameInputField ? nameInputField->text() : std::string();
  if (IsBlank(typed)) {  // a stored blank name would greet and seat nobody
    if (namePrompt) namePrompt->SetText(kNameRefused);
    return;
  }
  // Stored first, because Greet and SetOnlineNickName both read the name back from the store.
  engine().prefs().SetString(playerNameKey, typed);
  Greet();
  SetOnlineNickName();
  if (namePanel) namePanel->SetActive(false);
}

void PlayerName::CheckProhibitedWords(const std::string& input) {
  for (std::string_view piece : SplitAtSpaces(input)) {
    // A piece must match entirely: "Bobo x" is caught through its piece "Bobo", while "Bobos" and
    // "bobo" pass.
    if (std::find(prohibitedWords.begin(), prohibitedWords.end(), piece) == prohibitedWords.end()) continue;
    engine().Log("Palabra prohibida encontrada: " + std::string(piece));
    // The whole field goes, so a confirmation now stores the empty name.
    if (nameInputField) nameInputField->SetText({});
    // The pieces are views into the input, which clearing the field may have changed, so none is
    // read after it.
    return;
  }
}

void PlayerName::SetOnlineNickName() {
  if (RoomService* room = engine().room()) room->SetNickname(StoredName());
}

std::vector<std::string_view> PlayerName::SplitAtSpaces(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t begin = 0;
  for (std::size_t space = text.find(' '); space != std::string_view::npos; space = text.find(' ', begin)) {
    pieces.push_back(text.substr(begin, space - begin));
    begin = space + 1;
  }
  // The rest after the last space: "a b" gives "a" in the loop and "b" here. Text without spaces
  // arrives whole, so the result has at least one piece, an empty one for empty text.
  pieces.push_back(text.substr(begin));
  return pieces;
}

bool PlayerName::IsBlank(std::string_view name) { return name.find_first_not_of(" \t\r\n") == std::string_view::npos; }

std::string PlayerName::StoredName() const { return engine().prefs().GetString(playerNameKey, "Player"); }

void PlayerName::Greet() {
  if (playerName) playerName->SetText("Welcome " + StoredName());
}

}  // namespace qf
