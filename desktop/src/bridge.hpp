#pragma once
// The one door between the page and the native App: a fixed table of named operations, each with checked
// arguments. A call is a JSON text {"op", "args"}; the answer is {"ok": result} or {"err": {code,
// message}}, with the published state attached when the call changed it. Lives on the App loop.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "page_prompt.hpp"
#include "quorvane/app/app.hpp"
#include "quorvane/encoding/json.hpp"

namespace qv::desktop {

/// The type of an operation's argument.
/// `TextList`: an array of texts (each at most `maxLength` bytes, at most kMaxListLength of them).
/// `FieldList`: an array of at most kMaxListLength objects {name, type, value} of texts, each at most
/// `maxLength` bytes.
enum class ArgType { String, Number, Integer, Boolean, TextList, FieldList };

/// The longest array a TextList or FieldList argument may hold.
inline constexpr std::size_t kMaxListLength = 100000;

/// One argument of an operation.
struct ArgRule {
  std::string_view name;
  ArgType type = ArgType::String;
  /// May be left out.
  bool optional = false;
  /// The only texts a String argument may hold (any text when empty).
  std::vector<std::string_view> oneOf{};
  /// The longest text a String argument may hold, in bytes.
  std::size_t maxLength = 64 * 1024;
};

class Bridge;
/// A file the page is importing: its contents, the chosen format and the items read so far.
struct ImportSession;

/// One operation the page may call.
struct BridgeOperation {
  std::string_view name;
  std::vector<ArgRule> args;
  /// Runs the operation with checked arguments; its value is the answer's `ok`.
  std::function<Task<Json>(Bridge&, const Json& args)> run;
};

/// The table of operations (declared in bridge_operations.cpp).
[[nodiscard]] const std::vector<BridgeOperation>& bridgeOperations();

/// The page's typed table of the operations' arguments (web/src/bridge/operations.ts) as the table
/// declares them.
[[nodiscard]] std::string bridgeSchemaTypeScript();

/// Checks arguments against an operation's declaration: a BAD_REQUEST Err naming the first fault.
void checkArguments(const BridgeOperation& operation, const Json& args);

/// The bridge of one window.
class Bridge {
 public:
  /// A bridge to `app`, whose code questions go through `prompt`; `push` sends a push message (JSON text)
  /// to the page.
  Bridge(App& app, std::shared_ptr<PagePrompt> prompt, std::function<void(std::string)> push);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  /// Runs one call and gives the answer's text. Never fails: every fault is an `err` answer. The call's
  /// text is wiped once read (it may hold a password).
  [[nodiscard]] Task<std::string> handle(std::string message);
  /// Sends the state to the page when it changed since it last saw it.
  void publishState();
  /// Sends a push message (an object with a `type`) to the page.
  void push(const Json& message);

  [[nodiscard]] App& app() noexcept { return app_; }

  /// What the page reads once at start beside the state (the shell's settings the views need).
  [[nodiscard]] const Json& pageConfig() const noexcept { return pageConfig_; }
  void setPageConfig(Json config) { pageConfig_ = std::move(config); }
  [[nodiscard]] PagePrompt& prompt() noexcept { return *prompt_; }
  /// The import the page's dialog has open (one at a time; none when empty).
  [[nodiscard]] std::shared_ptr<ImportSession>& importSession() noexcept { return import_; }

 private:
  // The snapshot's text when it differs from what the page last saw (and records it as seen); unless
  // `always`, only looked at when the App has published since the last look.
  std::optional<std::string> changedState(bool always = false);

  App& app_;
  std::function<void(std::string)> push_;
  std::shared_ptr<PagePrompt> prompt_;
  std::string lastState_;
  // The App's publication count when the snapshot was last built (nothing changed while it stays).
  std::uint64_t snapshotAt_ = ~std::uint64_t{0};
  Json pageConfig_ = Json::object();
  std::shared_ptr<ImportSession> import_;
};

}  // namespace qv::desktop
