// Login methods (second factors): list, add an authenticator app or an e-mail method, test, remove and
// reorder them. Login asks the first method of the list; `login --method N` takes another.

#include <algorithm>
#include <iostream>

#include "cli.hpp"
#include "output.hpp"
#include "quorvane/encoding/text.hpp"

namespace qv::cli {
namespace {

// The account's methods in the order login offers them (the preferred order first, then the others as
// they were added), without those whose registration never completed.
std::vector<AuthenticatorInfo> orderedMethods(const AuthInfo& info) {
  // A copy is filtered and sorted, so the account info held in the app state keeps the order it
  // came in.
  std::vector<AuthenticatorInfo> methods;
  for (const AuthenticatorInfo& a : info.authenticators)
    if (a.status == AuthenticatorStatus::Active) methods.push_back(a);
  // The rank is the index of the id in mfaOrder. An id that is missing there gets mfaOrder.size(),
  // which is higher than any listed one. With mfaOrder {b, a} and methods a, b, c the ranks are 1,
  // 0 and 2, so login order is b, a, c.
  const auto rank = [&](const AuthenticatorInfo& a) {
    const auto it = std::find(info.mfaOrder.begin(), info.mfaOrder.end(), a.id);
    return std::size_t(it - info.mfaOrder.begin());
  };
  // The sort has to be stable: methods missing from mfaOrder all share one rank, and only
  // stability keeps them in the order of info.authenticators.
  std::stable_sort(methods.begin(), methods.end(),
                   [&](const AuthenticatorInfo& a, const AuthenticatorInfo& b) { return rank(a) < rank(b); });
  return methods;
}

// Fetches the account info anew on each call, so positions the user types are resolved against the
// current list. Without account info the result is an empty list, the same as for an account with
// no active method.
std::vector<AuthenticatorInfo> fetchMethods(Cli& cli) {
  cli.requireUnlocked();
  cli.run(cli.app().fetchAuthInfo());
  const auto& info = cli.app().state().authInfo;
  return info ? orderedMethods(*info) : std::vector<AuthenticatorInfo>{};
}

// The switch has no default, and the return after it catches a value outside the listed ones.
std::string typeName(AuthType type) {
  switch (type) {
    case AuthType::Totp: return "authenticator app";
    case AuthType::Email: return "e-mail";
    case AuthType::WebAuthnPlatform: return "this device's authenticator";
    case AuthType::WebAuthnPortable: return "security key";
    case AuthType::PublicKey: return "public key";
    case AuthType::Oauth: return "single sign-on";
  }
  return "unknown";
}

// Joins the names the codec gives the purposes, the same ones methodJson puts out. The comma goes
// before each entry but the first, so an empty list gives an empty text.
std::string purposesText(const std::vector<AuthPurpose>& purposes) {
  std::string text;
  for (AuthPurpose purpose : purposes) {
    if (!text.empty()) text += ", ";
    text += (*Codec<AuthPurpose>::encode(purpose, {})).asString();
  }
  return text;
}

// A method by its position in the list (from 1), its id or the start of its id.
const AuthenticatorInfo& findMethod(const std::vector<AuthenticatorInfo>& methods, const std::string& which) {
  // Only one to three digits count as a position, so stoul can neither fail nor overflow. The
  // check for empty text is needed because all_of is true for an empty range. A number beyond the
  // list, such as 12 with three methods, goes on to be tried as an id.
  if (!which.empty() && std::all_of(which.begin(), which.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
      which.size() < 4) {
    const std::size_t position = std::stoul(which);
    if (position >= 1 && position <= methods.size()) return methods[position - 1];
  }
  // The first method whose id starts with the text is remembered, and a second one makes the text
  // ambiguous. The result refers to an element of methods, so the caller's vector must stay alive
  // and unchanged while it is used.
  const AuthenticatorInfo* found = nullptr;
  for (const AuthenticatorInfo& a : methods) {
    if (a.id == which) return a;
    if (a.id.rfind(which, 0) == 0) {
      if (found != nullptr) throw Failure("\"" + printable(which) + "\" fits more than one method; give more of its id.");
      found = &a;
    }
  }
  if (found == nullptr)
    throw Failure("No login method \"" + printable(which) + "\". quorvane-cli mfa lists them with their numbers.");
  return *found;
}

// The position counts from 1 and is the number findMethod accepts, so a script can pass it back to
// the other commands.
Json methodJson(const AuthenticatorInfo& a, std::size_t position) {
  Json entry = Json::object();
  entry["position"] = position;
  entry["id"] = a.id;
  entry["type"] = *Codec<AuthType>::encode(a.type, {});
  entry["description"] = a.description;
  Json purposes = Json::array();
  for (AuthPurpose p : a.purposes) purposes.push_back(*Codec<AuthPurpose>::encode(p, {}));
  entry["purposes"] = std::move(purposes);
  entry["created"] = a.created.toISOString();
  // A method that was never used keeps the key with a null value, so each entry has the same keys.
  entry["lastUsed"] = a.lastUsed ? Json(a.lastUsed->toISOString()) : Json(nullptr);
  return entry;
}

int list(Cli& cli, const Args&) {
  const std::vector<AuthenticatorInfo> methods = fetchMethods(cli);
  const std::string email = cli.app().state().account ? cli.app().state().account->email : std::string();
  // With any method besides e-mail, login offers only those: e-mail then serves recovery alone.
  const bool hasOther =
      std::any_of(methods.begin(), methods.end(), [](const AuthenticatorInfo& a) { return a.type != AuthType::Email; });
  // JSON output returns before any of the text below is written. With no methods it is an empty
  // array, not the hint about adding one.
  if (cli.json()) {
    Json result = Json::array();
    for (std::size_t i = 0; i < methods.size(); ++i) result.push_back(methodJson(methods[i], i + 1));
    cli.print(result);
    return 0;
  }
  std::ostream& out = cli.out();
  if (methods.empty()) {
    out << "No login methods of your own: login asks for a code mailed to " << printable(email) << ".\n"
        << "Add an authenticator app: quorvane-cli mfa add\n";
    return 0;
  }
  for (std::size_t i = 0; i < methods.size(); ++i) {
    const AuthenticatorInfo& a = methods[i];
    out << i + 1 << ". " << printable(a.description.empty() ? typeName(a.type) : a.description) << "  ("
        << typeName(a.type) << ", id " << a.id << ")"
        << (hasOther && a.type == AuthType::Email ? "  (recovery only: login uses your other methods)" : "") << "\n"
        << "   used for: " << purposesText(a.purposes) << "; added " << a.created.toISOString()
        << "; last used " << (a.lastUsed ? a.lastUsed->toISOString() : std::string("never")) << "\n";
  }
  // The hint is needed because login counts differently from this list once e-mail methods are
  // left out. With 1 e-mail, 2 app and 3 security key, --method 1 means the app and --method 2 the
  // security key.
  if (hasOther) {
    out << "Login asks the first method that is not e-mail; quorvane-cli login EMAIL --method N takes the Nth of\n"
        << "those (e-mail methods not counted). Recovery asks for a code mailed to " << printable(email) << ".\n";
  } else {
    out << "Login asks the first; quorvane-cli login EMAIL --method N takes another.\n";
  }
  return 0;
}

// The type is checked before the vault has to be unlocked, so a mistyped --type fails at once.
// Case does not matter, and without the option an authenticator app is added.
int add(Cli& cli, const Args& args) {
  const std::string typeText = toLowerCase(args.value("type").value_or("totp"));
  AuthType type = AuthType::Totp;
  if (typeText == "totp" || typeText == "app") type = AuthType::Totp;
  else if (typeText == "email" || typeText == "e-mail") type = AuthType::Email;
  else throw UsageError("--type is totp (an authenticator app) or email");
  cli.requireUnlocked();
  // The instructions go to the error stream, which keeps them out of the command's regular output.
  if (type == AuthType::Totp)
    cli.term().err() << "Scan the code below with your authenticator app (or type in its secret), then enter "
                        "the six digits it shows. An empty line cancels.\n";
  const std::string id =
      cli.run(cli.app().auth().registerAuthenticator({AuthPurpose::Signup, AuthPurpose::Login, AuthPurpose::Recover}, type));
  // Refreshes the account info in the app state, which was read before the new method existed.
  cli.run(cli.app().fetchAuthInfo());
  Json details = Json::object();
  details["id"] = id;
  cli.done("Added the login method (id " + id + "). quorvane-cli mfa lists your methods in the order login offers them.",
           std::move(details));
  return 0;
}

int test(Cli& cli, const Args& args) {
  const std::vector<AuthenticatorInfo> methods = fetchMethods(cli);
  const AuthenticatorInfo& method = findMethod(methods, args.at(0, "METHOD"));
  AuthRequestOptions options;
  // The test purpose together with the id ties the request to this one method instead of the first
  // in login order. The result itself is not needed: reaching the message below means the request
  // went through.
  options.purpose = AuthPurpose::TestAuthenticator;
  options.authenticatorId = method.id;
  (void)cli.run(cli.app().auth().authenticate(options));
  cli.done("The method works: " + printable(method.description) + ".");
  return 0;
}

int remove(Cli& cli, const Args& args) {
  const std::vector<AuthenticatorInfo> methods = fetchMethods(cli);
  // The method is resolved before the question is asked, so the user confirms the description of
  // what was found, and the deletion then goes by its full id rather than by the typed position.
  const AuthenticatorInfo method = findMethod(methods, args.at(0, "METHOD"));
  cli.confirmOrStop(args, "Remove the login method " + printable(method.description) + "?");
  cli.run(cli.app().api().deleteAuthenticator(method.id));
  cli.run(cli.app().fetchAuthInfo());
  cli.done("Removed the login method " + printable(method.description) + ".");
  return 0;
}

int move(Cli& cli, const Args& args) {
  std::vector<AuthenticatorInfo> methods = fetchMethods(cli);
  // This must be a copy: the erase below shifts the elements of methods, and a reference into it
  // would then show another method.
  const AuthenticatorInfo method = findMethod(methods, args.at(0, "METHOD"));
  const std::string& positionText = args.at(1, "POSITION");
  std::size_t position = 0;
  // Text without a number, or one too large, makes stoul throw. Position then stays 0, which the
  // range check below turns into a usage error.
  try {
    position = std::stoul(positionText);
  } catch (const std::exception&) {
  }
  if (position < 1 || position > methods.size())
    throw UsageError("POSITION is a number from 1 to " + std::to_string(methods.size()));
  // The method is taken out first, so POSITION is its place in the finished list. Moving A to 3 in
  // A, B, C, D leaves B, C, D and inserts at index 2, giving B, C, A, D. The highest position
  // inserts at the end.
  std::erase_if(methods, [&](const AuthenticatorInfo& a) { return a.id == method.id; });
  methods.insert(methods.begin() + std::ptrdiff_t(position - 1), method);
  UpdateAuthParams params;
  // The optional needs a value before ids can be appended. The whole list is sent, not just the
  // moved method, so every active method then has a rank of its own.
  params.mfaOrder = std::vector<std::string>{};
  for (const AuthenticatorInfo& a : methods) params.mfaOrder->push_back(a.id);
  cli.run(cli.app().api().updateAuth(params));
  cli.run(cli.app().fetchAuthInfo());
  cli.done("Login now offers " + printable(method.description) + " as method " + std::to_string(position) + ".");
  return 0;
}

}  // namespace

// The first brace list of an entry names the options without a value, such as yes; the second
// names those that take one, such as type, which add reads with args.value.
std::vector<Command> mfaCommands() {
  return {
      {"mfa", "mfa", "list the login methods (second factors) in the order login offers them", {}, {}, list},
      {"mfa add", "mfa add [--type totp|email]",
       "add a login method: an authenticator app (shows its QR code here) or e-mailed codes", {}, {"type"}, add},
      {"mfa test", "mfa test METHOD", "check that a login method works (METHOD: its number or id)", {}, {}, test},
      {"mfa remove", "mfa remove METHOD [--yes]", "remove a login method", {"yes"}, {}, remove},
      {"mfa move", "mfa move METHOD POSITION", "change the order in which login offers the methods", {}, {}, move},
  };
}

}  // namespace qv::cli
