// Opening and committing a vault: the container's AES-GCM data decrypted and read into an item
// collection, and the collection written and encrypted, on the synthetic collection the browser-style
// baseline uses (node js-baseline.mjs N: open_vault, save_vault). A vault is a container whose
// plaintext is its collection's byte form; a simple container with a random key runs the same code.

#include <benchmark/benchmark.h>

#include <string>

#include "quorvane/containers/container.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/model/collection.hpp"
#include "quorvane/model/vault.hpp"
#include "synthetic.hpp"

namespace {

qv::SimpleContainer sealedVault(const std::string& text) {
  qv::SimpleContainer container;
  qv::Bytes key = qv::getCryptoProvider().randomBytes(32);
  container.unlock(key);
  container.setData(qv::asBytes(text));
  return container;
}

void openVault(benchmark::State& state, int n) {
  const std::string text = qv::bench::syntheticCollectionText(n);
  qv::SimpleContainer container = sealedVault(text);
  for (auto _ : state) {
    qv::VaultItemCollection items;
    items.fromPlaintext(container.getData());
    if (items.size() != static_cast<std::size_t>(n)) state.SkipWithError("wrong number of items");
    benchmark::DoNotOptimize(items);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}

void commitVault(benchmark::State& state, int n) {
  const std::string text = qv::bench::syntheticCollectionText(n);
  qv::SimpleContainer container = sealedVault(text);
  qv::VaultItemCollection items;
  items.fromJSON(text);
  for (auto _ : state) {
    // The commit path of every vault: two writers filled at once, encrypted from their buffers.
    qv::runInline(qv::sealItems(items, container));
    // AES-GCM adds its 16-byte tag to the text.
    if (container.encryptedData->size() != text.size() + 16) state.SkipWithError("sealed text differs in size");
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_Vault_Open_10k(benchmark::State& state) { openVault(state, 10000); }
BENCHMARK(BM_Vault_Open_10k)->Unit(benchmark::kMillisecond);

void BM_Vault_Open_100k(benchmark::State& state) { openVault(state, 100000); }
BENCHMARK(BM_Vault_Open_100k)->Unit(benchmark::kMillisecond);

void BM_Vault_Commit_10k(benchmark::State& state) { commitVault(state, 10000); }
BENCHMARK(BM_Vault_Commit_10k)->Unit(benchmark::kMillisecond);

void BM_Vault_Commit_100k(benchmark::State& state) { commitVault(state, 100000); }
BENCHMARK(BM_Vault_Commit_100k)->Unit(benchmark::kMillisecond);

// The parts of a commit: writing alone (two threads) and encrypting alone.
void BM_Vault_Write_10k(benchmark::State& state) {
  const std::string text = qv::bench::syntheticCollectionText(10000);
  qv::VaultItemCollection items;
  items.fromJSON(text);
  for (auto _ : state) {
    qv::JsonWriter first(items.partReserve(), true);
    qv::JsonWriter second(items.partReserve(), true);
    items.writeJSONParts(first, second);
    benchmark::DoNotOptimize(first.size() + second.size());
  }
}
BENCHMARK(BM_Vault_Write_10k)->Unit(benchmark::kMillisecond);

void BM_Vault_Encrypt_10k(benchmark::State& state) {
  const std::string text = qv::bench::syntheticCollectionText(10000);
  qv::SimpleContainer container = sealedVault(text);
  for (auto _ : state) container.setData(qv::asBytes(text));
}
BENCHMARK(BM_Vault_Encrypt_10k)->Unit(benchmark::kMillisecond);

// The parts of an open: decryption alone, reading alone, and dropping an opened collection.
void decryptVault(benchmark::State& state, int n) {
  qv::SimpleContainer container = sealedVault(qv::bench::syntheticCollectionText(n));
  for (auto _ : state) {
    qv::SecretBytes plaintext = container.getData();
    benchmark::DoNotOptimize(plaintext);
  }
}

void readVault(benchmark::State& state, int n) {
  const std::string text = qv::bench::syntheticCollectionText(n);
  for (auto _ : state) {
    qv::VaultItemCollection items;
    items.fromJSON(text);
    benchmark::DoNotOptimize(items);
    state.PauseTiming();
    { qv::VaultItemCollection drop = std::move(items); }
    state.ResumeTiming();
  }
}

void dropVault(benchmark::State& state, int n) {
  const std::string text = qv::bench::syntheticCollectionText(n);
  for (auto _ : state) {
    state.PauseTiming();
    qv::VaultItemCollection items;
    items.fromJSON(text);
    state.ResumeTiming();
    { qv::VaultItemCollection drop = std::move(items); }
  }
}

void BM_Vault_Decrypt_10k(benchmark::State& state) { decryptVault(state, 10000); }
BENCHMARK(BM_Vault_Decrypt_10k)->Unit(benchmark::kMillisecond);
void BM_Vault_Decrypt_100k(benchmark::State& state) { decryptVault(state, 100000); }
BENCHMARK(BM_Vault_Decrypt_100k)->Unit(benchmark::kMillisecond);
void BM_Vault_Read_10k(benchmark::State& state) { readVault(state, 10000); }
BENCHMARK(BM_Vault_Read_10k)->Unit(benchmark::kMillisecond);
void BM_Vault_Read_100k(benchmark::State& state) { readVault(state, 100000); }
BENCHMARK(BM_Vault_Read_100k)->Unit(benchmark::kMillisecond);
void BM_Vault_Drop_10k(benchmark::State& state) { dropVault(state, 10000); }
BENCHMARK(BM_Vault_Drop_10k)->Unit(benchmark::kMillisecond);
void BM_Vault_Drop_100k(benchmark::State& state) { dropVault(state, 100000); }
BENCHMARK(BM_Vault_Drop_100k)->Unit(benchmark::kMillisecond);

// The generic record path on the same data, for comparison.
void BM_Vault_Open_Generic_10k(benchmark::State& state) {
  const std::string text = qv::bench::syntheticCollectionText(10000);
  qv::SimpleContainer container = sealedVault(text);
  for (auto _ : state) {
    qv::SecretBytes plaintext = container.getData();
    qv::VaultItemCollection items;
    items.Serializable::fromBytes(plaintext.view());
    benchmark::DoNotOptimize(items);
  }
}
BENCHMARK(BM_Vault_Open_Generic_10k)->Unit(benchmark::kMillisecond);

void BM_Vault_Commit_Generic_10k(benchmark::State& state) {
  const std::string text = qv::bench::syntheticCollectionText(10000);
  qv::SimpleContainer container = sealedVault(text);
  qv::VaultItemCollection items;
  items.fromJSON(text);
  for (auto _ : state) container.setData(items.Serializable::toBytes());
}
BENCHMARK(BM_Vault_Commit_Generic_10k)->Unit(benchmark::kMillisecond);

// Merging the server's copy of a 10,000-item vault into a local copy with 100 local changes; the
// server's copy has 100 other changed items and 10 removals.
void BM_Collection_Merge_10k(benchmark::State& state) {
  const std::string text = qv::bench::syntheticCollectionText(10000);
  qv::VaultItemCollection local;
  local.fromJSON(text);
  qv::VaultItemCollection remote;
  remote.fromJSON(text);
  std::vector<qv::VaultItem> all(local.begin(), local.end());
  for (std::size_t i = 0; i < 100; ++i) {
    qv::VaultItem changed = all[i * 97];
    changed.name += " (local)";
    local.update(std::move(changed), qv::Timestamp(1'800'000'000'000LL));
    qv::VaultItem other = all[i * 89 + 13];
    other.name += " (server)";
    remote.update(std::move(other), qv::Timestamp(1'800'000'000'000LL));
  }
  for (std::size_t i = 0; i < 10; ++i) remote.removeId(all[i * 999 + 5].id);
  for (auto _ : state) {
    state.PauseTiming();
    qv::VaultItemCollection target = local;
    state.ResumeTiming();
    target.merge(remote);
    benchmark::DoNotOptimize(target);
    state.PauseTiming();
    { qv::VaultItemCollection drop = std::move(target); }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Collection_Merge_10k)->Unit(benchmark::kMillisecond);

}  // namespace
