// The audit's parts: the strength rule, the range answer's reading and the texts.

#include <gtest/gtest.h>

#include "quorvane/app/audit.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

// A run of one letter is weak at any length, so 101 of them can only pass because of the length
// limit. The last case reaches 101 as 99 + 2, though it is 100 characters to the eye and 103
// bytes.
TEST(Audit, WeaknessFollowsTheEstimateUpToAHundredCharacters) {
  struct Case {
    std::string password;
    bool weak;
  };
  const std::vector<Case> cases = {
      {"password", true},
      {"123456", true},
      {"qwerty", true},
      {"aaaaaaaaaaaaaaaaaaaa", true},
      {std::string(100, 'a'), true},
      {std::string(101, 'a'), false},  // never estimated
      {"vG7#qL2!xR9@tK4$", false},
      {"correct horse battery staple", false},
      // 101 characters counted as the views count them: one four-byte character is two.
      {std::string(99, 'a') + "\xF0\x9F\x98\x80", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isPasswordWeak(c.password), c.weak) << c.password;
  EXPECT_EQ(passwordStrengthScore("password"), 0);
  // These two passwords mark the lowest and the highest score.
  EXPECT_EQ(passwordStrengthScore("vG7#qL2!xR9@tK4$"), 4);
}

TEST(Audit, DigestsAreLowerCaseSha1Hex) {
  EXPECT_EQ(passwordDigest("password"), "5bc321d213e91c51bdc9f308e3206873acf1293f");
}

TEST(Audit, RangeAnswersAreReadLineByLine) {
  const std::string digest = passwordDigest("password");  // 5baa6 1e4c9b93f3f0682250b6cf8331b7ee68fd8
  // A range answer lists only the 35 digits after this prefix, so prefix and rest together must
  // make up the 40 digits of the digest.
  const std::string prefix = digest.substr(0, 5);
  struct Case {
    std::string body;
    bool listed;
  };
  const std::vector<Case> cases = {
      {"1E4C9B93F3F0682250B6CF8331B7EE68FD8:3861493", true},
      {"0018A45C4D1DEF81644B54AB7F969B88D65:1\r\n1E4C9B93F3F0682250B6CF8331B7EE68FD8:1\r\n", true},
      {"1e4c9b93f3f0682250b6cf8331b7ee68fd8:0", true},  // any count
      {"1E4C9B93F3F0682250B6CF8331B7EE68FD8", true},    // no count at all
      {"0018A45C4D1DEF81644B54AB7F969B88D65:1\r\n", false},
      {"1E4C9B93F3F0682250B6CF8331B7EE68FD:1", false},  // one digit short
      {"0018A45C4D1DEF81644B54AB7F969B88D65:1\n1E4C9B93F3F0682250B6CF8331B7EE68FD8:1", false},  // split at CR LF only
      {"", false},
  };
  // Letter case is ignored, since the digest is lower case and answers may be upper case. In the
  // case split by LF alone the body is one line, and what stands before its first colon is the
  // other entry, so nothing is found.
  for (const Case& c : cases) EXPECT_EQ(rangeListsDigest(c.body, prefix, digest), c.listed) << c.body;
}

TEST(Audit, TextsByType) {
  struct Case {
    std::optional<AuditType> type;
    std::string title;
    std::string icon;
    std::string empty;
  };
  const std::vector<Case> cases = {
      {AuditType::WeakPassword, "Weak Passwords", "weak", "You don't have any items with weak passwords!"},
      {AuditType::ReusedPassword, "Reused Passwords", "reused", "You don't have any items with reused passwords!"},
      {AuditType::CompromisedPassword, "Compromised Passwords", "compromised",
       "You don't have any items with compromised passwords!"},
      {AuditType::ExpiredItem, "Expired Items", "expired", "You don't have any expired items!"},
      {std::nullopt, "Insecure", "audit-fail", "You don't have any insecure items!"},
  };
  // No type stands for all findings together, which has its own title, icon and empty text but, as
  // checked below, no description.
  for (const Case& c : cases) {
    EXPECT_EQ(titleTextForAudit(c.type), c.title);
    EXPECT_EQ(iconForAudit(c.type), c.icon);
    EXPECT_EQ(noItemsTextForAudit(c.type), c.empty);
  }
  // Only the beginning is compared, so the rest of the description can be reworded freely.
  EXPECT_TRUE(descriptionForAudit(AuditType::ReusedPassword).starts_with("Using the same password in multiple places"));
  EXPECT_EQ(descriptionForAudit(std::nullopt), "");
}

}  // namespace
}  // namespace qv
