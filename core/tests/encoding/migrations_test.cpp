/*
 * Checks how stored records move between format versions 3.0.14, 3.1.0 and 4.0.0. Two small record
 * classes go the usual way: reading with fromJSON upgrades the raw form before the members are
 * filled, and toRaw with a version takes it back down. The later tests call upgrade and downgrade
 * directly on raw Json, with the kind passed as a text. Both ways rest on compareVersions, whose
 * order is tested first.
 */
#include <gtest/gtest.h>

#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/migrations.hpp"
#include "quorvane/encoding/serializable.hpp"

namespace {

using qv::Json;

// Stand-ins with the kinds that have migration steps; the real records keep the same member names.
class AccountLike : public qv::Serializable {
  // The kind text selects the migration steps, so it has to match the kind the steps are written
  // for; the class name plays no part.
  QV_RECORD("account")
 public:
  Json mainVault;
  Json orgs = Json::array();
  static qv::FieldTable makeFields() {
    return qv::Fields<AccountLike>().add("mainVault", &AccountLike::mainVault).add("orgs", &AccountLike::orgs).build();
  }
};

class MemberLike : public qv::Serializable {
  QV_RECORD("orgmember")
 public:
  // Version 3.1.0 calls this member "id"; the upgrade renames it.
  std::string accountId;
  std::string email;
  std::int64_t role = 2;
  std::string status = "active";
  static qv::FieldTable makeFields() {
    return qv::Fields<MemberLike>()
        .add("accountId", &MemberLike::accountId)
        .add("email", &MemberLike::email)
        .add("role", &MemberLike::role)
        .add("status", &MemberLike::status)
        .build();
  }
};

TEST(Migrations, VersionOrder) {
  EXPECT_LT(qv::compareVersions("3.0.14", "3.1.0"), 0);
  EXPECT_LT(qv::compareVersions("3.1.0", "4.0.0"), 0);
  EXPECT_EQ(qv::compareVersions("4.0.0", "4.0.0"), 0);
  EXPECT_GT(qv::compareVersions("4.0.1", "4.0.0"), 0);
  // Parts are padded to three digits before comparing, so "010" comes after "009". As plain text
  // "10" would sort before "9".
  EXPECT_GT(qv::compareVersions("10.0.0", "9.9.9"), 0);
  // The order is that of the padded forms ("004,000" before "004,000,000"; "1000" before "999").
  EXPECT_LT(qv::compareVersions("4.0", "4.0.0"), 0);
  EXPECT_GT(qv::compareVersions("4.0.0", "4.0"), 0);
  EXPECT_LT(qv::compareVersions("1000.0.0", "999.0.0"), 0);
  // An empty part pads to "000", the same as "0"; this is also why "4..0" equals "4.0.0" below.
  EXPECT_EQ(qv::compareVersions("", "0"), 0);
  EXPECT_EQ(qv::compareVersions("04.0.0", "4.0.0"), 0);
  EXPECT_EQ(qv::compareVersions("4..0", "4.0.0"), 0);
}

TEST(Migrations, OldAccountIsUpgradedOnReading) {
  auto acc = qv::fromJSON<AccountLike>(R"({"mainVault":"v1","orgs":["o1"],"version":"3.0.14"})");
  EXPECT_EQ(qv::marshal(acc.mainVault), R"({"id":"v1"})");
  EXPECT_EQ(qv::marshal(acc.orgs), R"([{"id":"o1"}])");
  // The input had no kind; writing adds it, together with the current version in place of the one
  // that was read.
  EXPECT_EQ(acc.toJSON(), R"({"mainVault":{"id":"v1"},"orgs":[{"id":"o1"}],"kind":"account","version":"4.0.0"})");
  // Without a version the raw form counts as the earliest.
  auto noVersion = qv::fromJSON<AccountLike>(R"({"mainVault":"v1","orgs":[]})");
  EXPECT_EQ(qv::marshal(noVersion.mainVault), R"({"id":"v1"})");
  // A missing list that the step rewrites is an encoding error.
  EXPECT_THROW((void)qv::fromJSON<AccountLike>(R"({"mainVault":"v1","version":"3.0.14"})"), qv::Err);
}

TEST(Migrations, AccountDowngradeToEarliest) {
  AccountLike acc = qv::fromJSON<AccountLike>(R"({"mainVault":{"id":"v1"},"orgs":[{"id":"o1"}]," version":"4.0.0"})");
  EXPECT_EQ(qv::marshal(acc.toRaw("3.0.14")), R"({"mainVault":"v1","orgs":["o1"],"version":"3.0.14"})");
}

TEST(Migrations, OrgMemberRolesAndStatus) {
  struct Case {
    int role;
    int newRole;
    // Role 3 of version 3.1.0 has no counterpart later: it turns into role 2 with status
    // "suspended". The other roles keep their number and end up "active".
    const char* status;
  } cases[] = {{3, 2, "suspended"}, {1, 1, "active"}, {0, 0, "active"}, {2, 2, "active"}};
  for (const auto& c : cases) {
    auto m = qv::fromJSON<MemberLike>(R"({"id":"acc1","role":)" + std::to_string(c.role) + R"(,"version":"3.1.0"})");
    EXPECT_EQ(m.accountId, "acc1");
    EXPECT_EQ(m.role, c.newRole);
    EXPECT_EQ(m.status, c.status);
  }
  auto suspended = qv::fromJSON<MemberLike>(R"({"id":"acc1","role":3,"version":"3.1.0"})");
  // Going down folds the two members into one again: role 2 with "suspended" becomes role 3. The
  // status and the new name accountId must be gone, which find reports as null.
  Json down = suspended.toRaw("3.1.0");
  EXPECT_EQ(down.find("id")->asString(), "acc1");
  EXPECT_EQ(down.find("role")->asNumber(), 3);
  EXPECT_EQ(down.find("status"), nullptr);
  EXPECT_EQ(down.find("accountId"), nullptr);
}

TEST(Migrations, OrgGroupsTakeEmailsFromMembers) {
  Json raw = qv::unmarshal(
      R"({"members":[{"id":"a1","email":"a@x"},{"id":"a2"}],)"
      R"("groups":[{"name":"g","members":[{"id":"a1"},{"id":"a2"},{"id":"zz"}]}],"version":"3.1.0"})");
  // Emails are looked up in the org's own member list by id. Account a1 has one there, a2 is
  // listed without one and zz is not listed at all, so the last two get an accountId but no email
  // member.
  qv::upgrade("org", raw);
  EXPECT_EQ(qv::marshal(*raw.find("groups")),
            R"([{"name":"g","members":[{"accountId":"a1","email":"a@x"},{"accountId":"a2"},{"accountId":"zz"}]}])");
  qv::downgrade("org", raw, "3.1.0");
  EXPECT_EQ(qv::marshal(*raw.find("groups")), R"([{"name":"g","members":[{"id":"a1"},{"id":"a2"},{"id":"zz"}]}])");
  // An org that lacks the lists the step works on is an error, not an empty result.
  Json noGroups = qv::unmarshal(R"({"version":"3.1.0"})");
  EXPECT_THROW(qv::upgrade("org", noGroups), qv::Err);
}

TEST(Migrations, VersionsBetweenAndBeforeKnownOnes) {
  // 3.0.20 is not a version with a step of its own, yet it lies before 3.1.0, so the account step
  // still applies. The version is replaced where it stood and the kind is appended at the end.
  Json between = qv::unmarshal(R"({"mainVault":"v","orgs":[],"version":"3.0.20"})");
  qv::upgrade("account", between);
  EXPECT_EQ(qv::marshal(between), R"({"mainVault":{"id":"v"},"orgs":[],"version":"4.0.0","kind":"account"})");
  // Before the earliest known version nothing is touched, not even the version. That is why the
  // missing orgs raises no error here.
  Json ancient = qv::unmarshal(R"({"mainVault":"v","version":"2.0.0"})");
  qv::upgrade("account", ancient);
  EXPECT_EQ(qv::marshal(ancient), R"({"mainVault":"v","version":"2.0.0"})");
}

TEST(Migrations, DowngradeToEarliestRemovesKind) {
  Json raw = qv::unmarshal(R"({"a":1,"kind":"thing","version":"4.0.0"})");
  qv::downgrade("thing", raw, "3.0.14");
  EXPECT_EQ(qv::marshal(raw), R"({"a":1,"version":"3.0.14"})");
}

}  // namespace
