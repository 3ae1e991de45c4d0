/*
 * Turns a mail into message text and passes it on by one of three routes, picked from the start of
 * the setting. The console and outbox routes write within the caller's `send`. The SMTP route
 * copies the mail into a bounded queue, from which a single worker thread takes one mail at a time
 * and runs a blocking curl transfer for it. The queue's stop flag is also read by the transfer's
 * progress callback, so shutdown cuts a running delivery short.
 */
#include "mailer.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "quorvane/crypto/util.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/timestamp.hpp"
#include "logger.hpp"

namespace qv::server {
namespace {

/// Header values must not carry line breaks (header injection through an address or subject).
std::string headerValue(const std::string& text) {
  std::string out;
  for (char c : text) out += (c == '\r' || c == '\n') ? ' ' : c;
  return out;
}

class ConsoleMailer final : public Mailer {
 public:
  explicit ConsoleMailer(std::string from) : from_(std::move(from)) {}
  void send(const Mail& mail) override {
    // Formatted before the lock is taken; the lock only keeps the messages of concurrent callers
    // from mixing.
    const std::string text = "----- mail -----\n" + formatMessage(mail, from_) + "\n----- end of mail -----\n";
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }

 private:
  std::string from_;
  std::mutex mutex_;
};

class OutboxMailer final : public Mailer {
 public:
  OutboxMailer(std::filesystem::path dir, std::string from) : dir_(std::move(dir)), from_(std::move(from)) {
    std::filesystem::create_directories(dir_);
  }
  void send(const Mail& mail) override {
    // Named by time and a counter so that a directory listing sorts in sending order; written under a
    // temporary name and renamed, so a reader never sees half a message.
    const auto n = counter_.fetch_add(1);
    char name[64];
    // Zero padding makes text order equal number order: counter 7 becomes "000007" and sorts
    // before "000010". The counter restarts at 0 with each mailer, so the random part keeps names
    // apart when two of them share a directory.
    std::snprintf(name, sizeof name, "%013lld-%06llu-", static_cast<long long>(Timestamp::now().millis()),
                  static_cast<unsigned long long>(n));
    const std::string base = std::string(name) + uuid().substr(0, 8);
    const auto tmp = dir_ / (base + ".tmp");
    {
      std::ofstream out(tmp, std::ios::binary);
      out << formatMessage(mail, from_);
      if (!out) throw Err(ErrorCode::SERVER_ERROR, "The mail could not be written.");
    }
    // The block above has closed the stream, so the buffered text is written out before the .eml
    // name appears.
    std::filesystem::rename(tmp, dir_ / (base + ".eml"));
  }

 private:
  std::filesystem::path dir_;
  std::string from_;
  std::atomic<unsigned long long> counter_{0};
};

// The read position within one message. The text is borrowed and must outlive the transfer.
struct UploadState {
  const std::string* text;
  std::size_t offset = 0;
};

// Called by libcurl until it returns 0, which marks the end of the message. With a 16384-byte
// buffer, a 20000-byte text goes out as 16384, then 3616, then 0.
std::size_t readChunk(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<UploadState*>(user);
  const std::size_t n = std::min(size * count, state->text->size() - state->offset);
  std::copy_n(state->text->data() + state->offset, n, buffer);
  state->offset += n;
  return n;
}

// The part between the angle brackets, for the envelope: "Team <x>" gives "x". The search for '>'
// starts at the '<', so the length cannot go negative; text without such a pair is returned whole.
std::string bareAddress(const std::string& text) {
  const auto lt = text.find('<');
  const auto gt = text.find('>', lt == std::string::npos ? 0 : lt);
  if (lt != std::string::npos && gt != std::string::npos) return text.substr(lt + 1, gt - lt - 1);
  return text;
}

/// Stops a transfer once its flag is set (the progress callback runs about once a second while waiting).
int abortWhenSet(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A non-zero result makes libcurl abandon the transfer, and `curl_easy_perform` then returns an
  // error.
  return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

// Delivers one mail per call on a fresh curl handle and blocks until the relay has answered or a
// time limit passes. `abort` may be null; otherwise the flag must outlive this object.
class SmtpMailer final : public Mailer {
 public:
  SmtpMailer(std::string url, std::string from, const std::atomic<bool>* abort)
      : url_(std::move(url)), from_(std::move(from)), abort_(abort) {}
  void send(const Mail& mail) override {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) throw Err(ErrorCode::SERVER_ERROR, "The mail could not be sent.");
    const std::string text = formatMessage(mail, from_);
    UploadState state{&text};
    // Built by appending: GCC 12 at -O3 misreads `"<" + text + ">"` as an overlapping copy (-Wrestrict).
    std::string fromAddress = "<";
    fromAddress.append(bareAddress(from_)).push_back('>');
    std::string toAddress = "<";
    // Unlike the sender, the recipient is not reduced to the part in brackets, so `mail.to` has to
    // be a bare address.
    toAddress.append(headerValue(mail.to)).push_back('>');
    // libcurl keeps only the pointer to this list, so it may be freed only after the transfer.
    curl_slist* recipients = curl_slist_append(nullptr, toAddress.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, fromAddress.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readChunk);
    curl_easy_setopt(curl, CURLOPT_READDATA, &state);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // Keeps libcurl from using signals for its timeouts, which matters because the transfer runs
    // on a worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (abort_ != nullptr) {
      curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenSet);
      curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(abort_));
      // Progress callbacks are off by default; without this the abort flag would never be read.
      curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    if (url_.starts_with("smtp://")) curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    const CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    // Thrown only after the list and the handle are released, so a failed delivery leaks neither.
    if (rc != CURLE_OK) throw Err(ErrorCode::SERVER_ERROR, "The mail could not be sent.");
  }

 private:
  std::string url_;
  std::string from_;
  const std::atomic<bool>* abort_;
};

/// Hands mails to a relay on a thread of its own: a request only queues its mail, so a slow or
/// unreachable relay holds up no request (and no transaction of the store). A full queue refuses the
/// mail at once instead of waiting.
class QueuedMailer final : public Mailer {
 public:
  QueuedMailer(std::string url, std::string from, std::size_t capacity)
      : relay_(std::move(url), std::move(from), &stopping_), capacity_(capacity), worker_([this] { run(); }) {}
  // Sets the flag under the mutex, so the worker cannot miss it between testing its condition and
  // going to sleep. The join waits for a running transfer to notice the flag; mails still queued
  // are dropped.
  ~QueuedMailer() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
  }
  void send(const Mail& mail) override {
    {
      std::lock_guard lock(mutex_);
      if (queue_.size() >= capacity_) {
        logLine("mail queue full; mail not sent");
        throw Err(ErrorCode::SERVER_ERROR, "The mail could not be sent. Please try again later.");
      }
      queue_.push_back(mail);
    }
    wake_.notify_one();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      // Stopping is tested before the queue, so a shutdown does not first work through the waiting
      // mails.
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) {
        if (!queue_.empty()) logLine("stopping with " + std::to_string(queue_.size()) + " mail(s) not sent");
        return;
      }
      const Mail mail = std::move(queue_.front());
      queue_.pop_front();
      // The lock is released during delivery, so callers can go on queueing while the relay is
      // slow. The mail has already left the queue and does not count towards the capacity.
      lock.unlock();
      try {
        relay_.send(mail);
      } catch (const std::exception& e) {
        // An exception leaving the thread would end the process. The failed mail is logged and not
        // tried again.
        logLine(std::string("mail not sent: ") + e.what());
      }
      lock.lock();
    }
  }

  std::atomic<bool> stopping_{false};
  SmtpMailer relay_;
  std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Mail> queue_;
  std::thread worker_;  // last: starts once the rest is built
};

}  // namespace

std::string formatMessage(const Mail& mail, const std::string& from) {
  std::string out;
  out += "From: " + headerValue(from) + "\r\n";
  out += "To: " + headerValue(mail.to) + "\r\n";
  out += "Subject: " + headerValue(mail.subject) + "\r\n";
  out += "Date: " + Timestamp::now().toISOString() + "\r\n";
  out += "Message-ID: <" + uuid() + "@quorvane>\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: text/plain; charset=utf-8\r\n";
  out += "Content-Transfer-Encoding: 8bit\r\n\r\n";
  for (std::size_t i = 0; i < mail.body.size(); ++i) {
    // Turns a bare line feed into CRLF and leaves existing pairs alone: "a\nb" becomes "a\r\nb".
    // The test for i == 0 comes first, so the look back never goes before the start of the body.
    if (mail.body[i] == '\n' && (i == 0 || mail.body[i - 1] != '\r')) out += '\r';
    out += mail.body[i];
  }
  out += "\r\n";
  return out;
}

// The 7 is the length of "outbox:"; the rest of the setting is the directory.
std::unique_ptr<Mailer> makeMailer(const std::string& setting, const std::string& from) {
  if (setting == "console") return std::make_unique<ConsoleMailer>(from);
  if (setting.starts_with("outbox:")) return std::make_unique<OutboxMailer>(setting.substr(7), from);
  if (setting.starts_with("smtp://") || setting.starts_with("smtps://"))
    return std::make_unique<QueuedMailer>(setting, from, kMailQueueCapacity);
  throw Failure("Unknown mail setting: " + setting);
}

}  // namespace qv::server
