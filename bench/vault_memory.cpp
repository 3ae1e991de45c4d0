// Peak memory of opening a large vault, measured from outside (/usr/bin/time -v):
//   quorvane-vault-memory write FILE N   writes a vault of N synthetic items (the container's raw form
//                                        in FILE, its test key in FILE.key)
//   quorvane-vault-memory open FILE      reads the container, decrypts it and reads the item collection
// The two steps run as separate processes so that the peak of `open` contains nothing of `write`.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "quorvane/containers/container.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/model/collection.hpp"
#include "synthetic.hpp"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

int write(const std::string& path, int n) {
  qv::Bytes key = qv::getCryptoProvider().randomBytes(32);
  qv::SimpleContainer container;
  container.unlock(key);
  {
    std::string text = qv::bench::syntheticCollectionText(n);
    container.setData(qv::asBytes(text));
  }
  writeFile(path, container.toJSON());
  writeFile(path + ".key", qv::bytesToHex(key));
  return 0;
}

int open(const std::string& path) {
  qv::SimpleContainer container;
  {
    std::string text = readFile(path);
    container.fromJSON(text);
  }
  container.unlock(qv::hexToBytes(readFile(path + ".key")));
  qv::VaultItemCollection items;
  {
    qv::SecretBytes plaintext = container.getData();
    container.encryptedData.reset();
    items.fromPlaintext(std::move(plaintext));
  }
  std::printf("items %zu\n", items.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write" && argc == 4) return write(argv[2], std::atoi(argv[3]));
    if (mode == "open" && argc == 3) return open(argv[2]);
    std::cerr << "usage: quorvane-vault-memory write FILE N | open FILE\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "quorvane-vault-memory: " << e.what() << "\n";
    return 1;
  }
}
