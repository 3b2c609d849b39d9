#pragma once
// The menu's name component: greets the player by the stored name, offers the
// name panel while no name is stored, stores the confirmed name, empties the
// field when it holds a prohibited word, and gives the name to the room service
// as the player's nickname.
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.h"

namespace qf {

class Button;
class InputField;
class Text;

class PlayerName : public Component {
 public:
  static constexpr int kNameLimit = 7;  // characters
  static constexpr const char* kNameRefused = "Type a name first.";

  static std::vector<std::string> DefaultProhibitedWords() { return {"Tonto", "Idiota", "Bobo", "Idiot", "Stupid"}; }

  explicit PlayerName(std::vector<std::string> words = DefaultProhibitedWords()) : prohibitedWords(std::move(words)) {}

  InputField* nameInputField = nullptr;  // the scene's
  Text* playerName = nullptr;            // the greeting label (scene)
  GameObject* namePanel = nullptr;       // the name entry panel; when unset, the child named "NamePanel"
  Text* namePrompt = nullptr;            // the panel's question; says so when a blank name is refused
  std::string playerNameKey = "PlayerName";
  // Whole pieces of the field's text, compared case-sensitively.
  std::vector<std::string> prohibitedWords;

  void Awake() override;
  void Start() override;
  void Update() override;  // Return confirms while the panel is up
  // The panel's confirm button: stores the field's text as it is and closes the
  // panel; an empty or blank name is refused with a message and the stored name kept.
  void SetPlayerName();
  // Runs on every change of the field's text.
  void CheckProhibitedWords(const std::string& input);
  void SetOnlineNickName();

  // Pieces between single spaces; two spaces in a row give an empty piece.
  static std::vector<std::string_view> SplitAtSpaces(std::string_view text);
  // Nothing but spaces, tabs and line breaks (or nothing at all).
  static bool IsBlank(std::string_view name);

 private:
  std::string StoredName() const;
  void Greet();
};

}  // namespace qf
