#pragma once
// User-visible texts: English source texts passed through one translation hook, with numbered
// placeholders "{0}", "{1}", ... The views install the real translation; until then texts stay English.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// Looks up the translation of a source text (without placeholders filled in).
using TranslationHook = std::function<std::string(std::string_view source)>;

/// Installs the translation hook (an empty hook restores the English source texts).
void setTranslationHook(TranslationHook hook);

/// The translated text with "{n}" replaced by the n-th parameter.
[[nodiscard]] std::string translate(std::string_view source, const std::vector<std::string>& params = {});

}  // namespace qv
