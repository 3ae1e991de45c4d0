#pragma once
// How an authentication factor asks the user for a code. The command-line client and the views
// implement the prompt; the factor client halves describe what to ask.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/async/async.hpp"
#include "quorvane/encoding/timestamp.hpp"

namespace qv {

/// A labelled line shown below the prompt's text (such as "Subject:" and the mail's subject).
struct AuthPromptDetail {
  /// The label, translated.
  std::string label;
  /// The value.
  std::string value;
};

/// What a prompt for a code shows and accepts. All texts are already translated.
struct AuthPromptRequest {
  /// The dialog's title.
  std::string title;
  /// The question.
  std::string text;
  /// Lines shown below the question.
  std::vector<AuthPromptDetail> details;
  /// When the code was sent, if it was: the prompt shows the time since then ("Sent:"), refreshed every
  /// second while it is open (see `timeSince`).
  std::optional<Timestamp> sentAt;
  /// An otpauth:// address to show as a QR code, if any.
  std::optional<std::string> qrCode;
  /// Placeholder of the input.
  std::string placeholder;
  /// Label of the confirming button.
  std::string confirmLabel;
  /// The input accepts digits only.
  bool digitsOnly = true;
  /// Why the previous entry was refused, shown with the input; nothing on the first ask.
  std::optional<std::string> error;
  /// Checks an entry before the prompt closes: a refusal text, or nothing when the entry is acceptable.
  /// A prompt that can keep its dialog open should show the refusal and ask again itself.
  std::function<std::optional<std::string>(std::string_view entry)> validate;
};

/// Asks the user for a code.
class AuthPrompt {
 public:
  virtual ~AuthPrompt() = default;
  /// The text the user entered, or nothing when the user cancelled.
  [[nodiscard]] virtual Task<std::optional<std::string>> askForCode(const AuthPromptRequest& request) = 0;
};

/// The time between `then` and `now` in words ("just now", "5 seconds ago", "3 minutes ago", ...), translated.
[[nodiscard]] std::string timeSince(const Timestamp& then, const Timestamp& now = Timestamp::now());

}  // namespace qv
