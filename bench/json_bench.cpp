/*
 * Times parsing and writing of a 10,000-item collection, together and apart, and the teardown of a
 * parsed value. The input text is generated before the timed loops, so its cost is not counted.
 */
#include <benchmark/benchmark.h>

#include <memory>

#include "quorvane/encoding/json.hpp"
#include "synthetic.hpp"

namespace {

// Order-preserving parse and canonical write of the 10,000-item collection text.
void BM_Json_RoundTrip_10k(benchmark::State& state) {
  const std::string text = qv::bench::syntheticCollectionText(10000);
  for (auto _ : state) {
    std::string out = qv::marshal(qv::unmarshal(text));
    // Compares lengths only, which keeps the check cheap inside the timed loop.
    if (out.size() != text.size()) state.SkipWithError("round trip changed the text");
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_Json_RoundTrip_10k)->Unit(benchmark::kMillisecond);

void BM_Json_Parse_10k(benchmark::State& state) {
  const std::string text = qv::bench::syntheticCollectionText(10000);
  // The parsed value is a temporary, so its destruction is timed too; BM_Json_Destroy_10k shows
  // that share.
  for (auto _ : state) benchmark::DoNotOptimize(qv::unmarshal(text));
}
BENCHMARK(BM_Json_Parse_10k)->Unit(benchmark::kMillisecond);

void BM_Json_Write_10k(benchmark::State& state) {
  const qv::Json value = qv::unmarshal(qv::bench::syntheticCollectionText(10000));
  for (auto _ : state) benchmark::DoNotOptimize(qv::marshal(value));
}
BENCHMARK(BM_Json_Write_10k)->Unit(benchmark::kMillisecond);

// The teardown of a parsed value alone (the parse runs with the timer paused).
void BM_Json_Destroy_10k(benchmark::State& state) {
  const std::string text = qv::bench::syntheticCollectionText(10000);
  for (auto _ : state) {
    state.PauseTiming();
    auto value = std::make_unique<qv::Json>(qv::unmarshal(text));
    state.ResumeTiming();
    // Holding the value by pointer lets its destructor run exactly here, while the timer is on.
    value.reset();
  }
}
BENCHMARK(BM_Json_Destroy_10k)->Unit(benchmark::kMillisecond);

}  // namespace
