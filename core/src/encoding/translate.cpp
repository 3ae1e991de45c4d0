/*
 * Passes source text through an optional, replaceable hook and then fills numbered placeholders
 * from the parameters, so that "{0} of {1}" with 2 and 5 gives "2 of 5".
 */
#include "quorvane/encoding/translate.hpp"

#include <mutex>

namespace qv {
namespace {

std::mutex gMutex;
TranslationHook gHook;

}  // namespace

void setTranslationHook(TranslationHook hook) {
  std::lock_guard lock(gMutex);
  gHook = std::move(hook);
}

std::string translate(std::string_view source, const std::vector<std::string>& params) {
  std::string text;
  {
    // The hook runs with the lock held, so it must not call translate or setTranslationHook
    // itself.
    std::lock_guard lock(gMutex);
    text = gHook ? gHook(source) : std::string(source);
  }
  if (params.empty()) return text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') {
      std::size_t close = text.find('}', i + 1);
      // Accepts one to three characters between the braces, which also keeps n small.
      if (close != std::string::npos && close > i + 1 && close - i <= 4) {
        bool digits = true;
        std::size_t n = 0;
        for (std::size_t k = i + 1; k < close; ++k) {
          if (text[k] < '0' || text[k] > '9') digits = false;
          else n = n * 10 + static_cast<std::size_t>(text[k] - '0');
        }
        if (digits && n < params.size()) {
          out += params[n];
          // Resumes after the brace, so braces inside a parameter are not expanded.
          i = close;
          continue;
        }
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace qv
