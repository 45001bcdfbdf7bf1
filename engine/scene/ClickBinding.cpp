/*
 * Turns a binding's text into a target component, an operation and checked arguments, so that
 * Invoke looks nothing up by name. ParseClickBinding splits the text, then resolves the object,
 * the type, the component and the operation in that order, and throws CodecError at the first step
 * that fails. The object must already be findable through the context at that moment.
 */
#include "engine/scene/ClickBinding.h"

namespace sky {

namespace {
std::string DescribeFound(const json& args) {
  if (args.empty()) return "no argument";
  if (args.size() == 1) return Describe(args[0]);
  std::string out = std::to_string(args.size()) + " arguments (";
  for (std::size_t i = 0; i < args.size(); ++i) out += (i ? ", " : "") + Describe(args[i]);
  return out + ")";
}
}  // namespace

bool ClickBinding::Invoke() const {
  Component* c = target.get();
  // A default-constructed binding has no operation, so it too returns false here.
  if (!c || !operation) return false;
  operation->invoke(*c, arguments);
  return true;
}

ClickBinding ParseClickBinding(const std::string& text, ReadContext& ctx) {
  const std::string form =
      "expected \"#id/Type.Operation\" or \"#id/Type.Operation(ARG, ...)\", found \"" + text + "\"";
  const auto slash = text.find('/');
  if (text.empty() || text[0] != '#' || slash == std::string::npos) throw CodecError(form);
  const std::string id = text.substr(1, slash - 1);
  std::string rest = text.substr(slash + 1);
  json args = json::array();
  if (const auto open = rest.find('('); open != std::string::npos) {
    if (rest.back() != ')') throw CodecError(form);
    // The argument list read as the inside of a JSON array: literals separated by commas.
    const std::string literals = rest.substr(open + 1, rest.size() - open - 2);
    // With exceptions off, bad JSON comes back as a discarded value and can be reported as a
    // CodecError. Empty parentheses give an empty array, the same as no parentheses.
    args = json::parse("[" + literals + "]", nullptr, false);
    if (args.is_discarded() || !args.is_array())
      throw CodecError("the arguments of \"" + text + "\" are not JSON literals separated by commas");
    // The arguments go before the dot is searched for: in "Jump(0.5)" the dot of 0.5 would
    // otherwise pass for the one between type and operation.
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
  // The match is on the exact type, so a component of a derived class does not count. If the
  // object has several of the type, the last one is bound.
  for (const auto& c : o->components())
    if (std::type_index(typeid(*c)) == type->type) target = c.get();
  if (!target) throw CodecError("object \"" + id + "\" has no " + typeName + " for binding \"" + text + "\"");
  const OperationInfo* op = type->FindOperation(opName);
  if (!op) throw CodecError(typeName + " has no operation \"" + opName + "\"");
  if (!ArgsFit(op->args, args)) throw CodecError(typeName + "." + opName + " takes " + DescribeArgs(op->args) + ", found " + DescribeFound(args));
  ClickBinding b;
  b.text = text;
  b.target = target;
  b.operation = op;
  b.arguments = std::move(args);
  return b;
}

}  // namespace sky
