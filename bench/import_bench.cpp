#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include "import_fixture.hpp"
#include "quorvane/exchange/import.hpp"

namespace {

// Generic CSV import of 100,000 rows: reading the text, guessing the mapping and making the items.
// The Node.js baseline (bench/js/csv-papaparse.mjs) only splits the same file into cells. Dropping the
// result is not timed (the baseline's garbage is collected outside its timing too).
void BM_Import_CSV_100k(benchmark::State& state) {
  const std::string text = qv::bench::syntheticCsvText(100000);
  for (auto _ : state) {
    qv::CsvImportResult result = qv::asCSV(text);
    if (result.items.size() != 100000) state.SkipWithError("wrong number of items");
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    { const qv::CsvImportResult drop = std::move(result); }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Import_CSV_100k)->Unit(benchmark::kMillisecond);

}  // namespace
