/*
 * Asks the page for a code by pushing a JSON message and suspending until an answer with the same
 * id arrives. askForCode files a completion under the id in waiting_, and answer or cancelAll
 * resolves it. An entry that fails validation starts another round with the error shown.
 */
#include "page_prompt.hpp"

#include "quorvane/encoding/json.hpp"

namespace qv::desktop {
namespace {

Json requestJson(const AuthPromptRequest& request, const std::optional<std::string>& error) {
  Json out = Json::object();
  out["title"] = request.title;
  out["text"] = request.text;
  Json details = Json::array();
  for (const AuthPromptDetail& detail : request.details) {
    Json d = Json::object();
    d["label"] = detail.label;
    d["value"] = detail.value;
    details.asArray().push_back(std::move(d));
  }
  out["details"] = std::move(details);
  // Optional fields are left out when unset, not sent as null.
  if (request.sentAt) out["sentAt"] = request.sentAt->toISOString();
  if (request.qrCode) out["qrCode"] = *request.qrCode;
  out["placeholder"] = request.placeholder;
  out["confirmLabel"] = request.confirmLabel;
  out["digitsOnly"] = request.digitsOnly;
  if (error) out["error"] = *error;
  return out;
}

}  // namespace

PagePrompt::PagePrompt(boost::asio::any_io_executor executor, std::function<void(std::string)> push)
    : executor_(std::move(executor)), push_(std::move(push)) {}

Task<std::optional<std::string>> PagePrompt::askForCode(const AuthPromptRequest& request) {
  std::optional<std::string> error = request.error;
  for (;;) {
    // Each round takes a new id, so an answer meant for an earlier round cannot settle this one.
    const std::int64_t id = nextId_++;
    auto waiting = std::make_shared<Completion<std::optional<std::string>>>(executor_);
    // Entered before the push, so the id is already known when an answer comes.
    waiting_[id] = waiting;
    Json message = Json::object();
    message["type"] = "auth-prompt";
    message["id"] = static_cast<double>(id);
    message["request"] = requestJson(request, error);
    push_(marshal(message));
    std::optional<std::string> entry = co_await waitFor(waiting);
    waiting_.erase(id);
    // No entry means cancelled and skips validation; without a validator any entry is accepted.
    if (!entry || !request.validate) co_return entry;
    error = request.validate(*entry);
    if (!error) co_return entry;
  }
}

bool PagePrompt::answer(std::int64_t id, std::optional<std::string> value) {
  const auto it = waiting_.find(id);
  if (it == waiting_.end()) return false;
  it->second->resolve(std::move(value));
  return true;
}

void PagePrompt::cancelAll() {
  // Resolving with no value makes each waiting askForCode return nothing, and it removes its own
  // entry when it resumes.
  for (auto& [id, waiting] : waiting_) waiting->resolve(std::nullopt);
}

}  // namespace qv::desktop
