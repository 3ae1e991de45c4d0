#pragma once
// The generic CSV file that the import benchmark reads, shared with the Node.js baseline (which reads
// the file that quorvane-csv-fixture writes).

#include <string>

namespace qv::bench {

/// A CSV text with the header "name,tags,Username,Password,URL,Note" and one row per synthetic item
/// (n items), cells quoted where CSV requires it.
[[nodiscard]] std::string syntheticCsvText(int n);

}  // namespace qv::bench
