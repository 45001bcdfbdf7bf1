/*
 * Connects the parameter table to objects and scene files. SetParameters turns the declared list
 * into a new table, and Register makes that list a property and each parameter a member that can
 * be read and written by name. A write from JSON is checked against the parameter's kind, then
 * takes the same setters as game code, so it is recorded in the same way.
 */
#include "engine/anim/Animator.h"

#include "engine/core/SceneObject.h"
#include "engine/scene/Registry.h"

namespace sky {

void Animator::SetParameters(std::vector<AnimatorParameterDecl> parameters) {
  // Built beside the old table, because the old values are still needed while the new one fills.
  // The label and the recording flag are carried over by hand; writes recorded so far are not.
  AnimatorParameters rebuilt;
  rebuilt.SetLabel(values_.label());
  rebuilt.SetRecording(values_.recording());
  for (const auto& decl : parameters) {
    // A repeated name or a clashing id is skipped here, yet stays in the list that parameters()
    // returns.
    if (!rebuilt.Add(decl.name, decl.kind)) continue;
    const AnimatorParameter* old = values_.Find(decl.name);
    // A parameter redeclared with another kind starts from zero: an int 3 does not become a float
    // 3.0.
    if (old != nullptr && old->kind == decl.kind) rebuilt.Restore(old->id, values_.ValueOf(*old));
  }
  values_ = std::move(rebuilt);
  declared_ = std::move(parameters);
}

void Animator::Awake() { values_.SetLabel("Animator on '" + object().name() + "'"); }

namespace {

json ToJson(const AnimatorValue& value) {
  return std::visit([](auto v) { return json(v); }, value);
}

// Returns false without writing when the JSON type does not suit the parameter. A float takes any
// JSON number, while a bool takes only true or false, not 0 or 1.
bool SetFromJson(Animator& a, const AnimatorParameter& p, const json& v) {
  switch (p.kind) {
    case AnimatorParameterKind::Float:
      if (!v.is_number()) return false;
      a.SetFloat(p.id, v.get<float>());
      return true;
    case AnimatorParameterKind::Int:
      if (!ArgFits(ArgKind::Int, v)) return false;
      a.SetInt(p.id, v.get<std::int32_t>());
      return true;
    case AnimatorParameterKind::Bool:
      if (!v.is_boolean()) return false;
      a.SetBool(p.id, v.get<bool>());
      return true;
  }
  return false;
}

}  // namespace

void Animator::Register() {
  // The names come from ToString, so scene files and log messages use the same words.
  EnumTable::Register<AnimatorParameterKind>({{ToString(AnimatorParameterKind::Float), AnimatorParameterKind::Float},
                                              {ToString(AnimatorParameterKind::Int), AnimatorParameterKind::Int},
                                              {ToString(AnimatorParameterKind::Bool), AnimatorParameterKind::Bool}});
  RecordBuilder<AnimatorParameterDecl>()
      .Field("name", &AnimatorParameterDecl::name, "the parameter's name")
      .Field("kind", &AnimatorParameterDecl::kind, "float, int or bool");
  // "#id/Animator.NAME" reads and writes a parameter by its name.
  Registry::Instance()
      .Type<Animator>("Animator")
      .Property("parameters", &Animator::parameters, &Animator::SetParameters, FieldAccess::Editor,
                "the parameters the controller writes: each {name, kind: float | int | bool}")
      .Members(
          [](const Animator& a, const std::string& name, json& out) {
            // False tells the caller that this animator has no parameter of that name.
            const AnimatorParameter* p = a.values().Find(name);
            if (p == nullptr) return false;
            out = ToJson(a.values().ValueOf(*p));
            return true;
          },
          [](Animator& a, const std::string& name, const json& v) {
            const AnimatorParameter* p = a.values().Find(name);
            return p != nullptr && SetFromJson(a, *p, v);
          });
}

}  // namespace sky
