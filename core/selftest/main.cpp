// quorvane-selftest: runs the crypto layer's known-answer checks and reports the outcome.

#include <cstdio>
#include <exception>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/error.hpp"

// Turns the outcome of the crypto checks into a process result: status 0 with the number of checks
// on stdout, or status 1 with the reason on stderr. A wrapped original exception is rethrown only
// to read its text.
int main() {
  try {
    const std::size_t checks = qv::cryptoSelfTest();
    std::printf("Quorvane core self-test: crypto known answers OK (%zu checks)\n", checks);
    return 0;
  } catch (const qv::Err& e) {
    std::fprintf(stderr, "Quorvane core self-test FAILED: %s\n", e.message().c_str());
    if (auto original = e.originalError()) {
      try {
        std::rethrow_exception(original);
      } catch (const std::exception& cause) {
        std::fprintf(stderr, "  cause: %s\n", cause.what());
      } catch (...) {
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Quorvane core self-test FAILED: %s\n", e.what());
  }
  return 1;
}
