#include "script/object_list.h"

#include "platform/physics.h"
#include "platform/ui.h"

namespace qf {

namespace {

std::string Kinds(const GameObject& o) {
  std::string kinds;
  auto add = [&](const char* kind) { kinds += (kinds.empty() ? "" : ", ") + std::string(kind); };
  if (o.GetComponent<Button>()) add("button: click");
  if (o.GetComponent<InputField>()) add("input field: type");
  if (o.GetComponent<Text>()) add("label");
  if (o.GetComponent<Collider>()) add("tap");
  if (!o.activeInHierarchy()) add("hidden");
  return kinds.empty() ? "" : "  (" + kinds + ")";
}

void List(const GameObject& o, int depth, std::string& out) {
  out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + o.name() + Kinds(o) + "\n";
  for (const GameObject* child : o.children()) List(*child, depth + 1, out);
}

}  // namespace

std::string ListObjects(const Engine& engine) {
  std::string out;
  for (const GameObject* o : engine.Objects())
    if (!o->parent()) List(*o, 0, out);
  return out;
}

}  // namespace qf
