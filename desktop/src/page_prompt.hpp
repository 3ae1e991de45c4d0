#pragma once
// Asks the user for authentication codes through the page: the question goes out as a push, the answer
// comes back as a bridge call.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "quorvane/async/completion.hpp"
#include "quorvane/protocol/auth_prompt.hpp"

namespace qv::desktop {

/// The App's prompt for codes, answered by the page's prompt dialog. Lives on the App loop.
class PagePrompt final : public AuthPrompt {
 public:
  /// `push` sends a push message (JSON text) to the page.
  PagePrompt(boost::asio::any_io_executor executor, std::function<void(std::string)> push);
  [[nodiscard]] Task<std::optional<std::string>> askForCode(const AuthPromptRequest& request) override;
  /// The page's answer to the question with this id (nothing: cancelled); false for an id that waits for
  /// no answer.
  bool answer(std::int64_t id, std::optional<std::string> value);
  /// Cancels every open question (on lock and logout).
  void cancelAll();

 private:
  boost::asio::any_io_executor executor_;
  std::function<void(std::string)> push_;
  std::int64_t nextId_ = 1;
  std::map<std::int64_t, std::shared_ptr<Completion<std::optional<std::string>>>> waiting_;
};

}  // namespace qv::desktop
