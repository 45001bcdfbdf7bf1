#include "engine/scene/ClickBinding.h"

namespace sky {

bool ClickBinding::Invoke() const {
  Component* c = target.get();
  if (!c || !operation) return false;
  operation->invoke(*c, argument);
  return true;
}

ClickBinding ParseClickBinding(const std::string& text, ReadContext& ctx) {
  const std::string form = "expected \"#id/Type.Operation\" or \"#id/Type.Operation(ARG)\", found \"" + text + "\"";
  const auto slash = text.find('/');
  if (text.empty() || text[0] != '#' || slash == std::string::npos) throw CodecError(form);
  const std::string id = text.substr(1, slash - 1);
  std::string rest = text.substr(slash + 1);
  json arg;  // null
  if (const auto open = rest.find('('); open != std::string::npos) {
    if (rest.back() != ')') throw CodecError(form);
    const std::string literal = rest.substr(open + 1, rest.size() - open - 2);
    arg = json::parse(literal, nullptr, false);
    if (arg.is_discarded() || literal.empty())
      throw CodecError("the argument of \"" + text + "\" is not a JSON literal");
    rest = rest.substr(0, open);
  }
  const auto dot = rest.find('.');
  if (dot == std::string::npos) throw CodecError(form);
  const std::string typeName = rest.substr(0, dot);
  const std::string opName = rest.substr(dot + 1);

  SceneObject* o = ctx.findObject ? ctx.findObject(id) : nullptr;
  if (!o) throw CodecError("no object with id \"" + id + "\" for binding \"" + text + "\"");
  const TypeInfo* type = Registry::Instance().Find(typeName);
  if (!type) throw CodecError("unknown component type \"" + typeName + "\" in binding \"" + text + "\"");
  Component* target = nullptr;
  for (const auto& c : o->components())
    if (std::type_index(typeid(*c)) == type->type) target = c.get();
  if (!target) throw CodecError("object \"" + id + "\" has no " + typeName + " for binding \"" + text + "\"");
  const OperationInfo* op = type->FindOperation(opName);
  if (!op) throw CodecError(typeName + " has no operation \"" + opName + "\"");
  if (!ArgFits(op->arg, arg))
    throw CodecError(typeName + "." + opName + " takes " + ToString(op->arg) + ", found " + Describe(arg));
  ClickBinding b;
  b.text = text;
  b.target = target;
  b.operation = op;
  b.argument = arg;
  return b;
}

}  // namespace sky
