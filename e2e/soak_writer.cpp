// A client process for the soak to kill while it saves: opens the store given on the command line,
// unlocks with the password read from standard input, then edits and saves an item of its main vault
// (without sending anything) until it is killed. It prints "saving" once the first save is under way.

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "quorvane/app/app.hpp"  // before the asio headers: it brings the coroutine headers in order
#include "quorvane/host/ajax_sender.hpp"
#include "quorvane/host/sqlite_store.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

namespace {

qv::Task<void> saveForever(qv::App& app, std::string password) {
  co_await app.load();
  co_await app.unlock(std::move(password));
  const qv::Vault* vault = app.mainVault();
  if (vault == nullptr || vault->items.size() == 0) {
    std::cout << "nothing to edit" << std::endl;
    std::exit(3);
  }
  const std::string itemId = vault->items.begin()->id;
  std::cout << "saving" << std::endl;
  for (int round = 0;; ++round) {
    std::function<void(qv::VaultItem&)> edit = [round](qv::VaultItem& item) {
      item.name = "interrupted save " + std::to_string(round);
    };
    co_await app.updateItem(itemId, std::move(edit), true, false);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: qv_soak_writer DATABASE ENDPOINT < password\n";
    return 2;
  }
  std::string password;
  std::getline(std::cin, password);
  boost::asio::io_context loop;
  qv::AppOptions options;
  options.storage = std::make_shared<qv::SqliteStore>(argv[1]);
  options.sender = std::make_shared<qv::AjaxSender>(argv[2]);
  qv::App app(loop.get_executor(), options);
  boost::asio::co_spawn(loop, saveForever(app, std::move(password)), [](std::exception_ptr failure) {
    if (!failure) return;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      std::cout << "failed: " << e.what() << std::endl;
    }
    std::exit(1);
  });
  loop.run();
  return 0;
}
