// Both halves of one SRP exchange in the 4096-bit group.
#include <benchmark/benchmark.h>

#include "quorvane/containers/srp.hpp"
#include "quorvane/crypto/crypto.hpp"

namespace {

// Runs one client and one server beforehand so each benchmark starts with the other side's public
// value. The server can be set up only after the client has produced v.
struct Fixture {
  qv::Bytes x, v, A, B;
  Fixture() {
    auto& provider = qv::getCryptoProvider();
    x = provider.randomBytes(32);
    qv::srp::Client c;
    c.initialize(x);
    v = *c.v();
    A = *c.A();
    qv::srp::Server s;
    s.initialize(v);
    B = *s.B();
  }
};

void BM_Srp_Client_4096(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    // A new client per iteration keeps the setup inside the timing along with the answer to B.
    qv::srp::Client c;
    c.initialize(f.x);
    c.setB(f.B);
    benchmark::DoNotOptimize(c.M1());
  }
}
BENCHMARK(BM_Srp_Client_4096)->Unit(benchmark::kMillisecond);

void BM_Srp_Server_4096(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    qv::srp::Server s;
    s.initialize(f.v);
    s.setA(f.A);
    benchmark::DoNotOptimize(s.M1());
  }
}
BENCHMARK(BM_Srp_Server_4096)->Unit(benchmark::kMillisecond);

}  // namespace
