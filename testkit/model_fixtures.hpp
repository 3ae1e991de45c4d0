#pragma once
// Fixtures shared by the account, organization, invitation and vault tests: accounts with real keys
// (made once per program, since RSA key generation is slow) and fast key derivation.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorvane/encoding/error.hpp"
#include "quorvane/model/account.hpp"
#include "quorvane/model/org.hpp"
#include "test_support.hpp"

namespace qv::test {

/// Low PBKDF2 iteration count so that password-based tests stay fast.
inline constexpr std::int64_t kFastIterations = 1000;
/// The master password of every fixture account.
inline constexpr const char* kPassword = "correct horse battery staple";

/// A new, initialised and unlocked account.
inline Account makeAccount(std::string id, std::string email, std::string name) {
  Account account;
  account.keyParams.iterations = kFastIterations;
  account.id = std::move(id);
  account.email = std::move(email);
  account.name = std::move(name);
  account.initialize(kPassword);
  return account;
}

/// Fixture accounts (unlocked clones): 0 Alice, 1 Bob, 2 Carol, 3 Dave.
inline Account fixtureAccount(std::size_t index) {
  static const std::vector<Account> all = [] {
    std::vector<Account> out;
    out.push_back(makeAccount("id-alice", "alice@example.com", "Alice"));
    out.push_back(makeAccount("id-bob", "bob@example.com", "Bob"));
    out.push_back(makeAccount("id-carol", "carol@example.com", "Carol"));
    out.push_back(makeAccount("id-dave", "dave@example.com", "Dave"));
    return out;
  }();
  return clone(all.at(index));
}
inline Account alice() { return fixtureAccount(0); }
inline Account bob() { return fixtureAccount(1); }
inline Account carol() { return fixtureAccount(2); }
inline Account dave() { return fixtureAccount(3); }

/// An organization "Acme" initialised by Alice (made once), unlocked by her.
inline Org acmeOrg() {
  static const Org initialized = [] {
    Org org;
    org.id = "org-acme";
    org.name = "Acme";
    org.initialize(fixtureAccount(0));
    return org;
  }();
  Org org = clone(initialized);
  org.unlock(alice());
  return org;
}

/// A copy of the bytes of a secret (to compare it after the secret is gone).
inline Bytes plain(const SecretBytes& s) { return Bytes(s.begin(), s.end()); }

}  // namespace qv::test
