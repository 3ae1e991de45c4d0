// The command-line client as a user runs it: the real quorvane-cli program against a real server,
// with passwords and codes on standard input and results read back through --json.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "cli_runner.hpp"
#include "quorvane/encoding/json.hpp"
#include "server_process.hpp"
#include "test_support.hpp"

namespace qv::e2e {
namespace {

// One person's installation of the client: its own data directory.
class CliUser {
 public:
  CliUser(const ServerProcess& server, std::filesystem::path home, std::string email, std::string password)
      : server_(server), home_(std::move(home)), email(std::move(email)), password(std::move(password)) {
    std::filesystem::create_directories(home_);
  }

  // Runs the client with `args`; `input` is written to its standard input. When `mailed` is set, the
  // newest code mailed to this user during the run is written first (the client asks for it first).
  CliResult run(std::vector<std::string> args, const std::string& input = {}, bool mailed = false) const {
    CliRun run;
    run.words = {QV_CLI_BINARY, "--server", server_.endpoint(), "--data-dir", (home_ / "data").string(), "--password-stdin"};
    run.words.insert(run.words.end(), args.begin(), args.end());
    run.scratch = home_;
    run.input = input;
    if (mailed) run.codeFor = email;
    return runCli(server_, std::move(run));
  }

  // A command that needs the account open: the master password comes first.
  CliResult unlocked(std::vector<std::string> args, const std::string& more = {}) const {
    return run(std::move(args), password + "\n" + more);
  }

  const ServerProcess& server_;
  std::filesystem::path home_;
  std::string email;
  std::string password;
};

#define EXPECT_OK(result) \
  EXPECT_EQ((result).status, 0) << "stdout: " << (result).out << "\nstderr: " << (result).err

struct CliAgainstServer : ::testing::Test {
  test::TempDir dir;
  ServerProcess server{QV_SERVER_BINARY, dir.path() / "server"};
  CliUser alice{server, dir.path() / "alice", "alice@example.org", "correct horse battery"};

  void signup(const CliUser& user) {
    const CliResult r = user.run({"--json", "signup", user.email, "--name", "Tester"}, user.password + "\n" + user.password + "\n", true);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_TRUE(r.json()["ok"].asBool());
  }
};

TEST_F(CliAgainstServer, ItemsFromSignUpToDeletion) {
  signup(alice);
  const Json status = alice.run({"--json", "status"}).json();
  EXPECT_TRUE(status.find("loggedIn")->asBool());
  EXPECT_TRUE(status.find("locked")->asBool()) << "keys are never kept between commands";

  // From a template, with a secret asked for instead of passed as an argument.
  CliResult added = alice.unlocked({"--json", "add", "--name", "Mail", "--template", "web", "--field", "Username=alice@mail.example",
                                    "--field", "Password=?", "--field", "URL=https://mail.example/login", "--tag", "work"},
                                   "s3cret-pass\n");
  EXPECT_OK(added);
  const Json item = added.json();
  const std::string id = item.find("id")->asString();
  ASSERT_EQ(item.find("fields")->asArray().size(), 3u) << added.out;

  const Json listed = alice.unlocked({"--json", "list", "--search", "mail"}).json();
  ASSERT_EQ(listed.asArray().size(), 1u);
  EXPECT_EQ(listed.asArray()[0].find("username")->asString(), "alice@mail.example");

  // Concealed values only with --reveal; the plain output never shows them either.
  const Json masked = alice.unlocked({"--json", "show", id}).json();
  const Json revealed = alice.unlocked({"--json", "show", id, "--reveal"}).json();
  EXPECT_TRUE(masked.find("fields")->asArray()[1].find("value")->isNull());
  EXPECT_EQ(revealed.find("fields")->asArray()[1].find("value")->asString(), "s3cret-pass");
  EXPECT_EQ(alice.unlocked({"show", id}).out.find("s3cret-pass"), std::string::npos);

  EXPECT_OK(alice.unlocked({"edit", id.substr(0, 8), "--set", "Username=alice@new.example", "--add-tag", "mail"}));
  EXPECT_EQ(alice.unlocked({"--json", "list", "--tag", "mail"}).json().asArray().size(), 1u);

  // An attachment goes up encrypted and comes back byte for byte; a name from the server never
  // becomes a path outside the working directory.
  const auto file = dir.path() / "notes.txt";
  std::ofstream(file) << "line one\nline two\n";
  EXPECT_OK(alice.unlocked({"attach", "add", id, file.string()}));
  const CliResult got = alice.unlocked({"attach", "get", id, "notes.txt", "--out", "-"});
  EXPECT_OK(got);
  EXPECT_EQ(got.out, "line one\nline two\n");
  EXPECT_OK(alice.unlocked({"attach", "rm", id, "notes.txt"}));
  EXPECT_TRUE(alice.unlocked({"--json", "show", id}).json().find("attachments")->asArray().empty());

  EXPECT_OK(alice.unlocked({"rm", id, "--yes"}));
  EXPECT_TRUE(alice.unlocked({"--json", "list"}).json().asArray().empty());
}

TEST_F(CliAgainstServer, FailuresAreCodedAndExitNonZero) {
  signup(alice);
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string code;
  } cases[] = {
      {{"--json", "show", "no-such-item"}, alice.password + "\n", 1, "unknown_error"},
      {{"--json", "list"}, "wrong password\n", 1, "decryption_failed"},
      {{"--json", "list", "--bogus"}, "", 2, "usage"},
      {{"--json", "add", "--name", "x", "--template", "nope"}, alice.password + "\n", 2, "usage"},
      {{"--json", "attach", "add", "x", "/nonexistent/file"}, alice.password + "\n", 1, "unknown_error"},
  };
  for (const Case& c : cases) {
    const CliResult r = alice.run(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << c.args.back() << ": " << r.out << r.err;
    const Json answer = r.json();
    const Json* error = answer.find("error");
    ASSERT_NE(error, nullptr) << r.out;
    EXPECT_EQ(error->find("code")->asString(), c.code) << r.out;
    EXPECT_FALSE(error->find("message")->asString().empty());
  }
}

TEST_F(CliAgainstServer, AnOrganizationWithAGroupAndASharedVault) {
  signup(alice);
  const std::string orgId = alice.unlocked({"--json", "org", "create", "Acme"}).json().find("id")->asString();
  EXPECT_OK(alice.unlocked({"org", "group", "Acme", "Admins", "--create", "--add", alice.email}));
  const Json vault = alice.unlocked({"--json", "vault", "create", "Acme", "Shared", "--group", "Admins"}).json();
  ASSERT_TRUE(vault.find("id")) << marshal(vault);
  const Json access = alice.unlocked({"--json", "vault", "access", "Shared"}).json();
  ASSERT_EQ(access.find("groups")->asArray().size(), 1u) << marshal(access);
  EXPECT_EQ(access.find("groups")->asArray()[0].find("name")->asString(), "Admins");

  const Json shown = alice.unlocked({"--json", "org", "show", orgId}).json();
  EXPECT_EQ(shown.find("members")->asArray()[0].find("role")->asString(), "owner");
  EXPECT_EQ(shown.find("groups")->asArray()[0].find("members")->asArray().size(), 1u);

  // Irreversible actions ask first; without a yes nothing changes.
  const CliResult refused = alice.unlocked({"vault", "delete", "Shared"}, "n\n");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(alice.unlocked({"--json", "vaults"}).json().asArray().size(), 2u);
  EXPECT_OK(alice.unlocked({"vault", "delete", "Shared", "--yes"}));
  EXPECT_EQ(alice.unlocked({"--json", "vaults"}).json().asArray().size(), 1u);
  EXPECT_OK(alice.unlocked({"org", "delete", "Acme", "--yes"}));
  EXPECT_TRUE(alice.unlocked({"--json", "org", "list"}).json().asArray().empty());
}

// Every mail the server sent to an address, oldest first.
std::vector<std::string> mailsTo(const ServerProcess& server, const std::string& email) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(server.outbox()))
    if (entry.path().extension() == ".eml") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<std::string> mails;
  for (const auto& file : files) {
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find("To: " + email) != std::string::npos) mails.push_back(text);
  }
  return mails;
}

// Two people share a vault with nothing but the command line: the owner sees the code to hand over,
// the invitee is mailed, finds the invitation and accepts it by the organization's name, and the vault's
// creator keeps access to the vault it shares.
TEST_F(CliAgainstServer, TwoPeopleShareAVaultFromTheCommandLineAlone) {
  const CliUser bob{server, dir.path() / "bob", "bob@example.org", "another correct horse"};
  signup(alice);
  signup(bob);
  EXPECT_OK(alice.unlocked({"org", "create", "Acme"}));
  const CliResult invited = alice.unlocked({"--json", "org", "invite", "Acme", bob.email});
  ASSERT_EQ(invited.status, 0) << invited.err;
  const std::string code = invited.json().asArray().at(0).find("code")->asString();
  EXPECT_EQ(code.size(), 8u);
  // The owner sees the code again with the organization; the invitee's mail names it but holds no code.
  const Json shown = alice.unlocked({"--json", "org", "show", "Acme"}).json();
  EXPECT_EQ(shown.find("invites")->asArray().at(0).find("code")->asString(), code);
  const std::vector<std::string> mails = mailsTo(server, bob.email);
  ASSERT_FALSE(mails.empty());
  EXPECT_NE(mails.back().find("Acme"), std::string::npos) << mails.back();
  EXPECT_NE(mails.back().find(alice.email), std::string::npos) << mails.back();
  EXPECT_EQ(mails.back().find(code), std::string::npos) << mails.back();

  const Json waiting = bob.unlocked({"--json", "org", "invites"}).json();
  ASSERT_EQ(waiting.asArray().size(), 1u) << marshal(waiting);
  EXPECT_EQ(waiting.asArray()[0].find("orgName")->asString(), "Acme");
  const CliResult wrong = bob.unlocked({"org", "accept", "Acme"}, "00000000\n");
  EXPECT_NE(wrong.status, 0);
  EXPECT_NE(wrong.err.find("Wrong confirmation code"), std::string::npos) << wrong.err;
  EXPECT_OK(bob.unlocked({"org", "accept", "acme"}, code + "\n"));
  EXPECT_OK(alice.unlocked({"org", "confirm", "Acme", bob.email}));

  EXPECT_OK(alice.unlocked({"vault", "create", "Acme", "Shared", "--member", bob.email}));
  const Json access = alice.unlocked({"--json", "vault", "access", "Shared"}).json();
  std::vector<std::string> emails;
  for (const Json& member : access.find("members")->asArray()) emails.push_back(member.find("email")->asString());
  std::sort(emails.begin(), emails.end());
  EXPECT_EQ(emails, (std::vector<std::string>{alice.email, bob.email}));
  EXPECT_OK(alice.unlocked({"add", "--name", "Router", "--vault", "Shared", "--field", "Password=hunter22"}));
  EXPECT_OK(bob.unlocked({"sync"}));
  const CliResult seen = bob.unlocked({"--json", "show", "Router", "--reveal"});
  ASSERT_EQ(seen.status, 0) << seen.err;
  EXPECT_NE(seen.out.find("hunter22"), std::string::npos) << seen.out;
}

// The whole path of a new user, as the README and --help lay it out: two accounts share a vault through an
// organization, both edit, an import reaches the other person and a second device, the audit runs without a
// breach service, and an encrypted export brings back what was deleted. Every step says what happened and,
// where something is left to do, what to run next.
TEST_F(CliAgainstServer, ANewUserFromSignUpToRestore) {
  const CliUser bob{server, dir.path() / "bob", "bob@example.org", "another correct horse"};
  signup(alice);
  signup(bob);

  // Sharing.
  EXPECT_OK(alice.unlocked({"org", "create", "Acme"}));
  const CliResult invited = alice.unlocked({"org", "invite", "Acme", bob.email});
  EXPECT_OK(invited);
  EXPECT_NE(invited.out.find("Give each person their code yourself"), std::string::npos) << invited.out;
  EXPECT_NE(invited.out.find("quorvane-cli org confirm"), std::string::npos) << invited.out;
  const std::string code = alice.unlocked({"--json", "org", "show", "Acme"}).json().find("invites")->asArray().at(0).find("code")->asString();
  const CliResult waiting = bob.unlocked({"org", "invites"});
  EXPECT_NE(waiting.out.find("quorvane-cli org accept"), std::string::npos) << waiting.out;
  const CliResult accepted = bob.unlocked({"org", "accept", "Acme"}, code + "\n");
  EXPECT_OK(accepted);
  EXPECT_NE(accepted.out.find("the owner confirms"), std::string::npos) << accepted.out;
  EXPECT_OK(alice.unlocked({"org", "confirm", "Acme", bob.email}));
  EXPECT_OK(alice.unlocked({"vault", "create", "Acme", "Shared", "--member", bob.email}));

  // Edits on both sides meet on the server.
  EXPECT_OK(alice.unlocked({"add", "--name", "Router", "--vault", "Shared", "--field", "Password=hunter22"}));
  EXPECT_OK(bob.unlocked({"sync"}));
  EXPECT_OK(bob.unlocked({"add", "--name", "Printer", "--vault", "Shared", "--field", "Password=toner-7"}));
  EXPECT_OK(bob.unlocked({"edit", "Router", "--set", "Password=hunter23"}));
  EXPECT_OK(alice.unlocked({"edit", "Printer", "--set", "Password=toner-8"}, ""));
  EXPECT_OK(alice.unlocked({"sync"}));
  EXPECT_OK(bob.unlocked({"sync"}));
  for (const CliUser* user : std::vector<const CliUser*>{&alice, &bob}) {
    EXPECT_NE(user->unlocked({"show", "Router", "--reveal"}).out.find("hunter23"), std::string::npos) << user->email;
    EXPECT_NE(user->unlocked({"show", "Printer", "--reveal"}).out.find("toner-8"), std::string::npos) << user->email;
  }

  // An import into the shared vault reaches the other person and a second device.
  const int rows = 1500;
  std::string csv = "name,url,username,password\n";
  for (int i = 0; i < rows; ++i)
    csv += "Site " + std::to_string(i) + ",https://site" + std::to_string(i) + ".example,user" + std::to_string(i) +
           "," + (i < 2 ? std::string("same-Password-2024!") : "pw-" + std::to_string(i * 7919) + "-Zq!x") + "\n";
  const auto file = alice.home_ / "sites.csv";
  std::ofstream(file) << csv;
  const CliResult imported = alice.unlocked({"import", file.string(), "--vault", "Shared"});
  EXPECT_OK(imported);
  EXPECT_NE(imported.out.find("Successfully imported 1500 items."), std::string::npos) << imported.out;
  const auto sharedCount = [](const CliUser& user) {
    return user.unlocked({"--json", "list", "--vault", "Shared"}).json().asArray().size();
  };
  EXPECT_OK(bob.unlocked({"sync"}));
  EXPECT_EQ(sharedCount(bob), std::size_t(rows + 2));
  const CliUser laptop{server, dir.path() / "alice-laptop", alice.email, alice.password};
  EXPECT_OK(laptop.run({"login", alice.email}, alice.password + "\n", true));
  EXPECT_EQ(sharedCount(laptop), std::size_t(rows + 2));

  // The audit without a reachable breach service: the other checks run, and it says the leak check did not.
  const CliResult audit = bob.unlocked({"--breach-service", "http://127.0.0.1:9/range/", "audit"});
  EXPECT_OK(audit);
  EXPECT_NE(audit.out.find("REUSED PASSWORDS (2)"), std::string::npos) << audit.out;
  EXPECT_NE(audit.out.find("Not checked this time"), std::string::npos) << audit.out;

  // Export, delete, restore.
  EXPECT_OK(alice.unlocked({"export", "--vault", "Shared", "--out", (alice.home_ / "shared.pbes2").string()},
                           "backup pass\nbackup pass\n"));
  EXPECT_OK(alice.unlocked({"rm", "Router", "--yes"}));
  EXPECT_EQ(sharedCount(alice), std::size_t(rows + 1));
  EXPECT_OK(alice.unlocked({"import", (alice.home_ / "shared.pbes2").string(), "--vault", "Shared"}, "backup pass\n"));
  EXPECT_EQ(sharedCount(alice), std::size_t(rows + 2));
  EXPECT_OK(bob.unlocked({"sync"}));
  EXPECT_NE(bob.unlocked({"show", "Router", "--reveal"}).out.find("hunter23"), std::string::npos);
}

// What the desktop's settings and organization pages change is reachable from the command line too.
TEST_F(CliAgainstServer, SettingsTagsAndOrganizationUpkeep) {
  signup(alice);
  EXPECT_OK(alice.unlocked({"settings", "auto-lock-delay", "3"}));
  EXPECT_OK(alice.unlocked({"settings", "report-weak", "off"}));
  const CliResult wrong = alice.unlocked({"settings", "auto-lock-delay", "99"});
  EXPECT_EQ(wrong.status, 2);
  const Json settings = alice.unlocked({"--json", "settings"}).json();
  EXPECT_EQ(settings.find("auto-lock-delay")->asString(), "3");
  EXPECT_EQ(settings.find("report-weak")->asString(), "off");

  EXPECT_OK(alice.unlocked({"add", "--name", "Mail", "--tag", "work"}));
  EXPECT_OK(alice.unlocked({"tag", "work", "--rename", "office", "--color", "#336699", "--unlist"}));
  const Json tag = alice.unlocked({"--json", "tag", "office"}).json();
  ASSERT_TRUE(tag.find("color")) << marshal(tag);
  EXPECT_EQ(tag.find("count")->asNumber(), 1);
  EXPECT_EQ(tag.find("color")->asString(), "#336699");
  EXPECT_TRUE(tag.find("unlisted")->asBool());
  EXPECT_OK(alice.unlocked({"tag", "office", "--delete", "--yes"}));
  EXPECT_TRUE(alice.unlocked({"--json", "list", "--tag", "office"}).json().asArray().empty());

  EXPECT_OK(alice.unlocked({"org", "create", "Acme"}));
  EXPECT_OK(alice.unlocked({"org", "rename", "Acme", "Acme Ltd"}));
  EXPECT_OK(alice.unlocked({"org", "invite", "Acme Ltd", "carol@example.org"}));
  EXPECT_OK(alice.unlocked({"org", "uninvite", "Acme Ltd", "carol@example.org", "--yes"}));
  EXPECT_OK(alice.unlocked({"org", "group", "Acme Ltd", "Ops", "--create"}));
  EXPECT_OK(alice.unlocked({"org", "group", "Acme Ltd", "Ops", "--delete", "--yes"}));
  const Json org = alice.unlocked({"--json", "org", "show", "Acme Ltd"}).json();
  EXPECT_EQ(org.find("name")->asString(), "Acme Ltd");
  EXPECT_TRUE(org.find("invites")->asArray().empty());
  EXPECT_TRUE(org.find("groups")->asArray().empty());
  EXPECT_OK(alice.unlocked({"devices"}));
}

}  // namespace
}  // namespace qv::e2e
