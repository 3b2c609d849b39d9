#include "scenes/demo_scene.h"

#include "platform/physics.h"
#include "platform/ui.h"
#include "scenes/demo_tap_reporter.h"
#include "scenes/demo_ticker.h"

namespace qf {

// Object names, for scripts and the trace:
//   "Main Camera"        the camera over the table
//   "Red Cube"           a box collider, left
//   "Blue Ball"          a sphere collider, right
//   "Ball Behind Cube"   a sphere drawn right behind "Red Cube": a tap on it hits the cube
//   "Sleeping Ball"      a sphere collider on a hidden object
//   "Tap Label"          text: "tapped NAME" or "missed" after each press; raises Tapped
//   "Clock"              counts ticks every 0.5 s into "Clock Label"; raises Tick, and Stopped
//   "Clock Label"        text: "tick N", "stopped at N"
//   "Start Button"       starts the clock again
//   "Stop Button"        stops the clock
//   "Locked Button"      a button that is not interactable
//   "Name Field"         an input field of at most 8 characters

namespace {

constexpr Vec3 kCameraPosition{0, 6, -6};

GameObject& AddText(Engine& engine, const char* name, Vec2 center, Text** out) {
  GameObject& o = engine.CreateObject(name);
  auto& text = o.AddComponent<Text>();
  text.center = center;
  text.size = {600, 48};
  *out = &text;
  return o;
}

Button& AddButton(Engine& engine, const char* name, const char* label, Vec2 center) {
  auto& button = engine.CreateObject(name).AddComponent<Button>();
  button.label = label;
  button.center = center;
  button.size = {200, 60};
  return button;
}

void AddBall(Engine& engine, const char* name, Vec3 position, float radius) {
  GameObject& o = engine.CreateObject(name);
  o.SetLocalPosition(position);
  o.AddComponent<SphereCollider>(radius);
}

}  // namespace

void BuildDemoScene(Engine& engine) {
  GameObject& camera = engine.CreateObject("Main Camera");
  camera.SetLocalPosition(kCameraPosition);
  camera.SetLocalRotation(Quat::Euler(45, 0, 0));  // looking down at the middle of the table
  camera.AddComponent<Camera>();

  const Vec3 cubePosition{-1.5f, 0.5f, 0};
  GameObject& cube = engine.CreateObject("Red Cube");
  cube.SetLocalPosition(cubePosition);
  cube.AddComponent<BoxCollider>();

  AddBall(engine, "Blue Ball", {1.5f, 0.5f, 0}, 0.5f);
  // Further along the line from the camera through the cube's centre.
  AddBall(engine, "Ball Behind Cube", kCameraPosition + (cubePosition - kCameraPosition) * 1.35f, 0.3f);
  AddBall(engine, "Sleeping Ball", {0, 0.5f, 1.5f}, 0.5f);
  engine.FindObject("Sleeping Ball")->SetActive(false);

  Text* tapLabel = nullptr;
  GameObject& tapObject = AddText(engine, "Tap Label", {640, 60}, &tapLabel);
  tapObject.AddComponent<DemoTapReporter>().label = tapLabel;

  Text* clockLabel = nullptr;
  AddText(engine, "Clock Label", {640, 120}, &clockLabel);
  Button& start = AddButton(engine, "Start Button", "Start", {420, 640});
  Button& stop = AddButton(engine, "Stop Button", "Stop", {640, 640});
  AddButton(engine, "Locked Button", "Locked", {860, 640}).interactable = false;
  auto& clock = engine.CreateObject("Clock").AddComponent<DemoTicker>();
  clock.label = clockLabel;
  clock.startButton = &start;
  clock.stopButton = &stop;

  auto& field = engine.CreateObject("Name Field").AddComponent<InputField>();
  field.center = {640, 560};
  field.size = {400, 56};
  field.characterLimit = 8;
  field.placeholder = "Your name";
}

}  // namespace qf
