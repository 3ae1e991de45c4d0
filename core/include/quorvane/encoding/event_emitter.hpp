#pragma once
// A minimal event emitter: named events with a JSON detail, delivered to listeners in the order
// in which they were added.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/encoding/json.hpp"

namespace qv {

/// An event: its name and whatever the sender attaches to it.
struct Event {
  /// The event name that selects the listeners.
  std::string type;
  /// The event's payload (null when there is none).
  Json detail;
};

/// Something that receives events; its identity (the object) is what addEventListener and
/// removeEventListener compare.
class EventListener {
 public:
  virtual ~EventListener() = default;
  /// Receives one event.
  virtual void handle(const Event& event) = 0;
};

/// A listener that calls a function.
class FunctionListener final : public EventListener {
 public:
  /// A listener that calls `fn`.
  explicit FunctionListener(std::function<void(const Event&)> fn) : fn_(std::move(fn)) {}
  /// Calls the function with the event.
  void handle(const Event& event) override;

 private:
  std::function<void(const Event&)> fn_;
};

/// Wraps a function as a listener, to be added to and later removed from an emitter.
[[nodiscard]] std::shared_ptr<EventListener> makeListener(std::function<void(const Event&)> fn);

/// Keeps listeners per event name and calls them when an event is dispatched. Listeners may add and
/// remove listeners (themselves included) while an event is being delivered: a listener removed
/// meanwhile is not called, one added meanwhile waits for the next event. Not thread-safe: use it
/// from one thread (the App event loop). A failure thrown by a listener ends the delivery and
/// propagates to the caller of dispatchEvent.
class EventEmitter {
 public:
  /// Adds a listener for the event name; adding the same listener again keeps the one entry.
  void addEventListener(std::string_view type, std::shared_ptr<EventListener> listener);
  /// Adds a function as a listener; returns the listener to pass to removeEventListener.
  std::shared_ptr<EventListener> addEventListener(std::string_view type, std::function<void(const Event&)> fn);
  /// Removes the listener from the event name if it is there.
  void removeEventListener(std::string_view type, const std::shared_ptr<EventListener>& listener);
  /// Calls every listener of the event's type in the order they were added.
  void dispatchEvent(const Event& event);
  /// Makes an event of that type and detail and dispatches it.
  void dispatch(std::string_view type, Json detail = {});

 private:
  struct Entry {
    std::shared_ptr<EventListener> listener;
    bool removed = false;
  };
  std::map<std::string, std::vector<std::shared_ptr<Entry>>, std::less<>> listeners_;
};

}  // namespace qv
