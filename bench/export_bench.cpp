// Export of the synthetic vault's 10,000 items: the CSV table, and the encrypted container with the
// default key derivation (one million PBKDF2 iterations, which dominate) over the items' raw forms.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quorvane/exchange/export.hpp"
#include "quorvane/model/collection.hpp"
#include "synthetic.hpp"

namespace {

std::vector<qv::VaultItem> syntheticItems(int n) {
  qv::VaultItemCollection collection;
  collection.fromJSON(qv::bench::syntheticCollectionText(n));
  return {collection.begin(), collection.end()};
}

void BM_Export_CSV_10k(benchmark::State& state) {
  const std::vector<qv::VaultItem> items = syntheticItems(10000);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string csv = qv::asCSV(items);
    bytes = csv.size();
    benchmark::DoNotOptimize(csv);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Export_CSV_10k)->Unit(benchmark::kMillisecond);

void BM_Export_PBES2_10k(benchmark::State& state) {
  const std::vector<qv::VaultItem> items = syntheticItems(10000);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = qv::asPBES2Container(items, "export password");
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Export_PBES2_10k)->Unit(benchmark::kMillisecond);

// The same without the key derivation's cost (1,000 iterations): writing and encrypting the items.
void BM_Export_PBES2_10k_FastKey(benchmark::State& state) {
  const std::vector<qv::VaultItem> items = syntheticItems(10000);
  for (auto _ : state) {
    std::string text = qv::asPBES2Container(items, "export password", 1000);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_Export_PBES2_10k_FastKey)->Unit(benchmark::kMillisecond);

}  // namespace
