#pragma once
// Helpers shared by the tests: temporary files, the expectations on failures, and running the machine's
// Node.js.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"

namespace qv::test {

/// A fresh temporary directory, removed when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// Writes a file.
void writeFile(const std::filesystem::path& path, const std::string& content);
/// Reads a whole file.
[[nodiscard]] std::string readFile(const std::filesystem::path& path);

/// Result of a finished process.
struct RunResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error together
};

/// Runs `node <source-dir>/core/tests/interop/<script> <args...>` and returns its exit code and output.
[[nodiscard]] RunResult runNode(const std::string& script, const std::string& args);

/// Runs `fn` and expects an Err with `code`; returns the failure's message (records a test failure
/// otherwise: no failure, another code, or a failure of another kind).
std::string expectErr(ErrorCode code, const std::function<void()>& fn);

/// Runs `fn` and expects an Err with `code` and exactly `message`.
void expectErr(ErrorCode code, const std::function<void()>& fn, std::string_view message);

/// Runs `fn` and expects a plain-text failure (`Failure`) with exactly `text`.
void expectFailure(const std::function<void()>& fn, const std::string& text);

/// The member names of a raw object, in order.
[[nodiscard]] std::vector<std::string> memberNames(const Json& raw);

/// The repository's root directory.
[[nodiscard]] std::filesystem::path sourceDir();

}  // namespace qv::test
