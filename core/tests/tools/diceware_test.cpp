/*
 * Checks the word lists and the passphrase generator that draws from them. The list tests pin
 * size, spelling and lookup by language key, including the fallback from a regional key to its
 * base language. Most generator tests install a crypto provider that plays back fixed bytes, which
 * makes the chosen words predictable. That provider is global state, so the fixture takes it out
 * again after each test. The last test draws real random bytes and can therefore check only the
 * shape of the result.
 */
#include "quorvane/tools/diceware.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/error.hpp"

namespace qv {
namespace {

// Number of characters (code points) of a UTF-8 text.
std::size_t codePoints(const std::string& text) {
  // Counts the bytes that are not continuation bytes, which have the bit form 10xxxxxx. "ä" is the
  // two bytes C3 A4, and only the first one counts. The text has to be valid UTF-8.
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Empty text gives no parts, and a separator at the very end adds no empty part. Two separators in
// a row do give an empty part between them.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

TEST(WordLists, HaveTheDocumentedShape) {
  struct Case {
    const char* language;
    std::size_t size;
    std::size_t repeats;  // entries equal to an earlier entry
    std::size_t minLength;
    std::size_t maxLength;
    std::size_t hyphenated;
    const char* letters;  // the lower-case letters a word may use besides the hyphen
  };
  // Sizes include repeated entries: German has 7993 entries, 601 of them repeats, and so 7392
  // different words.
  const Case cases[] = {
      {"en", 7776, 0, 3, 9, 4, "a-z"},
      {"de", 7993, 601, 2, 10, 0, "a-zäöüß"},
      {"es", 8821, 0, 2, 9, 0, "a-záéíóúüñ"},
      {"pt", 8779, 0, 2, 9, 422, "a-záàâãçéêíóôõúü"},
      {"fr", 8824, 0, 2, 9, 175, "a-zàâæçéèêëîïôœùûüÿ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    const WordList& words = getWordList(c.language);
    ASSERT_EQ(words.size(), c.size);
    std::map<std::string, int> seen;
    std::size_t repeats = 0;
    std::size_t hyphenated = 0;
    // Starts at the largest value so that the first word replaces it. The size check above has
    // already ruled out an empty list.
    std::size_t shortest = SIZE_MAX;
    std::size_t longest = 0;
    // Words of letters, optionally joined by single hyphens; never a space or an upper-case letter.
    const std::regex word("^(?:" + std::string("[") + c.letters + "]+)(?:-[" + c.letters + "]+)*$");
    for (const auto& w : words) {
      // The old count is tested before it goes up, so the first sighting of a word is no repeat
      // and the second adds one.
      if (seen[w]++ > 0) ++repeats;
      if (w.find('-') != std::string::npos) ++hyphenated;
      shortest = std::min(shortest, codePoints(w));
      longest = std::max(longest, codePoints(w));
      // The pattern is anchored at both ends, so the search has to cover the whole word. It works
      // on bytes: a letter outside ASCII passes as its separate bytes, which the "+" strings
      // together.
      EXPECT_TRUE(std::regex_search(w, word)) << "'" << w << "'";
    }
    EXPECT_EQ(repeats, c.repeats);
    EXPECT_EQ(hyphenated, c.hyphenated);
    // The lengths are bounds, not exact values: a list whose shortest word is longer than
    // minLength still passes.
    EXPECT_GE(shortest, c.minLength);
    EXPECT_LE(longest, c.maxLength);
    // No word may occur three times, so the number of repeats is also the number of words that
    // occur twice.
    for (const auto& [w, count] : seen) EXPECT_LE(count, 2) << w;
  }
}

TEST(WordLists, EnglishIsTheEffLargeList) {
  const WordList& en = getWordList("en");
  // Stops the test on a wrong size, because front(), back() and en[1] must not be used on an empty
  // list.
  ASSERT_EQ(en.size(), 7776u);
  EXPECT_EQ(en.front(), "abacus");
  EXPECT_EQ(en[1], "abdomen");
  EXPECT_EQ(en.back(), "zoom");
  EXPECT_TRUE(std::is_sorted(en.begin(), en.end()));
  // Comparing the words themselves, not just their number, makes a failure show which one is
  // missing or new.
  const std::set<std::string> hyphenated = {"drop-down", "felt-tip", "t-shirt", "yo-yo"};
  std::set<std::string> found;
  for (const auto& w : en)
    if (w.find('-') != std::string::npos) found.insert(w);
  EXPECT_EQ(found, hyphenated);
}

TEST(WordLists, EveryOfferedLanguageHasAList) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"en", "English"}, {"de", "Deutsch"}, {"es", "Español"}, {"pt", "Português"}, {"fr", "Français"}};
  // The loop uses one index for both lists, so their lengths have to agree first. The order of the
  // languages is checked as well.
  ASSERT_EQ(AVAILABLE_LANGUAGES.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(AVAILABLE_LANGUAGES[i].value, expected[i].first);
    EXPECT_EQ(AVAILABLE_LANGUAGES[i].label, expected[i].second);
    EXPECT_FALSE(getWordList(AVAILABLE_LANGUAGES[i].value).empty());
  }
}

TEST(GetWordList, FallsBackAlongTheKey) {
  struct Case {
    const char* key;
    const char* list;  // nullptr: no list
  };
  // Case is ignored and parts are cut off from the right at hyphens, so "en-US-x-private" ends at
  // "en". "x-de" never becomes "de", and "english" has no hyphen at which it could be shortened to
  // "en".
  const Case cases[] = {
      {"de-AT", "de"},   {"pt-BR", "pt"},      {"PT-br", "pt"}, {"EN", "en"},  {"en-US-x-private", "en"},
      {"de-", "de"},     {"zh-CN", nullptr},   {"zh", nullptr}, {"", nullptr}, {"-", nullptr},
      {"x-de", nullptr}, {"english", nullptr},
  };
  for (const auto& c : cases) {
    const WordList& found = getWordList(c.key);
    if (c.list != nullptr) {
      // Compares addresses, not contents: a regional key must give the very same list object as
      // its base language, not a copy.
      EXPECT_EQ(&found, &getWordList(c.list)) << c.key;
    } else {
      // An unknown key gives an empty list and no exception, which the generator relies on when it
      // skips languages without words.
      EXPECT_TRUE(found.empty()) << c.key;
    }
    // Asking again gives the cached list.
    EXPECT_EQ(&getWordList(c.key), &found) << c.key;
  }
}

// Hands out scripted random bytes and leaves everything else to the real provider.
class ScriptedRandom final : public CryptoProvider {
 public:
  explicit ScriptedRandom(std::vector<std::uint8_t> script) : script_(script.begin(), script.end()) {}
  // Takes bytes from the front of the script, continuing across calls, so only the order of the
  // bytes matters and not how many are asked for at once.
  Bytes randomBytes(std::size_t n) override {
    Bytes out(n, 0);
    for (auto& b : out) {
      // Running out has to be an error. Filling up with zeros would look like a valid draw of
      // index 0 and hide that too much was drawn.
      if (script_.empty()) throw Failure("random script used up");
      b = script_.front();
      script_.pop_front();
    }
    return out;
  }
  Bytes hash(BytesView d, const HashParams& p) override { return real_->hash(d, p); }
  SecretBytes generateKey(const AESKeyParams& p) override { return real_->generateKey(p); }
  SecretBytes generateKey(const HMACKeyParams& p) override { return real_->generateKey(p); }
  RSAKeyPair generateKey(const RSAKeyParams& p) override { return real_->generateKey(p); }
  SecretBytes deriveKey(BytesView pw, const PBKDF2Params& p) override { return real_->deriveKey(pw, p); }
  Bytes encrypt(BytesView k, BytesView d, const AESEncryptionParams& p) override {
    return real_->encrypt(k, d, p);
  }
  Bytes encrypt(BytesView k, BytesView d, const RSAEncryptionParams& p) override {
    return real_->encrypt(k, d, p);
  }
  SecretBytes decrypt(BytesView k, BytesView d, const AESEncryptionParams& p) override {
    return real_->decrypt(k, d, p);
  }
  SecretBytes decrypt(BytesView k, BytesView d, const RSAEncryptionParams& p) override {
    return real_->decrypt(k, d, p);
  }
  Bytes sign(BytesView k, BytesView d, const HMACParams& p) override { return real_->sign(k, d, p); }
  Bytes sign(BytesView k, BytesView d, const RSASigningParams& p) override { return real_->sign(k, d, p); }
  bool verify(BytesView k, BytesView s, BytesView d, const HMACParams& p) override {
    return real_->verify(k, s, d, p);
  }
  bool verify(BytesView k, BytesView s, BytesView d, const RSASigningParams& p) override {
    return real_->verify(k, s, d, p);
  }

 private:
  std::deque<std::uint8_t> script_;
  // Created directly and not fetched through getCryptoProvider(), which can return this very
  // object once it is installed; forwarding would then call itself without end.
  std::shared_ptr<CryptoProvider> real_ = makeOpenSSLProvider();
};

// Installs scripted random bytes for one test.
class GeneratePassphrase : public ::testing::Test {
 protected:
  // Each call installs a new provider, so bytes left over from an earlier script are gone.
  void script(std::vector<std::uint8_t> bytes) { setCryptoProvider(std::make_shared<ScriptedRandom>(bytes)); }
  // Runs even when a check in the test has failed, so no later test draws from a used-up script.
  void TearDown() override { setCryptoProvider(nullptr); }
};

TEST_F(GeneratePassphrase, PicksWordsAtTheDrawnIndices) {
  // 7776 words need 13-bit draws of two bytes each; the indices here are 0, 7775, 1 and 2.
  script({0x00, 0x00, 0x1E, 0x5F, 0x00, 0x01, 0x00, 0x02});
  // The bytes form big-endian pairs, so 1E 5F is 30 * 256 + 95 = 7775. The call also fixes the
  // defaults: four English words joined by hyphens.
  EXPECT_EQ(generatePassphrase(), "abacus-zoom-abdomen-abdominal");
}

TEST_F(GeneratePassphrase, DrawsFromTheListsTakenTogether) {
  // German then English: 15769 words, 14-bit draws. Index 7992 is the last German entry,
  // 7993 the first English one and 15768 the last English one.
  const WordList& de = getWordList("de");
  // As pairs these are 7992, 7993, 15768 and 0, which covers both sides of the seam between the
  // two lists and both outer ends.
  script({0x1F, 0x38, 0x1F, 0x39, 0x3D, 0x98, 0x00, 0x00});
  EXPECT_EQ(generatePassphrase(4, " ", {"de", "en"}), de.back() + " abacus zoom " + de.front());
}

TEST_F(GeneratePassphrase, UsesEnglishWhenNoListHasWords) {
  for (const std::vector<std::string>& languages :
       {std::vector<std::string>{}, std::vector<std::string>{"zh-CN"}, std::vector<std::string>{"xx", ""}}) {
    // Needed in every round, because two words of two bytes each use up the whole script.
    script({0x00, 0x00, 0x1E, 0x5F});
    EXPECT_EQ(generatePassphrase(2, "/", languages), "abacus/zoom");
  }
  // A language without a list next to one with a list adds nothing.
  script({0x00, 0x00});
  // If "zh" brought in the English fallback, index 0 would be "abacus", since "zh" comes first in
  // the list of languages.
  EXPECT_EQ(generatePassphrase(1, "-", {"zh", "de-AT"}), getWordList("de").front());
}

TEST_F(GeneratePassphrase, NoWordsDrawNothing) {
  // With an empty script the first byte asked for throws, so this passes only if nothing is drawn.
  script({});
  EXPECT_EQ(generatePassphrase(0), "");
}

TEST(GeneratePassphraseShape, WordCountAndSeparator) {
  const WordList& en = getWordList("en");
  const std::set<std::string> words(en.begin(), en.end());
  for (std::size_t n : {1u, 3u, 4u, 12u}) {
    // None of these separators occurs inside an English word. The default hyphen would cut "yo-yo"
    // in two and upset the count.
    for (char separator : {' ', '_', '/'}) {
      const std::string phrase = generatePassphrase(n, std::string(1, separator));
      const auto parts = split(phrase, separator);
      ASSERT_EQ(parts.size(), n) << phrase;
      for (const auto& p : parts) EXPECT_TRUE(words.count(p)) << p;
    }
  }
  // Some French words contain a hyphen, so the phrase is joined and split with a space to keep
  // them whole.
  const std::string french = generatePassphrase(5, " ", {"fr-CA"});
  const WordList& fr = getWordList("fr");
  const std::set<std::string> frWords(fr.begin(), fr.end());
  for (const auto& p : split(french, ' ')) EXPECT_TRUE(frWords.count(p)) << p;
}

}  // namespace
}  // namespace qv
