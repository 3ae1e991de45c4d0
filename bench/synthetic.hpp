#pragma once
// The synthetic vault that the benchmarks share with the browser-style baseline scripts: the same
// generator, the same seed and therefore the same item collection text.

#include <string>

namespace qv::bench {

/// The raw JSON text of a collection of n synthetic items (about 663 bytes per item).
[[nodiscard]] std::string syntheticCollectionText(int n);

/// The host name of item i's URL field, in generation order.
[[nodiscard]] std::string syntheticHost(int i);

}  // namespace qv::bench
