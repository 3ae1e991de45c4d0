/*
 * Implements the shared test helpers: scratch directories and files, checks on thrown failures,
 * and running Node.js scripts through the shell. The file helpers throw when a file cannot be
 * opened or written, whereas the expectation helpers record mismatches with GoogleTest.
 */
#include "test_support.hpp"

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

#include <gtest/gtest.h>

namespace qv::test {

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (int i = 0; i < 100; ++i) {
    auto candidate = base / ("qv-test-" + std::to_string(rd()) + std::to_string(rd()));
    // create_directory returns false when the directory already exists, so a name that is taken
    // leads to another try and path_ is always a directory made here.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports a failed removal without throwing, which matters in a
  // destructor.
  std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string expectErr(ErrorCode code, const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Err& e) {
    // EXPECT_TRUE does not return on a mismatch, so the message still reaches the caller even when
    // the code is wrong.
    EXPECT_TRUE(e.is(code)) << "got " << e.codeText() << " (" << e.message() << "), want " << wireText(code);
    return e.message();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "got the plain failure \"" << e.what() << "\", want " << wireText(code);
    return {};
  }
  ADD_FAILURE() << "no failure, want " << wireText(code);
  return {};
}

void expectErr(ErrorCode code, const std::function<void()>& fn, std::string_view message) {
  // When fn throws no Err, the inner call returns an empty string, so a non-empty message adds a
  // second failure here.
  EXPECT_EQ(expectErr(code, fn), message);
}

void expectFailure(const std::function<void()>& fn, const std::string& text) {
  try {
    fn();
    ADD_FAILURE() << "no failure, want \"" << text << "\"";
  } catch (const Failure& f) {
    EXPECT_EQ(std::string(f.what()), text);
  } catch (const Err& e) {
    ADD_FAILURE() << "got " << e.codeText() << " (" << e.message() << "), want the plain failure \"" << text << "\"";
  }
}

std::vector<std::string> memberNames(const Json& raw) {
  std::vector<std::string> names;
  for (const auto& [name, value] : raw.asObject()) names.push_back(name);
  return names;
}

std::filesystem::path sourceDir() { return QV_SOURCE_DIR; }

RunResult runNode(const std::string& script, const std::string& args) {
  // The script path is quoted but args is not, so the shell splits "a b" into two arguments.
  std::string cmd = "node '" + (sourceDir() / "core/tests/interop" / script).string() + "' " + args + " 2>&1";
  RunResult result;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) result.output.append(buf.data(), n);
  int status = pclose(pipe);
  // A process ended by a signal has no exit status and gives -1, the same value as when popen
  // fails.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace qv::test
