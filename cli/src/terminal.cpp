/*
 * Asks for lines, secrets, confirmations and authentication codes. confirm and TerminalPrompt ask
 * through the virtual readLine, so they work on a remote terminal as well; prompts and notices go
 * to the error stream.
 */
#include "terminal.hpp"

#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "output.hpp"
#include "qr_text.hpp"

namespace qv::cli {

Terminal::Terminal(std::istream& in, std::ostream& out, std::ostream& err, bool interactive)
    : in_(in), out_(out), err_(err), interactive_(interactive) {}

std::optional<std::string> Terminal::readLine(const std::string& prompt) {
  err_ << prompt << std::flush;
  std::string line;
  if (!std::getline(in_, line)) {
    err_ << "\n";
    return std::nullopt;
  }
  // Input with CRLF line ends would otherwise give "y\r", which confirm does not accept.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> Terminal::readSecret(const std::string& prompt) {
  // Echo is switched on standard input's terminal, so that must also be the stream being read.
  const bool hide = interactive_ && &in_ == &std::cin && ::isatty(STDIN_FILENO);
  termios saved{};
  if (hide && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::optional<std::string> line = readLine(prompt);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The user's Enter was not echoed, so the line break is written here.
    err_ << "\n";
    return line;
  }
  return readLine(prompt);
}

bool Terminal::canAsk() const {
  return &in_ == &std::cin && ::isatty(STDIN_FILENO) != 0;
}

bool Terminal::confirm(const std::string& question) {
  std::optional<std::string> answer = readLine(question + " [y/N] ");
  // Anything else, an empty line or "Yes" included, counts as no.
  return answer && (*answer == "y" || *answer == "Y" || *answer == "yes");
}

void wipe(std::string& secret) noexcept {
  // Volatile writes are kept although the text is cleared right after; clearing first would make
  // size() 0 and skip them.
  volatile char* p = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

Task<std::optional<std::string>> TerminalPrompt::askForCode(const AuthPromptRequest& request) {
  std::ostream& err = terminal_.err();
  // The texts may carry what the server sent.
  err << "\n" << printable(request.title) << "\n" << printable(request.text, true) << "\n";
  for (const AuthPromptDetail& detail : request.details)
    err << "  " << printable(detail.label) << " " << printable(detail.value) << "\n";
  if (request.qrCode) {
    // Drawn for a phone to scan; the address itself follows for typing it in by hand.
    const std::string drawn = qrText(*request.qrCode, terminal_.canAsk());
    if (!drawn.empty()) err << drawn;
    err << "  " << printable(*request.qrCode, true) << "\n";
  }
  if (request.error) err << printable(*request.error, true) << "\n";
  for (;;) {
    // readLine blocks and nothing is awaited here, so the thread stands still until the answer. A
    // refused code is asked for again without limit; an empty line or the end of input gives up.
    std::optional<std::string> entry = terminal_.readLine((request.placeholder.empty() ? std::string("Code") : request.placeholder) + ": ");
    if (!entry || entry->empty()) co_return std::nullopt;
    if (request.validate) {
      if (std::optional<std::string> problem = request.validate(*entry)) {
        err << printable(*problem, true) << "\n";
        continue;
      }
    }
    co_return entry;
  }
}

}  // namespace qv::cli
