#pragma once
// The word lists compiled into the program (generated from locale/res/wordlists/ at build time).

#include <cstddef>

namespace qv::detail {

/// One list: its language key and its text (one word per line, UTF-8, each line ending in LF).
struct EmbeddedWordList {
  const char* language;
  const unsigned char* text;
  std::size_t size;
};

/// The lists, one per language.
extern const EmbeddedWordList embeddedWordLists[];
/// How many lists there are.
extern const std::size_t embeddedWordListCount;

}  // namespace qv::detail
