// The client controller's hot paths on the synthetic vault: unlocking with the master password,
// editing one item with its save (commit, host index, state write), the item search, and a login
// against a local server with both key derivations, and a full security audit. The baselines are the direct PBKDF2 call
// (BM_Pbkdf2_1M_DirectOpenSSL) and the browser-style script (js-baseline.mjs: save_vault,
// index_rebuild, search_2_terms).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "quorvane/app/app.hpp"
#include "quorvane/app/audit.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/crypto/util.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/host/ajax_sender.hpp"
#include "quorvane/host/sqlite_store.hpp"
#include "server_process.hpp"
#include "synthetic.hpp"

namespace {

using namespace qv;
namespace asio = boost::asio;

constexpr const char* kPassword = "correct horse battery staple";

// A server that is never reachable: background synchronisation fails at once, as it does offline.
class OfflineSender final : public Sender {
 public:
  Task<Response> send(const Request&, std::shared_ptr<RequestProgress>) override {
    throw Err(ErrorCode::FAILED_CONNECTION, "offline");
    co_return Response{};
  }
};

std::filesystem::path tempDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-app-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  return pattern;
}

// Runs a task on a loop to completion, then what it started.
template <class T>
void drive(asio::io_context& loop, App& app, Task<T> task) {
  std::exception_ptr failure;
  bool done = false;
  asio::co_spawn(loop, std::move(task), [&](std::exception_ptr e, auto&&...) {
    failure = e;
    done = true;
  });
  loop.restart();
  auto guard = asio::make_work_guard(loop);
  while (!done) loop.run_one();
  bool idle = false;
  asio::co_spawn(loop, app.idle(), [&](std::exception_ptr) { idle = true; });
  while (!idle) loop.run_one();
  if (failure) std::rethrow_exception(failure);
}

// An App over a SQLite store holding a logged-in account (1,000,000 PBKDF2 iterations) whose main
// vault has n synthetic items; locked after setup.
struct LocalApp {
  explicit LocalApp(int n, std::shared_ptr<BreachService> breach = nullptr) : dir(tempDirectory()) {
    AppOptions options;
    options.breachService = std::move(breach);
    options.sender = std::make_shared<OfflineSender>();
    options.storage = std::make_shared<SqliteStore>(dir / "data.db");
    app = std::make_unique<App>(loop.get_executor(), options);
    drive(loop, *app, app->load());

    Account account;
    account.id = uuid();
    account.email = "bench@example.org";
    account.name = "Bench";
    account.initialize(kPassword);
    Vault vault;
    vault.id = uuid();
    vault.name = "My Vault";
    vault.owner = account.id;
    vault.unlock(account);
    vault.items.fromJSON(bench::syntheticCollectionText(n));
    vault.commit();
    account.mainVault.id = vault.id;
    itemId = vault.items.begin()->id;
    app->setState([&](AppState& s) {
      s.account = std::move(account);
      s.vaults = {std::move(vault)};
    });
    drive(loop, *app, app->save());
    app->lock();
  }
  ~LocalApp() {
    app.reset();
    std::filesystem::remove_all(dir);
  }

  std::filesystem::path dir;
  asio::io_context loop;
  std::unique_ptr<App> app;
  std::string itemId;
};

void BM_App_Unlock_10k(benchmark::State& state) {
  LocalApp local(10000);
  for (auto _ : state) {
    drive(local.loop, *local.app, local.app->unlock(kPassword));
    state.PauseTiming();
    if (local.app->mainVault() == nullptr || local.app->mainVault()->items.size() != 10000)
      state.SkipWithError("the vault did not open");
    local.app->lock();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_App_Unlock_10k)->Unit(benchmark::kMillisecond)->Iterations(5);

void editSave(benchmark::State& state, int n) {
  LocalApp local(n);
  drive(local.loop, *local.app, local.app->unlock(kPassword));
  int round = 0;
  for (auto _ : state) {
    std::function<void(VaultItem&)> change = [&](VaultItem& item) { item.name = "edited " + std::to_string(++round); };
    drive(local.loop, *local.app, local.app->updateItem(local.itemId, std::move(change)));
  }
}

void BM_App_EditSave_10k(benchmark::State& state) { editSave(state, 10000); }
BENCHMARK(BM_App_EditSave_10k)->Unit(benchmark::kMillisecond);

void BM_App_EditSave_100k(benchmark::State& state) { editSave(state, 100000); }
BENCHMARK(BM_App_EditSave_100k)->Unit(benchmark::kMillisecond)->Iterations(5);

// The queries a user types at 100,000 items: a two-term search, one letter (almost every item is found
// and sorted), and the empty search (every item).
void queryItems100k(benchmark::State& state, const char* search) {
  LocalApp local(100000);
  drive(local.loop, *local.app, local.app->unlock(kPassword));
  ItemQuery query;
  query.search = search;
  std::size_t found = 0;
  for (auto _ : state) {
    const std::vector<ItemRef> items = local.app->queryItemRefs(query);
    found = items.size();
    benchmark::DoNotOptimize(items.data());
  }
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK_CAPTURE(queryItems100k, Search_Terms, "alpha 12")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(queryItems100k, Search_Letter, "a")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(queryItems100k, All, "")->Unit(benchmark::kMillisecond);

// The first query after an edit: the edited vault's order (and, searching, its texts) is built again.
void queryAfterEdit100k(benchmark::State& state, const char* search) {
  LocalApp local(100000);
  drive(local.loop, *local.app, local.app->unlock(kPassword));
  ItemQuery query;
  query.search = search;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    local.app->setState([&](AppState& s) {
      VaultItem item = *s.vaults[0].items.get(local.itemId);
      item.name = "edited " + std::to_string(++round);
      s.vaults[0].items.update(std::move(item));
    });
    state.ResumeTiming();
    const std::vector<ItemRef> items = local.app->queryItemRefs(query);
    benchmark::DoNotOptimize(items.data());
  }
}
BENCHMARK_CAPTURE(queryAfterEdit100k, All, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(queryAfterEdit100k, Search_Letter, "a")->Unit(benchmark::kMillisecond);

// A range service in memory that answers like the public one: about 800 suffixes per prefix.
class LocalBreachService final : public BreachService {
 public:
  LocalBreachService() {
    for (int i = 0; i < 800; ++i) {
      std::string line = bytesToHex(getCryptoProvider().randomBytes(18)).substr(0, 35);
      for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      body_ += line + ":" + std::to_string(i + 1) + "\r\n";
    }
  }
  Task<std::string> range(std::string) override { co_return body_; }

 private:
  std::string body_;
};

// A full audit of the 10,000-item vault (every item re-examined and written back, the vault committed
// and the state saved), with the breach test answered in memory. The share of the strength estimate is
// measured on the same passwords outside the audit.
void BM_Audit_10k(benchmark::State& state) {
  LocalApp local(10000, std::make_shared<LocalBreachService>());
  drive(local.loop, *local.app, local.app->unlock(kPassword));
  std::vector<std::string> passwords;
  for (const VaultItem& item : local.app->mainVault()->items)
    for (const Field& field : item.fields)
      if (field.type == "password" && !field.value.empty()) passwords.push_back(field.value);
  const auto start = std::chrono::steady_clock::now();
  std::size_t weak = 0;
  for (const std::string& password : passwords) weak += isPasswordWeak(password) ? 1 : 0;
  const double estimateMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  double auditMs = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    drive(local.loop, *local.app, local.app->auditVaults());
    auditMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  }
  auditMs /= static_cast<double>(state.iterations());
  state.counters["passwords"] = static_cast<double>(passwords.size());
  state.counters["weak"] = static_cast<double>(weak);
  state.counters["zxcvbn_ms"] = estimateMs;
  state.counters["zxcvbn_share"] = estimateMs / auditMs;
  state.counters["audited"] = static_cast<double>(local.app->auditedItems().size());
}
BENCHMARK(BM_Audit_10k)->Unit(benchmark::kMillisecond)->Iterations(3);

// Login against a local quorvane-server: the e-mail code is checked outside the timing; the timed part
// is the login itself (both key derivations, the SRP exchange, fetching and opening account and vault).
void BM_App_Login(benchmark::State& state) {
  const std::filesystem::path dir = tempDirectory();
  {
    // One code is mailed per login: more than the default limit per address.
    e2e::ServerProcess server(QV_SERVER_BINARY, dir / "server", {"--max-codes", "20"});
    asio::io_context loop;
    AppOptions options;
    options.sender = std::make_shared<AjaxSender>(server.endpoint());
    options.prompt = std::make_shared<e2e::OutboxPrompt>(server);
    options.storage = std::make_shared<MemoryStorage>();
    App app(loop.get_executor(), options);
    drive(loop, app, app.load());
    const std::string email = "login-bench@example.org";
    AuthRequestOptions verify;
    verify.email = email;
    verify.authenticatorIndex = 0;
    AuthRequestResult verified = [&] {
      std::optional<AuthRequestResult> result;
      auto task = [](App& a, AuthRequestOptions o, std::optional<AuthRequestResult>& out) -> Task<void> {
        out = co_await a.auth().authenticate(std::move(o));
      };
      drive(loop, app, task(app, verify, result));
      return *result;
    }();
    drive(loop, app, app.signup(email, kPassword, "Bench", verified.token));
    drive(loop, app, app.logout());
    for (auto _ : state) {
      state.PauseTiming();
      std::optional<AuthRequestResult> result;
      auto task = [](App& a, AuthRequestOptions o, std::optional<AuthRequestResult>& out) -> Task<void> {
        out = co_await a.auth().authenticate(std::move(o));
      };
      drive(loop, app, task(app, verify, result));
      state.ResumeTiming();
      drive(loop, app, app.login(email, kPassword, result->token));
      state.PauseTiming();
      if (app.state().locked()) state.SkipWithError("not unlocked after login");
      drive(loop, app, app.logout());
      state.ResumeTiming();
    }
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_App_Login)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

