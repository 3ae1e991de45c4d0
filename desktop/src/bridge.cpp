/*
 * Turns a JSON call from the page into a checked operation and its JSON answer. A call is parsed,
 * looked up in the operation table, checked against that entry's rules and run; the result or the
 * caught error becomes the answer, and the parsed texts are wiped. Answers and pushed states share
 * one record of the last snapshot sent, so an unchanged snapshot is not sent twice in a row. The
 * same table also yields the page's TypeScript declarations.
 */
#include "bridge.hpp"

#include <algorithm>
#include <cmath>

#include "quorvane/encoding/error.hpp"
#include "snapshot.hpp"

namespace qv::desktop {
namespace {

// Overwrites a text that may have held a secret before it is released.
void wipe(std::string& text) noexcept {
  // Writes through a volatile pointer must be carried out, whereas plain writes to a text about to
  // be dropped could be optimised away. They come before clear(), which sets the size the loop
  // counts by to zero.
  volatile char* p = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

// Descends through arrays and objects, so a text nested in a list of fields is reached as well.
void wipeStrings(Json& value) noexcept {
  if (value.isString()) {
    wipe(value.asString());
  } else if (value.type() == Json::Type::Array) {
    for (Json& element : value.asArray()) wipeStrings(element);
  } else if (value.type() == Json::Type::Object) {
    for (auto& member : value.asObject()) wipeStrings(member.second);
  }
}

// TypeScript has a single numeric type, so Number and Integer look alike to the page; only hasType
// tells them apart, at run time.
std::string_view tsType(ArgType type) {
  switch (type) {
    case ArgType::String: return "string";
    case ArgType::Boolean: return "boolean";
    case ArgType::Number:
    case ArgType::Integer: return "number";
    case ArgType::TextList: return "string[]";
    case ArgType::FieldList: return "{ name: string; type: string; value: string }[]";
  }
  return "";
}

std::string_view typeName(ArgType type) {
  switch (type) {
    case ArgType::String: return "a text";
    case ArgType::Number: return "a number";
    case ArgType::Integer: return "a whole number";
    case ArgType::Boolean: return "true or false";
    case ArgType::TextList: return "a list of texts";
    case ArgType::FieldList: return "a list of fields (name, type and value)";
  }
  return "";
}

bool hasType(const Json& value, ArgType type) {
  switch (type) {
    case ArgType::String: return value.isString();
    case ArgType::Boolean: return value.type() == Json::Type::Bool;
    case ArgType::Number: return value.type() == Json::Type::Number && std::isfinite(value.asNumber());
    case ArgType::Integer: {
      if (value.type() != Json::Type::Number) return false;
      const double n = value.asNumber();
      // The bound is 2^53 - 1, up to which a double holds every whole number exactly. So 3.0
      // passes, while 3.5 fails the floor test and 2^53 fails the bound.
      return std::isfinite(n) && std::floor(n) == n && std::fabs(n) <= 9007199254740991.0;
    }
    case ArgType::TextList:
      // The length is tested first, so an overlong list is refused without walking its elements.
      return value.type() == Json::Type::Array && value.asArray().size() <= kMaxListLength &&
             std::all_of(value.asArray().begin(), value.asArray().end(), [](const Json& e) { return e.isString(); });
    case ArgType::FieldList:
      return value.type() == Json::Type::Array && value.asArray().size() <= kMaxListLength &&
             std::all_of(value.asArray().begin(), value.asArray().end(), [](const Json& e) {
               // Exactly three members, together with the three lookups below, leaves no room for
               // an extra or misspelt one.
               if (e.type() != Json::Type::Object || e.asObject().size() != 3) return false;
               for (const std::string_view member : {"name", "type", "value"}) {
                 const Json* text = e.find(member);
                 if (text == nullptr || !text->isString()) return false;
               }
               return true;
             });
  }
  return false;
}

// The texts an argument carries: itself, a list's elements, or every text of every field.
std::vector<const std::string*> textsOf(const Json& value, ArgType type) {
  // The pointers refer into the value, so it must outlive them unchanged. The value must already
  // have passed hasType for this type: the field lookups below are dereferenced without a null
  // test.
  std::vector<const std::string*> texts;
  if (type == ArgType::String) {
    texts.push_back(&value.asString());
  } else if (type == ArgType::TextList) {
    for (const Json& e : value.asArray()) texts.push_back(&e.asString());
  } else if (type == ArgType::FieldList) {
    for (const Json& e : value.asArray())
      for (const std::string_view member : {"name", "type", "value"}) texts.push_back(&e.find(member)->asString());
  }
  return texts;
}

const BridgeOperation* findOperation(std::string_view name) {
  for (const BridgeOperation& operation : bridgeOperations())
    if (operation.name == name) return &operation;
  return nullptr;
}

std::string errAnswer(const Err& error) {
  Json err = Json::object();
  err["code"] = error.codeText();
  err["message"] = error.message();
  Json out = Json::object();
  out["err"] = std::move(err);
  return marshal(out);
}

// Appends `"state": <snapshot>` to an answer's text (which ends with its closing brace).
void attachState(std::string& answer, const std::optional<std::string>& state) {
  if (!state) return;
  // The closing brace is taken off and put back after the new member: {"ok":1} becomes
  // {"ok":1,"state":{...}}. The comma is right only because an answer already has an ok or err
  // member. The snapshot is JSON text already and is spliced in without parsing it again.
  answer.pop_back();
  answer += ",\"state\":";
  answer += *state;
  answer += '}';
}

}  // namespace

// Unknown names are refused first, then each rule is tested in the table's order: presence, type,
// length, choice. Type has to precede length, because textsOf relies on it.
void checkArguments(const BridgeOperation& operation, const Json& args) {
  const std::string op(operation.name);
  if (args.type() != Json::Type::Object) throw Err(ErrorCode::BAD_REQUEST, op + ": the arguments must be an object.");
  for (const auto& [name, value] : args.asObject()) {
    bool known = false;
    for (const ArgRule& rule : operation.args) known = known || rule.name == name;
    if (!known) throw Err(ErrorCode::BAD_REQUEST, op + ": unknown argument \"" + name + "\".");
  }
  for (const ArgRule& rule : operation.args) {
    const Json* value = args.find(rule.name);
    const std::string name(rule.name);
    // An explicit null counts as left out. For an optional argument it stays in the object, so the
    // operation may meet either a null or no member at all.
    if (value == nullptr || value->type() == Json::Type::Null) {
      if (rule.optional) continue;
      throw Err(ErrorCode::BAD_REQUEST, op + ": the argument \"" + name + "\" is missing.");
    }
    if (!hasType(*value, rule.type))
      throw Err(ErrorCode::BAD_REQUEST, op + ": the argument \"" + name + "\" must be " + std::string(typeName(rule.type)) + ".");
    // The limit holds for each text by itself, not for the sum of a list's texts, and counts bytes
    // rather than characters.
    for (const std::string* text : textsOf(*value, rule.type))
      if (text->size() > rule.maxLength)
        throw Err(ErrorCode::BAD_REQUEST, op + ": the argument \"" + name + "\" is too long.");
    if (rule.type != ArgType::String) continue;
    const std::string& text = value->asString();
    if (!rule.oneOf.empty()) {
      bool allowed = false;
      for (const std::string_view choice : rule.oneOf) allowed = allowed || choice == text;
      if (!allowed) throw Err(ErrorCode::BAD_REQUEST, op + ": the argument \"" + name + "\" has no such value.");
    }
  }
}

// Writes one line for each operation. A required text a and an optional b limited to x or y give {
// a: string; b?: 'x' | 'y' }.
std::string bridgeSchemaTypeScript() {
  std::string out =
      "// Generated by `quorvane --bridge-schema` from the shell's operation table; a test checks that it is current.\n"
      "// The arguments of every operation the page may call on the native App.\n\n"
      "export interface Operations {\n";
  for (const BridgeOperation& operation : bridgeOperations()) {
    out += "  ";
    out += operation.name;
    if (operation.args.empty()) {
      // Describes an object that may have no members, which matches checkArguments refusing every
      // name for such an operation.
      out += ": Record<string, never>;\n";
      continue;
    }
    out += ": {";
    bool first = true;
    for (const ArgRule& rule : operation.args) {
      out += first ? " " : "; ";
      first = false;
      out += rule.name;
      if (rule.optional) out += '?';
      out += ": ";
      // Choices replace the type's name with a union of literals. They are quoted without
      // escaping, so a choice must not contain a single quote or a backslash.
      if (!rule.oneOf.empty()) {
        for (std::size_t i = 0; i < rule.oneOf.size(); ++i) {
          if (i > 0) out += " | ";
          out += '\'';
          out += rule.oneOf[i];
          out += '\'';
        }
      } else {
        out += tsType(rule.type);
      }
    }
    out += " };\n";
  }
  out += "}\n\nexport type OperationName = keyof Operations;\n";
  return out;
}

Bridge::Bridge(App& app, std::shared_ptr<PagePrompt> prompt, std::function<void(std::string)> push)
    : app_(app), push_(std::move(push)), prompt_(std::move(prompt)) {}

Bridge::~Bridge() = default;

void Bridge::push(const Json& message) { push_(marshal(message)); }

std::optional<std::string> Bridge::changedState(bool always) {
  // Building the snapshot walks every item: after a call that changed nothing it is not built at all.
  const std::uint64_t publications = app_.publications();
  // The count starts at the largest 64-bit value, so the first look is not mistaken for an
  // unchanged one.
  if (!always && publications == snapshotAt_) return std::nullopt;
  // Noted even when the text turns out equal below, so the next call need not rebuild the same
  // snapshot.
  snapshotAt_ = publications;
  std::string text = marshal(makeSnapshot(app_));
  if (text == lastState_) return std::nullopt;
  // From here the text counts as seen by the page, so a caller must deliver what it gets; a
  // dropped one is not offered again until the snapshot differs.
  lastState_ = text;
  return text;
}

void Bridge::publishState() {
  // A delivery also brings what changes without the App (the time, devices), so it always looks.
  std::optional<std::string> state = changedState(true);
  if (!state) return;
  push_("{\"type\":\"state\",\"state\":" + *state + "}");
}

Task<std::string> Bridge::handle(std::string message) {
  Json call;
  std::exception_ptr failure;
  std::string answer;
  try {
    call = unmarshal(message);
  } catch (...) {
    // Kept rather than answered at once, so the wipe below runs whether or not parsing succeeded.
    failure = std::current_exception();
  }
  wipe(message);
  if (failure) co_return errAnswer(Err(ErrorCode::BAD_REQUEST, "The call is not JSON."));
  try {
    if (call.type() != Json::Type::Object) throw Err(ErrorCode::BAD_REQUEST, "The call must be an object.");
    const Json* op = call.find("op");
    if (op == nullptr || !op->isString()) throw Err(ErrorCode::BAD_REQUEST, "The call names no operation.");
    for (const auto& [name, value] : call.asObject())
      if (name != "op" && name != "args") throw Err(ErrorCode::BAD_REQUEST, "The call has an unknown member.");
    const BridgeOperation* operation = findOperation(op->asString());
    // At most 64 bytes of the unknown name are echoed back.
    if (operation == nullptr) throw Err(ErrorCode::BAD_REQUEST, "Unknown operation: " + op->asString().substr(0, 64));
    Json* args = call.find("args");
    // Declared outside the condition because args may point to it until the operation has
    // finished. A call without args is thus checked as an empty object, and a missing required
    // argument is still reported by name.
    Json none = Json::object();
    if (args == nullptr) args = &none;
    checkArguments(*operation, *args);
    // The operation gets a reference into the call, which lives in this coroutine's frame and so
    // survives suspension. Other calls may run on the loop meanwhile.
    Json result = co_await operation->run(*this, *args);
    Json out = Json::object();
    out["ok"] = std::move(result);
    answer = marshal(out);
  } catch (...) {
    failure = std::current_exception();
  }
  // Must wait until the operation is done, since its arguments are these very texts. Failures
  // reach this line too, because the handler above only stores them.
  wipeStrings(call);
  if (failure) answer = errAnswer(Err::from(failure));
  // Done for failures as well: an operation may have changed the state before it threw.
  attachState(answer, changedState());
  co_return answer;
}

}  // namespace qv::desktop
