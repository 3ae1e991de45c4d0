#pragma once
// The App and its event loop on a thread of their own, with the bridge that the window talks to.

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "bridge.hpp"
#include "page_prompt.hpp"
#include "quorvane/app/app.hpp"
#include "shell_options.hpp"

namespace qv::desktop {

/// Owns the App loop's thread, the App and the bridge.
class AppHost {
 public:
  /// `push` gets every push message for the page, on the App loop (it hands them to the main thread).
  AppHost(const ShellOptions& options, std::function<void(std::string)> push);
  ~AppHost();
  AppHost(const AppHost&) = delete;
  AppHost& operator=(const AppHost&) = delete;

  /// The App loop's executor.
  [[nodiscard]] boost::asio::any_io_executor executor() { return loop_.get_executor(); }
  /// Builds the App over the installed platform, loads its state, installs the texts of its language
  /// (read by `readTable`) and starts periodic synchronisation; runs the loop's thread.
  void start(std::function<std::optional<std::string>(std::string_view key)> readTable);
  /// Runs one bridge call; `reply` gets the answer's text on the App loop.
  void call(std::string message, std::function<void(std::string)> reply);
  /// Stops the loop and joins its thread (the App is destroyed on it).
  void stop();

 private:
  ShellOptions options_;
  std::function<void(std::string)> push_;
  boost::asio::io_context loop_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::thread thread_;
  std::shared_ptr<PagePrompt> prompt_;
  std::unique_ptr<App> app_;
  std::unique_ptr<Bridge> bridge_;
};

}  // namespace qv::desktop
