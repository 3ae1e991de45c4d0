/*
 * Runs the App and its bridge on one event loop thread. Starting builds the objects on the
 * caller's thread, queues the loading coroutine and only then launches the thread. Each page call
 * becomes a coroutine on that loop, and stopping posts the teardown there too before joining.
 */
#include "app_host.hpp"

#include <boost/asio/detached.hpp>
#include <iostream>

#include "quorvane/encoding/translate.hpp"
#include "quorvane/host/ajax_sender.hpp"
#include "quorvane/host/http_breach_service.hpp"
#include "quorvane/host/key_protector_choice.hpp"
#include "translations.hpp"

namespace qv::desktop {

AppHost::AppHost(const ShellOptions& options, std::function<void(std::string)> push)
    : options_(options), push_(std::move(push)) {}

AppHost::~AppHost() { stop(); }

void AppHost::start(std::function<std::optional<std::string>(std::string_view key)> readTable) {
  prompt_ = std::make_shared<PagePrompt>(loop_.get_executor(), push_);
  AppOptions appOptions;
  appOptions.sender = std::make_shared<AjaxSender>(options_.server);
  appOptions.prompt = prompt_;
  appOptions.keyProtector = chooseKeyProtector(options_.dataDir, options_.keyStore);
  appOptions.breachService = makeHttpBreachService(options_.breachService);
  app_ = std::make_unique<App>(loop_.get_executor(), appOptions);
  bridge_ = std::make_unique<Bridge>(*app_, prompt_, push_);
  Json pageConfig = Json::object();
  pageConfig["faviconService"] = options_.faviconService;
  pageConfig["clipboardSeconds"] = options_.clipboardSeconds;
  bridge_->setPageConfig(std::move(pageConfig));
  app_->subscribe([bridge = bridge_.get()](const AppState&) { bridge->publishState(); });

  // Keeps run() from returning whenever the loop is idle between calls.
  work_.emplace(loop_.get_executor());
  boost::asio::co_spawn(
      loop_,
      [this, readTable = std::move(readTable)]() -> Task<void> {
        try {
          co_await app_->load();
        } catch (const std::exception& e) {
          std::cerr << "quorvane: the local data could not be read: " << e.what() << "\n";
        }
        try {
          // The locale comes from the loaded state, so this has to follow load(); after a failed
          // load it still runs with whatever state the App holds.
          if (auto table = loadTranslationTable(app_->state().device.locale, readTable)) {
            auto shared = std::make_shared<const TranslationTable>(std::move(*table));
            setTranslationHook([shared](std::string_view source) {
              const auto it = shared->find(source);
              return it == shared->end() ? std::string(source) : it->second;
            });
          }
        } catch (const std::exception& e) {
          std::cerr << "quorvane: the translation could not be read: " << e.what() << "\n";
        }
        app_->startAutoSync();
        bridge_->publishState();
      },
      boost::asio::detached);
  // Launched last, so the thread sees every member set above without a lock.
  thread_ = std::thread([this] { loop_.run(); });
}

void AppHost::call(std::string message, std::function<void(std::string)> reply) {
  boost::asio::co_spawn(
      loop_,
      [this, message = std::move(message), reply = std::move(reply)]() mutable -> Task<void> {
        // A call that arrives while the state is still being read waits here.
        co_await app_->loaded();
        reply(co_await bridge_->handle(std::move(message)));
      },
      boost::asio::detached);
}

void AppHost::stop() {
  // Makes a second stop harmless, such as the destructor's after an explicit one, and covers a
  // host that was never started.
  if (!thread_.joinable()) return;
  boost::asio::post(loop_, [this] {
    if (app_) {
      app_->stopAutoSync();
      // Locking comes before the bridge goes, because the subscription made in start holds a raw
      // pointer to it.
      app_->lock();
    }
    bridge_.reset();
    app_.reset();
    work_.reset();
    // Ends run() even if suspended coroutines or timers remain; dropping the work guard alone
    // would wait for them.
    loop_.stop();
  });
  thread_.join();
}

}  // namespace qv::desktop
