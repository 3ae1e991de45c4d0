#include "quorvane/tools/diceware.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "quorvane/crypto/util.hpp"
#include "wordlist_data.hpp"

namespace qv {
namespace {

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

WordList splitLines(const unsigned char* text, std::size_t size) {
  WordList words;
  std::string_view rest(reinterpret_cast<const char*>(text), size);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (!line.empty()) words.emplace_back(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return words;
}

// Lists and the cache of keys asked for, guarded by one mutex. Entries are never removed, so
// references handed out stay valid.
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<WordList>, std::less<>> lists;  // by language of the list
  std::map<std::string, const WordList*, std::less<>> byKey;            // by key asked for
  const WordList empty{};

  // The list of one language, read from the built-in text on first use; nullptr when there is none.
  const WordList* load(std::string_view language) {
    if (auto it = lists.find(language); it != lists.end()) return it->second.get();
    for (std::size_t i = 0; i < detail::embeddedWordListCount; ++i) {
      const auto& embedded = detail::embeddedWordLists[i];
      if (language == embedded.language) {
        auto list = std::make_unique<WordList>(splitLines(embedded.text, embedded.size));
        return lists.emplace(std::string(language), std::move(list)).first->second.get();
      }
    }
    return nullptr;
  }
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

const WordList& getWordList(std::string_view language) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (auto it = r.byKey.find(language); it != r.byKey.end()) return *it->second;

  // "pt-br" tries "pt-br", then "pt"; a key with nothing left to cut has no list.
  std::string key = asciiLower(language);
  const WordList* found = nullptr;
  while (true) {
    found = r.load(key);
    if (found != nullptr) break;
    const std::size_t dash = key.rfind('-');
    if (dash == std::string::npos) break;
    key.erase(dash);
  }
  const WordList* result = found != nullptr ? found : &r.empty;
  r.byKey.emplace(std::string(language), result);
  return *result;
}

std::string generatePassphrase(std::size_t nWords, std::string_view separator,
                               const std::vector<std::string>& languages) {
  std::vector<const WordList*> lists;
  std::size_t total = 0;
  for (const auto& language : languages) {
    const WordList& list = getWordList(language);
    if (list.empty()) continue;
    lists.push_back(&list);
    total += list.size();
  }
  if (total == 0) {
    lists = {&getWordList("en")};
    total = lists.front()->size();
  }

  std::string passphrase;
  for (std::size_t n = 0; n < nWords; ++n) {
    // One index into the lists taken together, as if they were concatenated.
    auto index = static_cast<std::size_t>(randomNumber(0, static_cast<std::int64_t>(total) - 1));
    const WordList* list = lists.front();
    for (const WordList* candidate : lists) {
      list = candidate;
      if (index < candidate->size()) break;
      index -= candidate->size();
    }
    if (n > 0) passphrase += separator;
    passphrase += (*list)[index];
  }
  return passphrase;
}

}  // namespace qv
