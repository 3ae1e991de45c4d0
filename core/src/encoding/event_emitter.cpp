/*
 * Delivers events to the listeners registered for their type, in order of registration. listeners_
 * maps a type to shared Entry records; dispatchEvent walks a copy of that list, and removal marks
 * the shared Entry so that a running delivery notices it. A listener added during a delivery is
 * not in the copy and misses that event.
 */
#include "quorvane/encoding/event_emitter.hpp"

#include <algorithm>

namespace qv {

void FunctionListener::handle(const Event& event) {
  if (fn_) fn_(event);
}

std::shared_ptr<EventListener> makeListener(std::function<void(const Event&)> fn) {
  return std::make_shared<FunctionListener>(std::move(fn));
}

void EventEmitter::addEventListener(std::string_view type, std::shared_ptr<EventListener> listener) {
  if (!listener) return;
  auto it = listeners_.find(type);
  if (it == listeners_.end()) it = listeners_.emplace(std::string(type), std::vector<std::shared_ptr<Entry>>{}).first;
  auto& entries = it->second;
  // Listeners are compared by pointer, so the same object is kept once per type.
  const bool present = std::any_of(entries.begin(), entries.end(),
                                   [&](const auto& e) { return e->listener == listener; });
  if (!present) entries.push_back(std::make_shared<Entry>(Entry{std::move(listener), false}));
}

// Wraps fn anew on each call, so adding the same function twice delivers twice. The returned
// listener is the handle that removeEventListener needs.
std::shared_ptr<EventListener> EventEmitter::addEventListener(std::string_view type,
                                                              std::function<void(const Event&)> fn) {
  auto listener = makeListener(std::move(fn));
  addEventListener(type, listener);
  return listener;
}

void EventEmitter::removeEventListener(std::string_view type, const std::shared_ptr<EventListener>& listener) {
  const auto it = listeners_.find(type);
  if (it == listeners_.end()) return;
  auto& entries = it->second;
  const auto pos = std::find_if(entries.begin(), entries.end(),
                                [&](const auto& e) { return e->listener == listener; });
  if (pos == entries.end()) return;
  (*pos)->removed = true;  // a delivery under way skips it
  entries.erase(pos);
  // Has to come last: erasing the map element destroys the vector that entries refers to.
  if (entries.empty()) listeners_.erase(it);
}

void EventEmitter::dispatchEvent(const Event& event) {
  const auto it = listeners_.find(event.type);
  if (it == listeners_.end()) return;
  // A snapshot, so that listeners may change the registrations while the event is delivered.
  const std::vector<std::shared_ptr<Entry>> snapshot = it->second;
  for (const auto& entry : snapshot) {
    // Checked right before each call, since an earlier listener may have removed this one. An
    // exception from a listener ends the delivery.
    if (!entry->removed) entry->listener->handle(event);
  }
}

void EventEmitter::dispatch(std::string_view type, Json detail) {
  dispatchEvent(Event{std::string(type), std::move(detail)});
}

}  // namespace qv
