// The command line's everyday behaviour through the real quorvane-cli program against a real server:
// help, naming items by part of their name, confirmations, history, what reaches the terminal,
// one-time codes, file checks, weak master passwords and a damaged local database.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "cli_runner.hpp"
#include "output.hpp"
#include "quorvane/encoding/base32.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/tools/otp.hpp"
#include "server_process.hpp"
#include "test_support.hpp"

namespace qv::e2e {
namespace {

// As a macro it reports a failure at the caller's line, with both output streams of the failed run
// beside it.
#define EXPECT_OK(result) \
  EXPECT_EQ((result).status, 0) << "stdout: " << (result).out << "\nstderr: " << (result).err

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each test gets its own directory and its own running server. `dir` must stay declared before
// `server`, because the server's path is built from it and members are destroyed in reverse order,
// so the server goes before its directory does. The program's data directory outlives single runs,
// which is how a login made by one run serves the next.
struct CliFriction : ::testing::Test {
  test::TempDir dir;
  ServerProcess server{QV_SERVER_BINARY, dir.path() / "server"};
  std::string email = "friction@example.org";
  std::string password = "correct horse battery";

  // The global options go before `args`, so a caller may start its words with "--json" or with the
  // command. With `mailed`, runCli waits for a new mail and writes its code ahead of `input`.
  CliResult run(std::vector<std::string> args, const std::string& input = {}, bool mailed = false) {
    CliRun run;
    run.words = {QV_CLI_BINARY, "--server", server.endpoint(), "--data-dir", (dir.path() / "data").string(),
                 "--password-stdin"};
    run.words.insert(run.words.end(), args.begin(), args.end());
    run.scratch = dir.path();
    run.inDirectory = true;
    run.input = input;
    if (mailed) run.codeFor = email;
    return runCli(server, std::move(run));
  }
  // A run with its input, mailed code and answers given by `how`.
  CliResult runWith(std::vector<std::string> args, CliRun how) {
    // Whatever the caller put in `words`, `scratch` or `inDirectory` is overwritten here;
    // `before`, `input`, `codeFor` and `respond` pass through untouched.
    how.words = {QV_CLI_BINARY, "--server", server.endpoint(), "--data-dir", (dir.path() / "data").string(),
                 "--password-stdin"};
    how.words.insert(how.words.end(), args.begin(), args.end());
    how.scratch = dir.path();
    how.inDirectory = true;
    return runCli(server, std::move(how));
  }
  // The password is the first input line and `more` answers what is asked afterwards, such as a
  // confirmation or a code. It fits only while the account's master password is still `password`.
  CliResult unlocked(std::vector<std::string> args, const std::string& more = {}) {
    return run(std::move(args), password + "\n" + more);
  }
  // The program reads three lines: the mailed code, the new password and its repetition.
  // Afterwards the data directory holds a logged-in account, so later runs need the password
  // alone.
  void signup() {
    const CliResult r = run({"--json", "signup", email}, password + "\n" + password + "\n", true);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  // Returns the new item's id, read from the JSON reply, so that tests can name the item even
  // after its name changes or becomes ambiguous.
  std::string add(std::vector<std::string> args) {
    args.insert(args.begin(), {"--json", "add"});
    const CliResult r = unlocked(args);
    EXPECT_OK(r);
    return r.json().find("id")->asString();
  }
};

TEST(CliOutput, PrintableEscapesWhatCouldDriveATerminal) {
  struct Case {
    std::string text;
    // True for multi-line text such as notes, where newline and tab stay as they are; a carriage
    // return is escaped even then.
    bool body;
    std::string shown;
  };
  const Case cases[] = {
      {"plain text, Ünïcödé ✓", false, "plain text, Ünïcödé ✓"},
      {"\x1b[2J", false, "\\u001b[2J"},
      {"bell\a", false, "bell\\u0007"},
      {"del\x7f", false, "del\\u007f"},
      {"c1 \xc2\x9b" "31m", false, "c1 \\u009b31m"},
      {"\xc2\x85next", false, "\\u0085next"},
      {"a\xe2\x80\xa8" "b\xe2\x80\xa9", false, "a\\u2028b\\u2029"},
      {"\xe2\x80\xae" "evil\xe2\x81\xa6x\xe2\x81\xa9", false, "\\u202eevil\\u2066x\\u2069"},
      {"line\nnext\ttab", false, "line\\u000anext\\u0009tab"},
      {"line\nnext\ttab\r", true, "line\nnext\ttab\\u000d"},
      {"bad \xff\xfe utf8 \xc3", false, "bad \\xff\\xfe utf8 \\xc3"},
      {"overlong \xc0\xaf, surrogate \xed\xa0\x80", false, "overlong \\xc0\\xaf, surrogate \\xed\\xa0\\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(cli::printable(c.text, c.body), c.shown) << c.text;
  // JSON as the writer makes it: the controls it leaves raw become \u escapes, nothing else changes.
  EXPECT_EQ(cli::printableJson("{\"a\":\"x\x7f\xc2\x9b\xe2\x80\xae\",\"b\":\"\\u001b \xc3\xa9\"}"),
            "{\"a\":\"x\\u007f\\u009b\\u202e\",\"b\":\"\\u001b \xc3\xa9\"}");
}

TEST_F(CliFriction, HelpForEveryCommand) {
  // No account exists and the input is empty, so help has to be answered before any login or
  // password is asked for.
  const CliResult overview = run({"--help"});
  EXPECT_OK(overview);
  for (const char* group : {"Account and session:", "Items:", "Organizations:", "Tools:"})
    EXPECT_TRUE(contains(overview.out, group)) << group;
  for (const char* command : {"history ITEM", "restore ITEM N", "reset [--yes]", "vault delete", "org invite"})
    EXPECT_TRUE(contains(overview.out, command)) << command;

  // The flag counts in either spelling and also after other arguments: "rm x -h" prints the usage
  // and removes nothing. "help" followed by a command of one or two words gives the same kind of
  // text.
  const std::vector<std::vector<std::string>> asks = {
      {"show", "--help"}, {"list", "-h"}, {"edit", "--help"},        {"org", "invite", "--help"},
      {"rm", "x", "-h"},  {"help", "totp"}, {"help", "vault", "delete"}, {"signup", "--help"},
  };
  for (const auto& words : asks) {
    const CliResult r = run(words);
    EXPECT_OK(r);
    EXPECT_TRUE(contains(r.out, "Usage: quorvane-cli ")) << words.front() << ": " << r.out;
  }
  const CliResult list = run({"list", "--help"});
  EXPECT_TRUE(contains(list.out, "--search TEXT")) << list.out;
  EXPECT_TRUE(contains(list.out, "--favorites")) << list.out;
  // An option that can be given several times says so in the help of its command.
  EXPECT_TRUE(contains(run({"edit", "--help"}).out, "--set NAME=VALUE  (may be repeated)"));
  // After "--" it is an argument again.
  EXPECT_NE(run({"show", "--", "--help"}).status, 0);
}

// The names overlap on purpose: "mail" is part of three of them, so the cases show when a whole
// name beats a partial match and when a query stays ambiguous.
TEST_F(CliFriction, ItemsByPartOfTheirName) {
  signup();
  const std::string mail = add({"--name", "Mail"});
  const std::string work = add({"--name", "Mail Work"});
  const std::string home = add({"--name", "Mail at Home"});
  const std::string bank = add({"--name", "Big Bank"});
  struct Case {
    std::string query;
    std::string id;  // empty: refused
    // For a refused query, the texts that the error message must contain.
    std::vector<std::string> listed;
  };
  // The trailing space in "ail " matters: "Mail" ends right after those letters and does not
  // match, which leaves exactly "Mail Work" and "Mail at Home". A query for "mail" is contained in
  // three names but equals one of them apart from case, so it is not ambiguous.
  const Case cases[] = {
      {"bank", bank, {}},                               // part of a name, any case
      {"mail", mail, {}},                               // the same name in another case wins
      {"Mail", mail, {}},                               // the exact name wins over names containing it
      {"work", work, {}},
      {work, work, {}},                                 // the id
      {work.substr(0, 8), work, {}},                    // an id prefix
      {"ail ", "", {"Mail Work", "Mail at Home"}},      // ambiguous: the candidates with vault and id
      {"nothing like it", "", {"No item matches"}},
  };
  for (const Case& c : cases) {
    const CliResult r = unlocked({"--json", "show", c.query});
    if (!c.id.empty()) {
      EXPECT_OK(r);
      EXPECT_EQ(r.json().find("id")->asString(), c.id) << c.query;
      continue;
    }
    EXPECT_EQ(r.status, 1) << c.query;
    // With --json the error too is a JSON object on standard output; the plain run below finds its
    // message on the error stream.
    const std::string message = r.json().find("error")->find("message")->asString();
    for (const std::string& part : c.listed) EXPECT_TRUE(contains(message, part)) << message;
  }
  // A command that needs a single item must refuse rather than pick one, and its message gives the
  // full ids, so the user can repeat the command with one of them.
  const CliResult ambiguous = unlocked({"totp", "ail "});
  EXPECT_EQ(ambiguous.status, 1);
  for (const std::string& part : {work, home, std::string("Mail Work  [")}) EXPECT_TRUE(contains(ambiguous.err, part)) << ambiguous.err;
  // Other item commands use the same lookup.
  EXPECT_OK(unlocked({"edit", "big", "--add-tag", "money"}));
  // Only "Mail at Home" contains "home", so a part in another case is enough for a command that
  // changes the item.
  EXPECT_OK(unlocked({"favorite", "home"}));
}

TEST_F(CliFriction, RemovingAsksAndHistoryRestores) {
  signup();
  // Three versions arise: Router with "first", Router with "second", then Home Router with the tag
  // "net". The last is the current one, so the history holds the two before it.
  const std::string id = add({"--name", "Router", "--field", "password:Password=first"});
  EXPECT_OK(unlocked({"edit", "router", "--set", "Password=second"}));
  // The item is still found as "router" after this, now as a part of "Home Router".
  EXPECT_OK(unlocked({"edit", "router", "--name", "Home Router", "--add-tag", "net"}));

  const Json history = unlocked({"--json", "history", "router"}).json();
  // A reference into `history`, which therefore has to stay alive as a named variable.
  const auto& entries = history.find("history")->asArray();
  ASSERT_EQ(entries.size(), 2u) << marshal(history);
  // Entries count from 1, newest first. `changed` names what the edit that replaced the version
  // altered: entry 1 was replaced by the rename and the tag, entry 2 by the new password.
  EXPECT_EQ(entries[0].find("number")->asNumber(), 1);
  EXPECT_EQ(entries[0].find("name")->asString(), "Router");
  EXPECT_EQ(marshal(*entries[0].find("changed")), R"(["name","tags"])");
  EXPECT_EQ(marshal(*entries[1].find("changed")), R"(["Password"])");
  const CliResult text = unlocked({"history", "router"});
  EXPECT_OK(text);
  EXPECT_TRUE(contains(text.out, "  1  ")) << text.out;
  EXPECT_TRUE(contains(text.out, "changed then: Password")) << text.out;

  // Version 2 is the first one: its name and password come back, and the replaced version is kept.
  EXPECT_EQ(unlocked({"restore", "router", "3"}).status, 2);
  EXPECT_OK(unlocked({"restore", "router", "2"}));
  const Json restored = unlocked({"--json", "show", id, "--reveal"}).json();
  EXPECT_EQ(restored.find("name")->asString(), "Router");
  EXPECT_EQ(restored.find("fields")->asArray()[0].find("value")->asString(), "first");
  EXPECT_TRUE(restored.find("tags")->asArray().empty());
  // Restoring adds to the history instead of rewinding it: the two entries become three, and the
  // version just replaced, Home Router, is now the first. Numbers noted before a restore therefore
  // point one entry too low afterwards.
  const Json after = unlocked({"--json", "history", id}).json();
  ASSERT_EQ(after.find("history")->asArray().size(), 3u);
  EXPECT_EQ(after.find("history")->asArray()[0].find("name")->asString(), "Home Router");

  // Without a terminal, and with --json, only --yes confirms a deletion.
  const CliResult refused = unlocked({"rm", "router"}, "y\n");
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(contains(refused.err, "--yes")) << refused.err;
  EXPECT_EQ(unlocked({"--json", "rm", "router"}).status, 1);
  // Both refusals must have left the item in place.
  EXPECT_EQ(unlocked({"--json", "list"}).json().asArray().size(), 1u);
  EXPECT_OK(unlocked({"rm", "router", "--yes"}));
  EXPECT_TRUE(unlocked({"--json", "list"}).json().asArray().empty());
}

// An empty secret must be distinguishable from a hidden one without --reveal: text shows nothing
// instead of the mask, and JSON gives "" instead of null.
TEST_F(CliFriction, EmptyConcealedFieldsShowEmpty) {
  signup();
  const std::string id = add({"--name", "Blank", "--field", "password:Password=", "--field", "pin:PIN=1234"});
  const CliResult shown = unlocked({"show", id});
  EXPECT_TRUE(contains(shown.out, "Password (password): \n")) << shown.out;
  EXPECT_TRUE(contains(shown.out, "PIN (pin): ********\n")) << shown.out;
  // The parsed document is a temporary that ends with this statement, so the fields are kept in a
  // value of their own rather than by reference.
  const Json fields = *unlocked({"--json", "show", id}).json().find("fields");
  EXPECT_EQ(fields.asArray()[0].find("value")->asString(), "");
  EXPECT_TRUE(fields.asArray()[1].find("value")->isNull());
}

TEST_F(CliFriction, NoTerminalControlFromTheVaultReachesTheOutput) {
  signup();
  // It mixes an escape sequence, a bell, the one-character C1 form of the sequence start (U+009B)
  // and a right-to-left override, which would make the end of the name read backwards.
  const std::string hostile = "Evil\x1b[2J\a\xc2\x9b" "31m\xe2\x80\xae" "gpj.exe";
  // The same text is used as name, field label, field value and tag, since each is printed by
  // different commands. The note adds a sequence that sets a terminal's window title.
  const std::string id = add({"--name", hostile, "--field", "text:" + hostile + "=" + hostile, "--field",
                              "note:Notes=line one\nline two\x1b]0;title\a", "--tag", hostile});
  (void)add({"--name", hostile + " two"});
  // With two items containing "Evil", the "show evil" runs are ambiguous and fail, which takes the
  // stored names through the error messages as well, in text and in JSON.
  const std::vector<std::vector<std::string>> commands = {
      {"show", id, "--reveal"}, {"--json", "show", id, "--reveal"}, {"list"}, {"--json", "list"},
      {"tags"},                 {"history", id},                     {"show", "evil"}, {"--json", "show", "evil"},
      {"vaults"},
  };
  for (const auto& words : commands) {
    const CliResult r = unlocked(words);
    // Both streams are searched for the raw bytes. The exit status is not checked, because some of
    // these commands are meant to fail.
    for (const std::string& raw : {std::string("\x1b"), std::string("\a"), std::string("\xc2\x9b"), std::string("\xe2\x80\xae")}) {
      EXPECT_FALSE(contains(r.out, raw)) << words.front() << " " << words.back() << ": " << r.out;
      EXPECT_FALSE(contains(r.err, raw)) << words.front() << " " << words.back() << ": " << r.err;
    }
  }
  const CliResult shown = unlocked({"show", id, "--reveal"});
  EXPECT_TRUE(contains(shown.out, "Name: Evil\\u001b[2J\\u0007\\u009b31m\\u202egpj.exe\n")) << shown.out;
  // A note's body keeps its lines.
  EXPECT_TRUE(contains(shown.out, "line one\nline two\\u001b]0;title\\u0007")) << shown.out;
  // JSON stays JSON: the escapes read back as the stored text.
  EXPECT_EQ(unlocked({"--json", "show", id}).json().find("name")->asString(), hostile);
}

TEST_F(CliFriction, TotpFollowsTheAddress) {
  signup();
  const std::string secret = bytesToBase32(stringToBytes("1234567890123456789012345678901234567890123456789012345678901234"));
  struct Case {
    std::string value;
    // In the order period in seconds, digits, algorithm; `{}` stands for the defaults.
    TotpOptions options;  // digits 0: refused
  };
  // The refused addresses each break one thing: an unknown algorithm, too many digits, a
  // counter-based type, or a secret that is not base32.
  const Case cases[] = {
      {secret, {}},
      {"otpauth://totp/A:b?secret=" + secret + "&algorithm=SHA256&digits=8&period=60", {60, 8, "SHA-256"}},
      {"otpauth://totp/A:b?secret=" + secret + "&algorithm=SHA512&digits=8", {30, 8, "SHA-512"}},
      {"otpauth://totp/A:b?secret=" + secret + "&algorithm=MD5", {30, 0, ""}},
      {"otpauth://totp/A:b?secret=" + secret + "&digits=12", {30, 0, ""}},
      {"otpauth://hotp/A:b?secret=" + secret + "&counter=4", {30, 0, ""}},
      {"not base32 at all!", {30, 0, ""}},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Adding succeeds even for the values that give no code; the refusal comes only when a code is
    // asked for.
    const std::string id = add({"--name", "otp " + std::to_string(++n), "--field", "totp:One-time=" + c.value});
    // Taken on both sides of the run, so the moment the program computed its code lies between the
    // two.
    const std::int64_t before = otpNow();
    const CliResult r = unlocked({"totp", id});
    const std::int64_t after = otpNow();
    if (c.options.digits == 0) {
      EXPECT_EQ(r.status, 1) << c.value << ": " << r.out;
      // Nothing may reach standard output here, where a script would take it for the code.
      EXPECT_TRUE(r.out.empty()) << c.value;
      EXPECT_TRUE(contains(r.err, "No code can be computed")) << r.err;
      continue;
    }
    EXPECT_OK(r);
    const SecretBytes key = decodeSecret(secret);
    // The code is the first output line, without its line end.
    const std::string code = r.out.substr(0, r.out.find('\n'));
    EXPECT_EQ(code.size(), static_cast<std::size_t>(c.options.digits)) << c.value;
    // The period may turn during the run: either code is right.
    EXPECT_TRUE(code == totp(key, before, c.options) || code == totp(key, after, c.options)) << c.value << ": " << code;
  }
}

// The current code of the authenticator-app secret that the program showed ("Secret: ..."), once shown.
std::optional<std::string> codeForShownSecret(const std::string& errors, std::int64_t timeMs = otpNow()) {
  const std::size_t at = errors.find("Secret: ");
  if (at == std::string::npos) return std::nullopt;
  const std::size_t start = at + 8;
  const std::size_t end = errors.find('\n', start);
  // The error stream is read while the program is still writing, so a line without its end may
  // hold half a secret. No answer is given yet and the caller asks again.
  if (end == std::string::npos) return std::nullopt;
  return totp(decodeSecret(errors.substr(start, end - start)), timeMs, {}) + "\n";
}

TEST_F(CliFriction, LoginMethodsAreManagedAndChosenAtLogin) {
  signup();
  EXPECT_TRUE(contains(unlocked({"mfa"}).out, "No login methods of your own"));

  // An authenticator app: the QR code is drawn, its secret and address shown; the code read off it confirms.
  // The server takes each code once: every use answers with a later time step than the one before (the
  // server also takes the next step's code, so this waits only when two steps ahead).
  std::string shown;
  // Below any real time step, so the first use takes the current step.
  std::int64_t lastStep = -1;
  // Runs a command that asks for an app code. The input order is `before`, the code, then `input`:
  // account commands get the password first, a login gets it after the code. `shown` and
  // `lastStep` are captured by reference and carry over from one call to the next.
  const auto withApp = [&](std::vector<std::string> args, std::string before, std::string input = {}) {
    CliRun how;
    how.before = std::move(before);
    how.input = std::move(input);
    how.respond = [&](const std::string& errors) -> std::optional<std::string> {
      // Only the first run shows the secret; its whole error text is kept in `shown`, and later
      // runs, which show none, compute their codes from it at once.
      if (shown.empty() && !codeForShownSecret(errors)) return std::nullopt;
      if (shown.empty()) shown = errors;
      // For example, with the clock in step 100 the first use sends 100 and the second 101
      // straight away; a third would need 102 and waits until the clock reaches 101.
      const std::int64_t step = std::max(getCounter(otpNow()), lastStep + 1);
      while (step > getCounter(otpNow()) + 1) std::this_thread::sleep_for(std::chrono::milliseconds(200));
      lastStep = step;
      // Steps last 30 seconds, so this is the first millisecond of the chosen step.
      return codeForShownSecret(shown, step * 30'000);
    };
    return runWith(std::move(args), std::move(how));
  };
  const CliResult app = withApp({"mfa", "add"}, password + "\n");
  EXPECT_OK(app);
  // Half-block characters, from which the QR code is drawn.
  EXPECT_TRUE(contains(app.err, "\u2584") || contains(app.err, "\u2580")) << app.err;
  EXPECT_TRUE(contains(app.err, "otpauth://totp/")) << app.err;

  // An e-mail method: its code is mailed once the account is open.
  CliRun mailed;
  // The password has to be in `before`: the code is mailed only after the account is unlocked, and
  // `input` is not sent until that mail has come.
  mailed.before = password + "\n";
  mailed.codeFor = email;
  EXPECT_OK(runWith({"mfa", "add", "--type", "email"}, mailed));

  // The types in listed order; the positions that move, test, remove and --method take count from
  // 1 in this order.
  const auto types = [&] {
    std::vector<std::string> out;
    const CliResult r = unlocked({"--json", "mfa"});
    EXPECT_OK(r);
    const Json list = r.json();
    for (const Json& m : list.asArray()) out.push_back(m.find("type")->asString());
    return out;
  };
  EXPECT_EQ(types(), (std::vector<std::string>{"totp", "email"}));
  EXPECT_OK(unlocked({"mfa", "move", "2", "1"}));
  EXPECT_EQ(types(), (std::vector<std::string>{"email", "totp"}));
  // A position outside the list ends with status 2, while a word that names no method ends with 1.
  EXPECT_EQ(unlocked({"mfa", "move", "2", "7"}).status, 2);
  EXPECT_EQ(unlocked({"mfa", "test", "nine"}).status, 1);

  // Testing: the right code passes, a wrong one fails.
  EXPECT_OK(withApp({"mfa", "test", "2"}, password + "\n"));
  EXPECT_NE(unlocked({"mfa", "test", "2"}, "000000\n").status, 0);

  // With an app, e-mail serves only recovery: the listing says so, and login takes the app whether the
  // e-mail method comes first or --method asks for the second.
  EXPECT_TRUE(contains(unlocked({"mfa"}).out, "recovery only")) << unlocked({"mfa"}).out;
  EXPECT_OK(run({"logout"}, password + "\n"));
  EXPECT_OK(withApp({"login", email, "--method", "2"}, {}, password + "\n"));
  EXPECT_OK(run({"logout"}, password + "\n"));
  EXPECT_OK(withApp({"login", email}, {}, password + "\n"));
  // A cancelled code names the way to another method.
  EXPECT_OK(run({"logout"}, password + "\n"));
  // An empty line in place of the code cancels the login.
  const CliResult cancelled = run({"login", email, "--method", "2"}, "\n");
  EXPECT_EQ(cancelled.status, 1);
  EXPECT_TRUE(contains(cancelled.err, "--method 3")) << cancelled.err;
  // Logs in again, since the commands below need an open account.
  EXPECT_OK(withApp({"login", email}, {}, password + "\n"));

  EXPECT_NE(unlocked({"mfa", "remove", "1"}).status, 0);  // asks, and nobody answers
  EXPECT_OK(unlocked({"mfa", "remove", "1", "--yes"}));
  EXPECT_EQ(types(), (std::vector<std::string>{"totp"}));
}

// The account exists and is logged in, so the password would be the next thing asked; only the
// file check can end these runs earlier.
TEST_F(CliFriction, FilesAreCheckedBeforeAnyPassword) {
  signup();
  const auto folder = dir.path() / "a folder";
  std::filesystem::create_directories(folder);
  const std::string missing = (dir.path() / "missing.csv").string();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // No item is called "x", yet the file is what gets reported: it is checked before the item is
  // looked up.
  const Case cases[] = {
      {{"import", missing}, "No such file: " + missing},
      {{"import", folder.string()}, folder.string() + " is not a file"},
      {{"attach", "add", "x", missing}, "No such file: " + missing},
      {{"attach", "add", "x", folder.string()}, folder.string() + " is not a file"},
  };
  for (const Case& c : cases) {
    // Nothing on the input: a password prompt would fail with "No input".
    const CliResult r = run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    EXPECT_FALSE(contains(r.err, "Master password")) << r.err;
  }
}

TEST_F(CliFriction, WeakMasterPasswordsNeedConsent) {
  const std::string weak = "password1";
  const CliResult refused = run({"signup", email}, weak + "\n" + weak + "\n", true);
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(contains(refused.err, "weak")) << refused.err;
  EXPECT_TRUE(contains(refused.err, "--allow-weak")) << refused.err;
  // The refused signup must not leave a session behind.
  EXPECT_FALSE(run({"--json", "status"}).json().find("loggedIn")->asBool());

  const CliResult allowed = run({"signup", email, "--allow-weak"}, weak + "\n" + weak + "\n", true);
  EXPECT_OK(allowed);
  // The lines are the current password, then the new one twice.
  const CliResult change = run({"password", "change"}, weak + "\n" + "qwerty123\nqwerty123\n");
  EXPECT_EQ(change.status, 1);
  EXPECT_TRUE(contains(change.err, "--allow-weak")) << change.err;
  // That the old weak password is accepted here also shows that the refused change left it in
  // force.
  EXPECT_OK(run({"password", "change"}, weak + "\n" + password + "\n" + password + "\n"));
  EXPECT_OK(run({"password", "change", "--allow-weak"}, password + "\n" + "qwerty123\nqwerty123\n"));
  // Opening the vault with the new password proves that the change took effect.
  EXPECT_OK(run({"list"}, "qwerty123\n"));
}

TEST_F(CliFriction, ADamagedDatabaseIsNamedAndResetStartsOver) {
  const auto data = dir.path() / "data";
  std::filesystem::create_directories(data);
  // Neither this nor the key file below has a valid form; "mine.txt" stands for a file the program
  // did not make.
  std::ofstream(data / "quorvane.db", std::ios::binary) << std::string(8192, '\x5a') << "not a database";
  std::ofstream(data / "session.key", std::ios::binary) << "key";
  std::ofstream(data / "mine.txt") << "kept";

  // Even a command that needs no password must report the damage, giving the file's path and the
  // command that helps.
  const CliResult damaged = run({"status"});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_TRUE(contains(damaged.err, (data / "quorvane.db").string())) << damaged.err;
  EXPECT_TRUE(contains(damaged.err, "quorvane-cli reset")) << damaged.err;
  EXPECT_EQ(run({"--json", "list"}).status, 1);

  // As with deletions, a "y" from a pipe confirms nothing and the database stays.
  const CliResult unconfirmed = run({"reset"}, "y\n");
  EXPECT_EQ(unconfirmed.status, 1);
  EXPECT_TRUE(std::filesystem::exists(data / "quorvane.db"));
  const CliResult reset = run({"reset", "--yes"});
  EXPECT_OK(reset);
  EXPECT_TRUE(contains(reset.err, "not yet synchronized are lost")) << reset.err;
  // Reset removes its own files by name and does not empty the directory, so the foreign file
  // survives.
  EXPECT_FALSE(std::filesystem::exists(data / "quorvane.db"));
  EXPECT_FALSE(std::filesystem::exists(data / "quorvane.db-wal"));
  EXPECT_FALSE(std::filesystem::exists(data / "session.key"));
  EXPECT_TRUE(std::filesystem::exists(data / "mine.txt"));
  // The next run creates a new database by itself, and the signup after it shows that the
  // directory is fully usable again.
  const CliResult fresh = run({"--json", "status"});
  EXPECT_OK(fresh);
  EXPECT_FALSE(fresh.json().find("loggedIn")->asBool());
  signup();
}

}  // namespace
}  // namespace qv::e2e
