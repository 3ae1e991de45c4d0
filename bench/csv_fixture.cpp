// Writes the import benchmark's CSV file for the Node.js baseline:
//   quorvane-csv-fixture FILE N   N synthetic items as a generic CSV file

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "import_fixture.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: quorvane-csv-fixture FILE N\n";
    return 2;
  }
  const int n = std::atoi(argv[2]);
  if (n <= 0) {
    std::cerr << "N must be a positive number\n";
    return 2;
  }
  const std::string text = qv::bench::syntheticCsvText(n);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) {
    std::cerr << "cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
