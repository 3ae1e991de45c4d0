// The strength estimator against zxcvbn 4.4.2 itself (the npm package, run by node): the same score
// for every password of a table that covers each kind of pattern, scripts beyond Latin, characters
// beyond the Basic Multilingual Plane and random strings of every length from 3 to 20.
// A machine without node or without the package (`npm ci` in core/tests/interop) fails this test.

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "quorvane/app/password_strength.hpp"
#include "quorvane/encoding/json.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

const std::vector<std::string>& fixedPasswords() {
  // clang-format off
  static const std::vector<std::string> passwords = {
      // Common passwords and words, with the usual capitals and suffixes.
      "password", "123456", "qwerty", "letmein", "dragon", "monkey", "iloveyou", "trustno1", "sunshine",
      "princess", "football", "baseball", "welcome", "admin", "abc123", "superman", "michael", "jennifer",
      "smith", "johnson", "computer", "internet", "elephant", "butterfly", "chocolate", "Password", "PASSWORD",
      "passWORD", "PaSsWoRd", "Password1", "Summer2019", "Winter2024!", "Jordan23", "charlie1", "hello123",
      "Iloveyou!", "Michelle1988", "monkey12345", "Dragon!!", "qwerty123456",
      // Reversed words.
      "drowssap", "nimda", "yeknom", "ytrewq", "Drowssap1",
      // Keyboard walks on the keyboards and keypads.
      "qweasdzxc", "!QAZ2wsx", "1qaz2wsx", "zxcvbnm", "qwertyuiop", "asdfghjkl", "QWERTY", "qazwsxedc",
      "1q2w3e4r5t", "zaq12wsx", "poiuytrewq", "mnbvcxz", "1qazxsw2", "qweQWE", "!@#$%^&*()", "~!@#$%^",
      "7894561230", "147258369", "159753", "9632147", "/*-+", "0147", "78963214", "aoeuidhtns", "',.pyfgcrl",
      // Dates and years (also with an ideographic and a no-break space as separators).
      "13/05/1997", "19970513", "1.1.91", "05-13-1997", "1997-05-13", "13.05.97", "1305", "010190", "2001",
      "1987", "31121999", "12/31/2049", "1/1/2050", "11_11_1911", "2015_06_04", "99 12 31", "02/30/2000",
      "1111", "john1985", "mary2010!", "12\xE3\x80\x80" "12\xE3\x80\x80" "2000", "19\xC2\xA0" "05\xC2\xA0" "1997",
      // Repeats and sequences.
      "aaa", "aaaaaa", "aaaaaaaaaaaaaaaaaaaa", "abcabcabc", "abcabcabcabc", "aabaabaabaab", "121212",
      "zzzzzzzz", "abcdef", "abcdefghijklmnop", "ZYXWV", "13579", "97531", "9876543210", "acegi", "xyzxyzxyz",
      "!!!!!!", "hahahaha", "lolololol", "aaa111bbb", "abab\nabab", "0123456789",
      // l33t.
      "p@ssw0rd", "P4$$w0rd!", "p4ssw0rd", "l3tm31n", "h4ck3r", "$ecret", "5ecret", "m0nk3y", "dr4g0n", "1337",
      "3l1t3", "b4s3b4ll", "ph0t0gr4ph3r", "tr0ub4dor&3", "Tr0ub4dor&3", "c0mput3r", "@dm1n", "p@$$w0rd123",
      "!l0v3y0u", "s3cur1ty", "1|1|1|", "7r0ub13",
      // Passphrases.
      "correct horse battery staple", "correcthorsebatterystaple", "the quick brown fox", "ilovemydog",
      "Thisismypassword", "purple monkey dishwasher", "open sesame", "let me in please", "to be or not to be",
      // Chinese.
      "你好", "密码", "我爱你", "北京欢迎你", "我爱北京天安门", "好好学习天天向上", "一二三四五六",
      "中华人民共和国万岁", "你好世界", "上海", "春眠不觉晓处处闻啼鸟", "密码密码", "你好你好你好",
      // Other scripts, and the letters whose lower case is ASCII or longer (Kelvin sign, dotted capital I).
      "пароль", "Пароль123", "привет", "contraseña", "mot de passe", "Passwört", "straße", "Ελλάδα", "ΣΟΦΙΑ",
      "こんにちは", "パスワード", "비밀번호", "שלום", "مرحبا", "İstanbul", "PASSİ", "ıiİI", "\xE2\x84\xAAing",
      "password\xE2\x84\xAA", "İpassword",
      // Mixed scripts.
      "password密码", "abc你好123", "Москва2020", "tokyo東京", "love爱", "pass пароль", "José1990",
      // Beyond the Basic Multilingual Plane.
      "😀", "😀😀😀", "🔑password", "password🔑", "🐶🐱🐭🐹", "I❤️NY", "𝔭𝔞𝔰𝔰𝔴𝔬𝔯𝔡", "😀abc😀", "a😀b😀c",
      "👍👍👍👍", "🇫🇷🇩🇪", "𠜎𠜱𠝹", "ab𝟘𝟙𝟚",
      // White space and line separators, short and strong ones, and names every JavaScript object has.
      "", " ", "    ", "a", "1", "!", "aB3$", "pass word", "tab\tpassword", "line\nbreak", "a\xE2\x80\xA8" "b",
      "vG7#qL2!xR9@tK4$", "Xk9$mQ2#vL8@", "zT4!pW7&nR2^", "constructor", "__proto__", "myconstructor1",
      "c0nstructor", "__pr0to__", "rotcurtsnoc",
  };
  // clang-format on
  return passwords;
}

// Random strings of each length from 3 to 20 over several alphabets, the same on every run (the
// generator's output is fixed by the standard; the reduction to an index is done here).
std::vector<std::string> randomPasswords() {
  const std::vector<std::vector<std::string>> alphabets = {
      {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
       "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"},
      {"a", "k", "q", "z", "E", "M", "R", "W", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "n", "s"},
      {"a", "x", "Q", "T", "3", "8", "!", "@", "#", "$", "%", "^", "&", "*", "(", ")", "-",  "_",  "=", "+",
       "[", "]", "{", "}", ";", ":", ",", ".", "<", ">", "/", "?", "|", "~", "`", "'", "\"", "\\", " "},
      {"a", "b", "1", "2", "é", "ß", "你", "好", "Ж", "😀", "🔑", "İ", "ς"},
  };
  std::mt19937 rng(20240513);
  std::vector<std::string> passwords;
  for (std::size_t length = 3; length <= 20; ++length) {
    for (const auto& alphabet : alphabets) {
      for (int copy = 0; copy < 2; ++copy) {
        std::string password;
        for (std::size_t k = 0; k < length; ++k) password += alphabet[rng() % alphabet.size()];
        passwords.push_back(password);
      }
    }
  }
  return passwords;
}

TEST(PasswordStrength, ScoresAsZxcvbnDoes) {
  std::vector<std::string> passwords = fixedPasswords();
  for (std::string& p : randomPasswords()) passwords.push_back(std::move(p));

  Json::Array list;
  for (const std::string& p : passwords) list.emplace_back(p);
  test::TempDir dir;
  const auto in = dir.path() / "passwords.json";
  const auto out = dir.path() / "scores.json";
  test::writeFile(in, marshal(Json(std::move(list))));
  const auto run = test::runNode("zxcvbn_scores.mjs", "'" + in.string() + "' '" + out.string() + "'");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const Json reference = unmarshal(test::readFile(out));
  ASSERT_TRUE(reference.isArray());
  ASSERT_EQ(reference.asArray().size(), passwords.size());

  std::size_t sameScore = 0;
  std::size_t sameVerdict = 0;
  for (std::size_t k = 0; k < passwords.size(); ++k) {
    const auto& pair = reference.asArray()[k].asArray();
    const int expected = static_cast<int>(pair[0].asNumber());
    const int ours = passwordStrengthScore(passwords[k]);
    sameScore += ours == expected ? 1 : 0;
    sameVerdict += (ours < 2) == (expected < 2) ? 1 : 0;
    EXPECT_EQ(ours, expected) << "password " << marshal(Json(passwords[k])) << " (zxcvbn's guesses "
                              << marshal(pair[1]) << ")";
  }
  std::cout << passwords.size() << " passwords: " << sameScore << " with zxcvbn's score, " << sameVerdict
            << " with its verdict (weak below 2)\n";
}

// A byte that starts no well-formed UTF-8 sequence reads as one replacement character (U+FFFD), as it
// counts one code unit towards the length limit.
TEST(PasswordStrength, MalformedUtf8ReadsAsReplacementCharacters) {
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case {
    std::string malformed;
    std::string read;
  };
  const std::vector<Case> cases = {
      {"pass\xFFword", "pass" + replacement + "word"},
      {"\xE4\xBD", replacement + replacement},                   // cut short
      {"\xC0\xAFqwerty", replacement + replacement + "qwerty"},  // overlong
      {"\xED\xA0\x80"
       "abc",
       replacement + replacement + replacement + "abc"},  // encoded surrogate
      {"aaaa\x80\x80\x80\x80", "aaaa" + replacement + replacement + replacement + replacement},
  };
  for (const Case& c : cases)
    EXPECT_EQ(passwordStrengthScore(c.malformed), passwordStrengthScore(c.read)) << marshal(Json(c.read));
}

}  // namespace
}  // namespace qv
