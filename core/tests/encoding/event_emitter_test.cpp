/*
 * Exercises listener registration and delivery by having listeners append to a shared log, then
 * comparing the whole log, so that order, omissions and extra calls all show. Listeners are kept
 * per event name, in order of adding, and identified by their shared pointer. Delivery is
 * synchronous: the log can be read as soon as dispatch returns. The later tests change
 * registrations or dispatch again from inside a listener.
 */
#include "quorvane/encoding/event_emitter.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace {

// An object listener that records what it receives.
class Recorder final : public EventListener {
 public:
  // The log is held by reference, so it must outlive the recorder. Sharing one log among recorders
  // is what makes their relative order visible.
  explicit Recorder(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  // An entry reads name:type:detail, with the detail as canonical JSON, so an event without detail
  // ends in "null".
  void handle(const Event& event) override { log_.push_back(name_ + ":" + event.type + ":" + marshal(event.detail)); }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

TEST(EventEmitter, CallsListenersOfTheTypeInOrderOfAdding) {
  EventEmitter emitter;
  std::vector<std::string> log;
  auto first = std::make_shared<Recorder>(log, "first");
  emitter.addEventListener("progress", first);
  // A plain function takes its place in the same sequence as the listener objects around it.
  emitter.addEventListener("progress", [&](const Event& e) { log.push_back("fn:" + e.type + ":" + marshal(e.detail)); });
  emitter.addEventListener("progress", std::make_shared<Recorder>(log, "third"));
  emitter.addEventListener("done", std::make_shared<Recorder>(log, "other"));

  emitter.dispatch("progress", Json(JsonObject{{"loaded", 5}, {"total", 10}}));
  EXPECT_EQ(log, (std::vector<std::string>{R"(first:progress:{"loaded":5,"total":10})",
                                           R"(fn:progress:{"loaded":5,"total":10})",
                                           R"(third:progress:{"loaded":5,"total":10})"}));

  log.clear();
  emitter.dispatchEvent(Event{"done", Json()});
  // A name without listeners is accepted and leaves the log untouched.
  emitter.dispatch("nobody-listens");
  EXPECT_EQ(log, (std::vector<std::string>{"other:done:null"}));
}

TEST(EventEmitter, AddingTheSameListenerTwiceKeepsOneEntry) {
  EventEmitter emitter;
  int calls = 0;
  // The function is wrapped once, so both additions below pass the same pointer. Wrapping it twice
  // would make two distinct listeners.
  auto listener = makeListener([&](const Event&) { ++calls; });
  emitter.addEventListener("e", listener);
  emitter.addEventListener("e", listener);
  emitter.addEventListener("other", listener);  // another name is another set
  emitter.dispatch("e");
  EXPECT_EQ(calls, 1);

  // One removal removes it; removing again or from a name it never had is harmless.
  emitter.removeEventListener("e", listener);
  emitter.removeEventListener("e", listener);
  emitter.removeEventListener("never", listener);
  emitter.dispatch("e");
  EXPECT_EQ(calls, 1);
  // The registration under "other" was untouched by the removals from "e", so the count rises from
  // 1 to 2.
  emitter.dispatch("other");
  EXPECT_EQ(calls, 2);
}

TEST(EventEmitter, ReaddedListenerGoesToTheEnd) {
  EventEmitter emitter;
  std::vector<std::string> log;
  auto a = std::make_shared<Recorder>(log, "a");
  auto b = std::make_shared<Recorder>(log, "b");
  emitter.addEventListener("e", a);
  emitter.addEventListener("e", b);
  // Removal gives up the old place. If it were remembered, the log would read a, b instead of b,
  // a.
  emitter.removeEventListener("e", a);
  emitter.addEventListener("e", a);
  emitter.dispatch("e");
  EXPECT_EQ(log, (std::vector<std::string>{"b:e:null", "a:e:null"}));
}

TEST(EventEmitter, ListenersMayChangeRegistrationsDuringDelivery) {
  EventEmitter emitter;
  std::vector<std::string> log;
  // Declared before the lambda so that it can be captured by reference; it is filled when
  // addEventListener returns, which must happen before the first dispatch. It also keeps the
  // listener alive while that listener removes itself.
  std::shared_ptr<EventListener> self;
  std::shared_ptr<EventListener> later = makeListener([&](const Event&) { log.push_back("later"); });
  std::shared_ptr<EventListener> added = makeListener([&](const Event&) { log.push_back("added"); });
  self = emitter.addEventListener("e", [&](const Event&) {
    log.push_back("once");
    emitter.removeEventListener("e", self);   // removes itself
    emitter.removeEventListener("e", later);  // and one that has not been called yet
    emitter.addEventListener("e", added);     // joins from the next event on
  });
  emitter.addEventListener("e", later);
  emitter.addEventListener("e", [&](const Event&) { log.push_back("stays"); });

  emitter.dispatch("e");
  // "later" was removed before its turn and must be skipped, while "added" must wait although it
  // joined during this delivery.
  EXPECT_EQ(log, (std::vector<std::string>{"once", "stays"}));
  log.clear();
  emitter.dispatch("e");
  // The second event sees the settled list: "once" is gone, and "added" follows "stays" because it
  // was added after it.
  EXPECT_EQ(log, (std::vector<std::string>{"stays", "added"}));
}

TEST(EventEmitter, NestedDispatchAndNullListener) {
  EventEmitter emitter;
  std::vector<std::string> log;
  emitter.addEventListener("outer", [&](const Event&) {
    log.push_back("outer");
    // Dispatching from within a listener must work on the same emitter, and the inner event is
    // delivered before the outer dispatch returns.
    emitter.dispatch("inner", Json(1));
  });
  emitter.addEventListener("inner", [&](const Event& e) { log.push_back("inner " + marshal(e.detail)); });
  // If the null pointer were stored, the dispatch below would have to call through it.
  emitter.addEventListener("outer", std::shared_ptr<EventListener>());  // ignored
  emitter.dispatch("outer");
  EXPECT_EQ(log, (std::vector<std::string>{"outer", "inner 1"}));
}

}  // namespace
}  // namespace qv
