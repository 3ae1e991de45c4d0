// Import, export and the security report through the real quorvane-cli program against a real server,
// with a local stand-in for the password-breach range service.

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <fstream>
#include <thread>

#include "cli_runner.hpp"
#include "device.hpp"
#include "model_fixtures.hpp"
#include "quorvane/app/audit.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/exchange/export.hpp"
#include "quorvane/exchange/zip_archive.hpp"
#include "server_process.hpp"
#include "test_support.hpp"

namespace qv::e2e {
namespace {

// Answers every range request with the suffix of one leaked password, and counts the requests.
class RangeService {
 public:
  // Splits the digest as a range query does: the first 5 characters name the range and the rest is
  // the suffix listed in the answer. Only the suffix is upper-cased; the prefix stays as
  // passwordDigest writes it, so requests must use the same case to match.
  explicit RangeService(std::string leakedPassword) {
    const std::string digest = passwordDigest(leakedPassword);
    std::string suffix = digest.substr(5);
    for (char& c : suffix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Port 0 lets the system pick a free port, which base() reads back from the acceptor. Binding
    // and listening come before the thread starts, so a client can connect as soon as the
    // constructor returns.
    acceptor_.bind({asio::ip::make_address("127.0.0.1"), 0});
    acceptor_.listen();
    thread_ = std::thread([this, prefix = digest.substr(0, 5), suffix] {
      for (;;) {
        asio::ip::tcp::socket socket(io_);
        boost::system::error_code ec;
        acceptor_.accept(socket, ec);
        // The flag is looked at after accept because the destructor ends the wait with a
        // connection of its own, which must not be read or counted as a request.
        if (ec || stopping_) return;
        asio::streambuf request;
        // Takes in the header up to its blank line, although only the request line is used
        // afterwards.
        asio::read_until(socket, request, "\r\n\r\n", ec);
        std::istream in(&request);
        std::string line;
        std::getline(in, line);
        // Counted before the answer goes out, so once a command has its answer the count already
        // includes that request. The space after the prefix in the match below is the one that
        // ends the path in the request line, so a longer path does not match.
        ++requests;
        // Only the leaked password's range lists it.
        const std::string body = "0018A45C4D1DEF81644B54AB7F969B88D65:2\r\n" +
                                 (line.find("/range/" + prefix + " ") != std::string::npos ? suffix + ":7" : std::string());
        // Each connection serves one request and is then closed, so the loop can handle clients
        // one after another without keeping any state about them.
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                   "\r\nConnection: close\r\n\r\n" + body;
        asio::write(socket, asio::buffer(answer), ec);
        socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
      }
    });
  }
  // The thread is normally blocked in accept, so the flag is set first and a throwaway connection
  // then releases it. In the other order the thread could miss the flag and wait for a header on
  // that connection, which stays open until after the join, and the destructor would hang.
  ~RangeService() {
    stopping_ = true;
    boost::system::error_code ec;
    asio::ip::tcp::socket wake(io_);
    wake.connect(acceptor_.local_endpoint(), ec);
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/"; }
  // Atomic because the service thread adds to it while the test reads it.
  std::atomic<int> requests{0};

 private:
  // The acceptor is built on io_, so io_ has to be declared before it. The thread uses both, and
  // the destructor joins it before any member is destroyed.
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_{io_, asio::ip::tcp::v4()};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Gives each test its own server, breach service and signed-up account. Every command is a process
// of its own, so what one leaves for the next is in the data directory or on the server.
struct ExchangeCli : ::testing::Test {
  test::TempDir dir;
  ServerProcess server{QV_SERVER_BINARY, dir.path() / "server"};
  RangeService range{"leaked-Passw0rd-2019!"};
  std::string password = "correct horse battery";
  // The server the commands talk to.
  const ServerProcess* target = &server;
  // Relative to dir. A test that points target at another server changes this as well, so that the
  // client state kept for the first server is not used with the second.
  std::string dataDir = "data";

  // The input lines are consumed in the order the command asks for them, the account password
  // first. Only a call with mailed set names the address whose mailed code is to be supplied.
  CliResult run(std::vector<std::string> args, const std::string& input = {}, bool mailed = false) {
    CliRun run;
    run.words = {QV_CLI_BINARY, "--server", target->endpoint(), "--data-dir", (dir.path() / dataDir).string(),
                 "--breach-service", range.base(), "--password-stdin"};
    run.words.insert(run.words.end(), args.begin(), args.end());
    run.scratch = dir.path();
    // Tests pass bare file names such as backup.pbes2 to --out and then look for them under dir.
    run.inDirectory = true;
    run.input = input;
    if (mailed) run.codeFor = "cli@example.org";
    return runCli(*target, std::move(run));
  }
  // Puts the account password on the first line; more holds the lines for later questions, each
  // with its own newline, such as a backup password typed twice.
  CliResult unlocked(std::vector<std::string> args, const std::string& more = {}) {
    return run(std::move(args), password + "\n" + more);
  }
  void SetUp() override {
    // Signing up reads the password twice, the second time as its repetition, and is the step that
    // needs the mailed code.
    const CliResult r = run({"--json", "signup", "cli@example.org", "--name", "Tester"}, password + "\n" + password + "\n", true);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  // Binary mode keeps the \r\n line ends of the CSV texts as written. An existing file of that
  // name is replaced, and the stream closes at the end of the statement, so the text is complete
  // before a command reads it.
  std::filesystem::path write(const std::string& name, const std::string& text) {
    const auto path = dir.path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    const Json list = unlocked({"--json", "list"}).json();
    for (const Json& item : list.asArray()) out.push_back(item.find("name")->asString());
    std::sort(out.begin(), out.end());
    return out;
  }
};

// As a macro it reports a failure at the line of the test that used it, together with both outputs
// of the command.
#define EXPECT_OK(result) \
  EXPECT_EQ((result).status, 0) << "stdout: " << (result).out << "\nstderr: " << (result).err

TEST_F(ExchangeCli, ImportCsvExportEncryptedAndReadItBack) {
  // The quoted cell holds the separator itself, so it must come through as one cell and then
  // become two tags, money and work. Mail and Shop share a password, and Shop has no category.
  const auto csv = write("logins.csv",
                         "Title,Category,Username,Password,URL\r\n"
                         "Mail,work,me@mail.example,password,https://mail.example\r\n"
                         "Bank,\"money,work\",me,vG7#qL2!xR9@tK4$,https://bank.example\r\n"
                         "Shop,,me,password,https://shop.example\r\n");
  // The guessed mapping first, corrected: the first column holds the names anyway.
  const CliResult dry = unlocked({"--json", "import", csv.string(), "--dry-run"});
  EXPECT_OK(dry);
  const Json plan = dry.json();
  EXPECT_EQ(plan.find("format")->asString(), "csv");
  EXPECT_EQ(plan.find("count")->asNumber(), 3);
  const auto& columns = plan.find("columns")->asArray();
  ASSERT_EQ(columns.size(), 5u);
  EXPECT_EQ(columns[0].find("type")->asString(), "name");
  EXPECT_EQ(columns[1].find("type")->asString(), "tags");
  EXPECT_EQ(columns[3].find("type")->asString(), "password");
  EXPECT_TRUE(names().empty()) << "a dry run adds nothing";

  // Columns are numbered from 1 here, so 5 is the URL column, the one at index 4 of the dry run's
  // list. The label Website given here comes back in the header of the CSV export below.
  const CliResult imported = unlocked({"--json", "import", csv.string(), "--column", "5=url:Website"});
  EXPECT_OK(imported);
  EXPECT_EQ(imported.json().find("message")->asString(), "Successfully imported 3 items.");
  EXPECT_EQ(names(), (std::vector<std::string>{"Bank", "Mail", "Shop"}));
  // Bank is found by one of its two tags, which works only if the cell was split.
  const Json bank = unlocked({"--json", "list", "--tag", "money"}).json();
  ASSERT_EQ(bank.asArray().size(), 1u);

  // An encrypted export, asked for twice; read back with the same password it replaces the same items.
  const CliResult mismatch = unlocked({"export", "--out", "backup.pbes2"}, "one\ntwo\n");
  EXPECT_EQ(mismatch.status, 1);
  EXPECT_NE(mismatch.err.find("Password not repeated correctly!"), std::string::npos);
  EXPECT_OK(unlocked({"export", "--out", "backup.pbes2"}, "backup pass\nbackup pass\n"));
  // The backup holds the whole vault, so other users of the same group must not be able to read
  // even its encrypted form.
  EXPECT_EQ(std::filesystem::status(dir.path() / "backup.pbes2").permissions() & std::filesystem::perms::group_read,
            std::filesystem::perms::none);
  const CliResult wrong = unlocked({"--json", "import", (dir.path() / "backup.pbes2").string()}, "not it\n");
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.json().find("error")->find("message")->asString(), "Wrong Password");
  EXPECT_OK(unlocked({"import", (dir.path() / "backup.pbes2").string()}, "backup pass\n"));
  // Still three names and not six: the items in the backup took the place of those already there.
  EXPECT_EQ(names(), (std::vector<std::string>{"Bank", "Mail", "Shop"}));

  // CSV only after the warning (or --yes); it reads back through the generic import.
  const CliResult plain = unlocked({"export", "--format", "csv", "--out", "-", "--yes"});
  EXPECT_OK(plain);
  // With --out - the CSV goes to standard output and the warning to standard error, so the first
  // line of the output is the header itself. The file's Category column is now called tags.
  EXPECT_EQ(plain.out.substr(0, plain.out.find("\r\n")), "name,tags,Username,Password,Website");
  EXPECT_NE(plain.err.find("WARNING: Exporting to CSV format"), std::string::npos);
  EXPECT_NE(plain.out.find("\"money,work\""), std::string::npos);
  // Answering n to the warning ends the command with status 1 before the file is created.
  EXPECT_EQ(unlocked({"export", "--format", "csv", "--out", "x.csv"}, "n\n").status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.csv"));
}

// The names in each section of the security report (`audit --json`), by finding type.
std::map<std::string, std::vector<std::string>> reportByType(const Json& report) {
  std::map<std::string, std::vector<std::string>> byType;
  for (const Json& section : report.find("sections")->asArray()) {
    // A section without items still gets an entry, with an empty list. Callers also look up with
    // [], so a type missing from the report reads as empty too.
    std::vector<std::string>& names = byType[section.find("type")->asString()];
    for (const Json& item : section.find("items")->asArray()) names.push_back(item.find("name")->asString());
    std::sort(names.begin(), names.end());
  }
  return byType;
}

TEST_F(ExchangeCli, RestoringAnEncryptedExportKeepsTheItemsDates) {
  // A backup made long ago: one item past its expiry, one changed since and still valid.
  VaultItem old = createVaultItem("Old login", {Field(FieldType::Password, "Password", "vG7#qL2!xR9@tK4$a")});
  // Both items get the same expiresAfter, so only the date of the last change separates them. An
  // import that stamped items with the current time would make this one look valid again.
  old.updated = Timestamp::parse("2020-01-02T03:04:05.000Z");
  old.expiresAfter = 30;
  VaultItem recent =
      createVaultItem("Recent login", {Field(FieldType::Password, "Password", "vG7#qL2!xR9@tK4$b")});
  recent.expiresAfter = 30;
  const auto backup = write("old.pbes2", asPBES2Container(std::vector<VaultItem>{old, recent}, "backup pass",
                                                          test::kFastIterations));
  EXPECT_OK(unlocked({"import", backup.string()}, "backup pass\n"));
  // Run after the first import and again after the round trip. It checks the exact timestamp and
  // also what the audit concludes from it, which must name the old item and not the recent one.
  const auto checkDates = [&] {
    const Json shown = unlocked({"--json", "show", "Old login"}).json();
    EXPECT_EQ(shown.find("updated")->asString(), "2020-01-02T03:04:05.000Z");
    const CliResult report = unlocked({"--json", "audit"});
    EXPECT_OK(report);
    EXPECT_EQ(reportByType(report.json())["expired_item"], (std::vector<std::string>{"Old login"}));
  };
  checkDates();

  // Our own export of the vault, restored over the same items, keeps them as they were.
  EXPECT_OK(unlocked({"export", "--out", "again.pbes2"}, "again pass\nagain pass\n"));
  EXPECT_OK(unlocked({"import", (dir.path() / "again.pbes2").string()}, "again pass\n"));
  // Restoring over the same items leaves two of them, not four, so the second check of the dates
  // looks at items that were really written over.
  EXPECT_EQ(names(), (std::vector<std::string>{"Old login", "Recent login"}));
  checkDates();
}

// A file that opens with its password but cannot be read says why instead of "Wrong Password".
TEST_F(ExchangeCli, AnExportThatOpensButCannotBeReadSaysWhy) {
  // Starts from the raw form of a valid item, so the version is the only thing that can stop it
  // from being read.
  Json newer = createVaultItem("From the future").toRaw();
  newer["version"] = Json("99.0.0");
  Json items = Json::array();
  items.push_back(std::move(newer));
  Json plaintext = Json::object();
  plaintext["items"] = std::move(items);
  // The container is unlocked before the data is set, because the content is encrypted with the
  // key that comes from the password. The content is taken as it is, so it can be malformed on
  // purpose.
  const auto container = [&](std::string_view content) {
    PBES2Container c = PBES2Container::withIterations(test::kFastIterations);
    c.unlock(std::string_view("backup pass"));
    c.setData(asBytes(content));
    return c.toJSON();
  };
  // The last two cases hold the same malformed content and differ only in the password typed. They
  // show that a wrong password is reported as such, while the right one lets the import get as far
  // as the fault in the content: fields is a number instead of a list.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      // file content, password typed, error code
      {container(marshal(plaintext)), "backup pass", "unsupported_version"},
      {container(R"({"items": [{"id": "x", "fields": 3}]})"), "backup pass", "encoding_error"},
      {container(R"({"items": [{"id": "x", "fields": 3}]})"), "not it", "decryption_failed"},
  };
  for (const auto& [content, typed, code] : cases) {
    SCOPED_TRACE(code);
    const auto file = write("backup.pbes2", content);
    const CliResult r = unlocked({"--json", "import", file.string()}, typed + "\n");
    EXPECT_EQ(r.status, 1);
    const Json error = *r.json().find("error");
    EXPECT_EQ(error.find("code")->asString(), code);
    // Compares two truths: the message must be "Wrong Password" in the decryption_failed case and
    // must be something else in the other two.
    EXPECT_EQ(error.find("message")->asString() == "Wrong Password", code == "decryption_failed")
        << error.find("message")->asString();
  }
  EXPECT_TRUE(names().empty());
}

TEST_F(ExchangeCli, ExportAllLeavesOutAVaultItCannotReadAndSaysSo) {
  EXPECT_OK(unlocked({"import", write("mine.csv", "name,password\nMine,vG7#qL2!xR9@tK4$\n").string()}));
  // Another account's organization grants this account a vault whose key it has not been given yet.
  Device owner(server, "owner@example.org");
  owner.signup("owner password", "Owner");
  // A second client of the account the commands use, with a store of its own. It joins the
  // organization through the server, so the command line's data directory is not touched.
  Device self(server, "cli@example.org");
  self.login(password);
  const Org org = owner.run(owner.app->createOrg("Acme"));
  join(owner, self, org.id);
  // Only the owner is a member at creation, so the vault's key is not shared with the other
  // account here.
  const Vault shared = owner.run(
      owner.app->createVault("Shared", org.id, {MemberSelection{std::nullopt, owner.email, false}}, {}));
  (void)owner.run(owner.app->createItem("Team login", shared.id));
  // The lambda holds references to locals of the test; they last long enough because owner.run
  // returns only when updateOrg has finished.
  std::function<Task<void>(Org&)> grant = [&](Org& o) -> Task<void> {
    for (OrgMember& member : o.members)
      if (member.email == "cli@example.org") member.vaults.push_back(VaultAssignment{shared.id, false});
    co_return;
  };
  (void)owner.run(owner.app->updateOrg(org.id, std::move(grant)));

  const CliResult all =
      unlocked({"--json", "export", "--all", "--format", "csv", "--yes", "--out", "all.zip"});
  EXPECT_OK(all);
  // A skipped vault does not fail the export: the status stays 0, the warning names the vault in
  // words, and the JSON result lists its id for programs.
  EXPECT_NE(all.err.find("Skipped vault \"Acme / Shared\": "), std::string::npos) << all.err;
  const Json result = all.json();
  ASSERT_TRUE(result.find("skipped"));
  ASSERT_EQ(result.find("skipped")->asArray().size(), 1u);
  EXPECT_EQ(result.find("skipped")->asArray()[0].find("vault")->asString(), shared.id);
  std::ifstream in(dir.path() / "all.zip", std::ios::binary);
  // The parentheses around the first iterator keep this from being read as a function declaration.
  const std::string zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ZipReader reader(asBytes(zip), 1 << 20);
  EXPECT_EQ(reader.size(), 1u);  // the private vault
}

// An import the server refuses to take (here: more than its request size limit) is not reported as done,
// and neither is a sync that could not upload it; the items stay on this device.
TEST_F(ExchangeCli, AnImportTheServerRefusesIsAFailureAndSoIsTheSync) {
  ServerProcess small(QV_SERVER_BINARY, dir.path() / "small", {"--max-request-size", "65536"});
  // SetUp has already signed up on the first server, so the account is created a second time on
  // this one, with a fresh data directory.
  target = &small;
  dataDir = "small-data";
  const CliResult joined =
      run({"signup", "cli@example.org", "--name", "Tester"}, password + "\n" + password + "\n", true);
  ASSERT_EQ(joined.status, 0) << joined.err;
  std::string rows = "name,password\n";
  // These rows with their header make 41,794 bytes, which is below the limit of 65,536. It is the
  // vault built from them, carrying more than names and passwords for each item, that is too large
  // to upload.
  for (int i = 0; i < 2000; ++i) rows += "Item " + std::to_string(i) + ",secret-" + std::to_string(i) + "\n";
  const CliResult imported = unlocked({"import", write("many.csv", rows).string()});
  EXPECT_NE(imported.status, 0);
  EXPECT_NE(imported.err.find("only on this device"), std::string::npos) << imported.err;
  const CliResult synced = unlocked({"sync"});
  EXPECT_EQ(synced.status, 1);
  EXPECT_NE(synced.err.find("My Vault"), std::string::npos) << synced.err;
  EXPECT_NE(synced.err.find("too large"), std::string::npos) << synced.err;
  // Read by a new process after two refused uploads, so the items come from the data directory and
  // none was dropped.
  EXPECT_EQ(unlocked({"--json", "list"}).json().asArray().size(), 2000u);
}

TEST_F(ExchangeCli, TheSecurityReport) {
  // Four items but three different passwords, since the two strong ones are equal, so the audit
  // needs three range requests. The leaked password is strong enough to stay out of the weak
  // section, which keeps the two findings apart.
  const auto csv = write("weak.csv",
                         "name,password\n"
                         "Weak,password\n"
                         "Leaked,leaked-Passw0rd-2019!\n"
                         "Strong A,vG7#qL2!xR9@tK4$\n"
                         "Strong B,vG7#qL2!xR9@tK4$\n");
  EXPECT_OK(unlocked({"import", csv.string()}));
  const CliResult report = unlocked({"--json", "audit"});
  EXPECT_OK(report);
  EXPECT_EQ(range.requests, 3);  // one per distinct digest prefix
  const Json result = report.json();
  EXPECT_FALSE(result.find("disabled")->asBool());
  std::map<std::string, std::vector<std::string>> byType = reportByType(result);
  EXPECT_EQ(byType["weak_password"], (std::vector<std::string>{"Weak"}));
  EXPECT_EQ(byType["reused_password"], (std::vector<std::string>{"Strong A", "Strong B"}));
  EXPECT_EQ(byType["compromised_password"], (std::vector<std::string>{"Leaked"}));
  EXPECT_TRUE(byType["expired_item"].empty());

  // The stored findings are shown without a new run, as text by type.
  const CliResult text = unlocked({"audit", "--no-run"});
  EXPECT_OK(text);
  // The counter has not moved since the first audit, so the findings shown were not looked up
  // again.
  EXPECT_EQ(range.requests, 3);
  EXPECT_NE(text.out.find("WEAK PASSWORDS (1)"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("EXPIRED ITEMS (0)\n  Nothing Found"), std::string::npos) << text.out;
}

}  // namespace
}  // namespace qv::e2e
