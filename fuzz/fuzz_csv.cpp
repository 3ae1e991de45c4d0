// CSV files from outside: the reader, the generic import and every fixed-column import never crash;
// the only failure they report is INVALID_CSV, and the mapping they hand back reads the file again.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "quorvane/encoding/error.hpp"
#include "quorvane/exchange/import.hpp"

namespace {

// Runs an import; a coded INVALID_CSV failure is fine, anything else is a fault.
template <class Fn>
void expectCleanResult(Fn&& fn) {
  try {
    fn();
  } catch (const qv::Err& e) {
    if (!e.is(qv::ErrorCode::INVALID_CSV)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  for (const bool header : {true, false}) {
    expectCleanResult([&] {
      qv::CsvImportResult first = qv::asCSV(text, {}, header);
      // The handed-back mapping, changed the way the dialog changes it, reads the same rows again.
      std::vector<qv::ItemColumn> columns = first.columns;
      // Every column has one value per item, readable whatever the row's length.
      for (const qv::ItemColumn& column : columns) {
        if (column.values.size() != first.items.size()) std::abort();
        std::size_t bytes = 0;
        for (const std::string_view value : column.values) bytes += value.size();
        if (bytes > text.size()) std::abort();
      }
      if (!columns.empty()) {
        qv::setNameColumn(columns, columns.size() - 1);
        qv::setTagsColumn(columns, std::size_t{0});
        columns[0].type = "";
      }
      if (!columns.empty() && qv::asCSV(text, columns, header).items.size() != first.items.size())
        std::abort();
    });
  }
  for (auto parse : {qv::asLastPass, qv::asDashlane, qv::asKeePass, qv::asNordPass, qv::asICloud,
                     qv::asChrome, qv::asFirefox})
    expectCleanResult([&] { (void)parse(text); });
  (void)qv::guessFormat(qv::ImportFile{"file.csv", std::string(text)});
  return 0;
}
