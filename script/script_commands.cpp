/*
 * Turns a parsed command into input on the engine and reports whether it could be carried out.
 * Clicks and typing act directly on the button or field, while taps become a pointer press at a
 * screen point and go through the engine's input. Objects are looked up by name at the moment the
 * command runs, and a hidden or absent one is refused with a reason. The two commands that play
 * the board first ask the lookup for its figures and answer, then tap a figure like any other
 * object.
 */
#include "script/script_commands.h"

#include <optional>

#include "platform/physics.h"
#include "platform/ui.h"
#include "platform/utf8.h"

namespace qf {

namespace {

CommandOutcome Refused(std::string reason) { return {false, std::move(reason)}; }
CommandOutcome Done() { return {true, {}}; }

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// An active object of that name if there is one, else a hidden one, else none.
GameObject* Find(Engine& engine, const std::string& name) {
  if (GameObject* o = engine.FindObject(name)) return o;
  // The hidden object is returned so that CheckVisible can say "is hidden" instead of claiming
  // that there is no such object.
  return engine.FindObject(name, /*includeInactive=*/true);
}

// An empty result means the object exists and is active, so callers may use the pointer after this
// check.
std::optional<CommandOutcome> CheckVisible(const GameObject* object, const std::string& name) {
  if (!object) return Refused("no object named " + Quote(name));
  if (!object->activeInHierarchy()) return Refused(Quote(name) + " is hidden");
  return std::nullopt;
}

const Collider* ColliderOf(const GameObject& object) {
  // The object's own collider wins. One found on a sub-object counts only while that sub-object is
  // active, as the caller has checked just the object itself.
  if (const auto* c = object.GetComponent<Collider>()) return c;
  const auto* c = object.GetComponentInChildren<Collider>();
  return c && c->gameObject().activeInHierarchy() ? c : nullptr;
}

// A press and release at `screen`, in this frame's input: what it reaches is
// the frame's UI routing, then its ray test.
CommandOutcome PressAt(Engine& engine, Vec2 screen, const std::string& name) {
  const Vec2 size = engine.screenSize();
  // Points exactly on the edge still count as on the screen.
  if (screen.x < 0 || screen.y < 0 || screen.x > size.x || screen.y > size.y)
    return Refused(Quote(name) + " is off the screen");
  engine.input().PressAt(screen);
  engine.input().ReleaseAt(screen);
  return Done();
}

CommandOutcome TapObject(Engine& engine, const GameObject* object, const std::string& name) {
  if (auto refused = CheckVisible(object, name)) return *refused;
  // A widget is aimed at by its drawn centre on the canvas and needs no camera; other objects need
  // a collider and the main camera to find their point.
  if (const auto* widget = object->GetComponent<Widget>())
    return PressAt(engine, engine.CanvasToScreen(widget->DrawnRect().center), name);
  const Collider* collider = ColliderOf(*object);
  if (!collider) return Refused(Quote(name) + " has no collider or widget to tap");
  const Camera* camera = engine.mainCamera();
  if (!camera) return Refused("no camera is active");
  const std::optional<Vec2> point = camera->WorldToScreenPoint(collider->WorldCenter());
  // The camera gives no point for this collider, so there is nowhere to press.
  if (!point) return Refused(Quote(name) + " is behind the camera");
  return PressAt(engine, *point, name);
}

CommandOutcome Click(Engine& engine, const std::string& name) {
  GameObject* object = Find(engine, name);
  if (auto refused = CheckVisible(object, name)) return *refused;
  auto* button = object->GetComponent<Button>();
  if (!button) return Refused(Quote(name) + " is not a button");
  // The button itself decides: a false from Press() means the click was not taken.
  if (!button->Press()) return Refused(Quote(name) + " is not interactable");
  return Done();
}

CommandOutcome Type(Engine& engine, const std::string& name, const std::string& text) {
  GameObject* object = Find(engine, name);
  if (auto refused = CheckVisible(object, name)) return *refused;
  auto* field = object->GetComponent<InputField>();
  if (!field) return Refused(Quote(name) + " is not an input field");
  // Counted in characters, not bytes, so that both numbers in the message below use the same unit.
  const int total = utf8::CharacterCount(text);
  int typed = 0;
  // Feeds the field one whole UTF-8 character at a time, `at` being a byte offset. When the field
  // refuses one, those before it stay typed: with "abcd" and a limit of 3, the message says 3 of 4
  // were typed.
  for (std::size_t at = 0; at < text.size(); ++typed) {
    const std::size_t n = utf8::CharacterLength(text, at);
    if (!field->Type(std::string_view(text).substr(at, n)))
      return Refused(Quote(name) + " takes at most " + std::to_string(field->characterLimit) + " characters; " +
                     std::to_string(typed) + " of " + std::to_string(total) + " were typed");
    at += n;
  }
  return Done();
}

CommandOutcome TapFigure(Engine& engine, const FigureBoardLookup& lookup, bool answer) {
  if (!lookup) return Refused("there is no board to play on");
  // Asked anew for each command, so the tap uses the figures and answer of this moment.
  const FigureBoard board = lookup(engine);
  if (!board.problem.empty()) return Refused(board.problem);
  for (const GameObject* figure : board.figures) {
    // With `answer` true this skips figures whose name differs from the answer; with false it
    // skips the answer itself. Empty places are skipped in both cases. The first figure left is
    // tapped, and if that tap is refused no other is tried.
    if (!figure || (figure->name() == board.answer) != answer) continue;
    return TapObject(engine, figure, figure->name());
  }
  return Refused(answer ? "no figure on the board is the answer " + Quote(board.answer)
                        : "every figure on the board is the answer " + Quote(board.answer));
}

}  // namespace

// Click is not among them, as it calls the button directly and leaves the pointer alone.
bool PressesPointer(CommandKind kind) {
  return kind == CommandKind::Tap || kind == CommandKind::TapAnswer || kind == CommandKind::TapWrong;
}

CommandOutcome RunCommand(Engine& engine, const ScriptCommand& command, const FigureBoardLookup& board) {
  switch (command.kind) {
    case CommandKind::Click:
      return Click(engine, command.object);
    case CommandKind::Tap:
      return TapObject(engine, Find(engine, command.object), command.object);
    case CommandKind::TapAnswer:
      return TapFigure(engine, board, true);
    case CommandKind::TapWrong:
      return TapFigure(engine, board, false);
    case CommandKind::Type:
      return Type(engine, command.object, command.text);
    case CommandKind::Key:
      engine.input().PressKey(command.key);
      return Done();
    case CommandKind::Quit:
      engine.Quit();
      return Done();
  }
  // Reached only by a value outside the enum, since each case above returns.
  return Refused("unknown command");
}

}  // namespace qf
