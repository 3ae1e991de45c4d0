/*
 * Drives the Bridge the way the page does: the tests hand request texts to handle() and check the
 * JSON answers, with an App that runs on in-memory storage. One io_context carries all the work on
 * the test's own thread, so coroutines move on only while run(), call() or the test itself turns
 * the loop. What the bridge and the prompt send unasked collects in `pushes`. The last test needs
 * no App and compares the page's operation table with the generated one.
 */
#include "bridge.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "quorvane/app/platform.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/exchange/export.hpp"
#include "quorvane/model/item.hpp"

namespace qv::desktop {
namespace {

namespace asio = boost::asio;

// SetUp makes a new one for each test, so no test finds what another has stored.
class MemoryPlatform : public Platform {
 public:
  MemoryPlatform() { storage_ = std::make_shared<MemoryStorage>(); }
};

// `loop` is declared first and is therefore destroyed last, after the objects that hold its
// executor. The bridge refers to the App, which is why TearDown resets the bridge before it.
struct BridgeFixture : ::testing::Test {
  asio::io_context loop;
  // Texts from the callbacks of both the prompt and the bridge, in the order sent. Answers to
  // call() are returned directly and do not appear here.
  std::vector<std::string> pushes;
  std::unique_ptr<App> app;
  std::shared_ptr<PagePrompt> prompt;
  std::unique_ptr<Bridge> bridge;

  void SetUp() override {
    // The platform is in place before the App is made and loaded, and TearDown removes it only
    // once the App is gone.
    setPlatform(std::make_shared<MemoryPlatform>());
    app = std::make_unique<App>(loop.get_executor(), AppOptions{});
    prompt = std::make_shared<PagePrompt>(loop.get_executor(), [this](std::string m) { pushes.push_back(m); });
    bridge = std::make_unique<Bridge>(*app, prompt, [this](std::string m) { pushes.push_back(m); });
    run(app->load());
  }
  void TearDown() override {
    bridge.reset();
    app.reset();
    setPlatform(nullptr);
  }
  // Runs a task until the loop has no work left, and rethrows its exception so that a failure
  // reaches the test.
  void run(Task<void> task) {
    std::exception_ptr error;
    asio::co_spawn(loop, std::move(task), [&](std::exception_ptr e) { error = e; });
    // A loop that has run out of work stays stopped; without the restart the next run() would
    // return at once and the task would not start.
    loop.restart();
    loop.run();
    if (error) std::rethrow_exception(error);
  }
  // Sends one request and returns the parsed answer. Unlike run(), it stops as soon as the answer
  // is there, so other work may stay queued on the loop, such as a prompt that still waits for its
  // reply.
  Json call(std::string text) {
    std::optional<std::string> answer;
    asio::co_spawn(loop, bridge->handle(std::move(text)), [&](std::exception_ptr, std::string a) { answer = a; });
    loop.restart();
    while (!answer) loop.run_one();
    return unmarshal(*answer);
  }
};

TEST_F(BridgeFixture, MalformedCallsAreAnsweredWithAnErrorNeverACrash) {
  // Each case pairs a request with a part of the message it must get. They go from the outside in:
  // the text itself, the envelope, the operation's name, its arguments, then the values' types and
  // ranges. The one with `j` in its raw string delimiter needs it because its text contains a
  // bracket followed by a quote, which would end the literal early.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", "not JSON"},
      {"not json", "not JSON"},
      {"[]", "must be an object"},
      {"{}", "names no operation"},
      {R"({"op": 1})", "names no operation"},
      {R"({"op": "noop", "extra": 1})", "unknown member"},
      {R"({"op": "deleteEverything"})", "Unknown operation"},
      {R"({"op": "unlock"})", "\"password\" is missing"},
      {R"({"op": "unlock", "args": []})", "must be an object"},
      {R"({"op": "unlock", "args": {"password": 5}})", "must be a text"},
      {R"({"op": "unlock", "args": {"password": "x", "admin": true}})", "unknown argument \"admin\""},
      {R"({"op": "verifyEmail", "args": {"email": "a@b.c", "purpose": "steal"}})", "has no such value"},
      {R"({"op": "verifyEmail", "args": {"email": "a@b.c", "purpose": "login", "authenticatorIndex": 0.5}})",
       "must be a whole number"},
      {R"({"op": "login", "args": {"email": "a@b.c", "password": "x", "addTrustedDevice": "yes"}})",
       "must be true or false"},
      {R"({"op": "queryItems", "args": {"offset": -1, "count": 10}})", "must be positive"},
      {R"({"op": "queryItems", "args": {"offset": 0, "count": 1e9}})", "must be positive"},
      {R"({"op": "generatePassphrase", "args": {"words": 1000000, "separator": " ", "language": "en"}})", "1 to 50"},
      {R"({"op": "setSettings", "args": {"autoLockDelay": -5}})", "out of range"},
      {R"({"op": "randomString", "args": {"length": 100000, "numbers": true}})", "1 to 1024"},
      {R"({"op": "setSettings", "args": {"theme": "neon"}})", "has no such value"},
      {R"({"op": "openExternalUrl", "args": {"url": "file:///etc/passwd"}})", "Only web and mail addresses"},
      {R"j({"op": "openExternalUrl", "args": {"url": "javascript:alert(1)"}})j", "Only web and mail addresses"},
      {R"({"op": "getItem", "args": {"id": ")" + std::string(300, 'x') + R"("}})", "too long"},
      {R"({"op": "updateItem", "args": {"id": "i", "name": "n", "fields": "x", "tags": []}})", "must be a list of fields"},
      {R"({"op": "updateItem", "args": {"id": "i", "name": "n", "fields": [{"name": "a", "type": "text"}], "tags": []}})",
       "must be a list of fields"},
      {R"({"op": "updateItem", "args": {"id": "i", "name": "n", "fields": [{"name": "a", "type": "text", "value": 5}], "tags": []}})",
       "must be a list of fields"},
      {R"({"op": "updateItem", "args": {"id": "i", "name": "n", "fields": [{"name": "a", "type": "rocket", "value": ""}], "tags": []}})",
       "Unknown field type"},
      {R"({"op": "updateItem", "args": {"id": "i", "name": "n", "fields": [], "tags": [1]}})", "must be a list of texts"},
      {R"({"op": "updateItem", "args": {"id": "i", "name": "n", "fields": [], "tags": [")" + std::string(2000, 't') + R"("]}})",
       "too long"},
      {R"({"op": "updateItem", "args": {"id": "i", "name": "n", "fields": [], "tags": [], "expiresAfter": -3}})",
       "no such expiration"},
      {R"({"op": "moveItems", "args": {"ids": {"0": "a"}, "vault": "v"}})", "must be a list of texts"},
      {R"({"op": "restoreHistory", "args": {"id": "i", "index": 0.5}})", "must be a whole number"},
  };
  for (const auto& [text, message] : cases) {
    const Json answer = call(text);
    const Json* err = answer.find("err");
    // An assertion and not an expectation, because the next lines follow the pointer.
    ASSERT_NE(err, nullptr) << text;
    EXPECT_EQ(err->find("code")->asString(), "bad_request") << text;
    EXPECT_NE(err->find("message")->asString().find(message), std::string::npos)
        << text << " → " << err->find("message")->asString();
    // An answer carries either "err" or "ok"; a refused request must not look half done.
    EXPECT_EQ(answer.find("ok"), nullptr) << text;
  }
}

TEST_F(BridgeFixture, OperationsThatFailSayWhyInTheirOwnCode) {
  // Logged out: nothing to unlock, no item to show.
  const Json unlock = call(R"({"op": "unlock", "args": {"password": "secret"}})");
  // Only the presence of an error is checked here, not its code.
  ASSERT_NE(unlock.find("err"), nullptr);
  const Json item = call(R"({"op": "getItem", "args": {"id": "nope"}})");
  // The request is well formed, so the code comes from the operation itself and is not
  // "bad_request".
  EXPECT_EQ(item.find("err")->find("code")->asString(), "not_found");
}

TEST_F(BridgeFixture, TheStateTravelsWithAnAnswerOnlyWhenThePageHasNotSeenIt) {
  // The page has seen nothing yet, so even an operation that changes nothing brings the state
  // along.
  const Json first = call(R"({"op": "noop"})");
  ASSERT_NE(first.find("state"), nullptr);
  const Json& state = *first.find("state");
  EXPECT_FALSE(state.find("loggedIn")->asBool());
  EXPECT_TRUE(state.find("locked")->asBool());
  EXPECT_EQ(state.find("device")->find("locale")->asString(), "zh-CN");
  // Nothing has changed since the first answer, so the state is left out.
  EXPECT_EQ(call(R"({"op": "noop"})").find("state"), nullptr);

  const Json changed = call(R"({"op": "setSettings", "args": {"theme": "dark", "autoLockDelay": 1}})");
  ASSERT_NE(changed.find("state"), nullptr);
  EXPECT_EQ(changed.find("state")->find("settings")->find("theme")->asString(), "dark");
  // The bridge has to count a state sent with an answer as seen, just like a pushed one; otherwise
  // this call would push the same state again.
  bridge->publishState();
  EXPECT_TRUE(pushes.empty()) << "the page saw that state already";
}

TEST_F(BridgeFixture, PassphrasesUseTheLocalesWordsOrEnglish) {
  // A locale with a region, one that does not exist and plain English: each must give a
  // passphrase. The test checks the number of words, not their language.
  for (const std::string language : {"de-AT", "xx-YY", "en"}) {
    const Json answer = call(R"({"op": "generatePassphrase", "args": {"words": 4, "separator": " ", "language": ")" +
                             language + R"("}})");
    ASSERT_NE(answer.find("ok"), nullptr) << language;
    const std::string value = answer.find("ok")->find("value")->asString();
    // Four words joined by single spaces contain three spaces.
    EXPECT_EQ(std::count(value.begin(), value.end(), ' '), 3) << value;
  }
}

TEST_F(BridgeFixture, OneTimeCodesAndKeyPicturesComeFromTheCore) {
  // The HOTP test secret "12345678901234567890" in base32, counters 0 and 1.
  const std::string secret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
  // Both tokens are the known HOTP results for this secret, so the test checks the algorithm
  // itself and not merely that it gives the same answer twice.
  for (const auto& [counter, token] : std::vector<std::pair<int, std::string>>{{0, "755224"}, {1, "287082"}}) {
    const Json answer = call(R"({"op": "otpCode", "args": {"secret": ")" + secret + R"(", "counter": )" +
                             std::to_string(counter) + "}}");
    ASSERT_NE(answer.find("ok"), nullptr) << marshal(answer);
    EXPECT_EQ(answer.find("ok")->find("token")->asString(), token);
  }
  // Spaces and padding are not base32: the display shows "Invalid Code".
  EXPECT_NE(call(R"({"op": "otpCode", "args": {"secret": "GEZD GNBV====", "counter": 0}})").find("err"), nullptr);

  const Json picture = call(R"({"op": "keyFingerprint", "args": {"key": "AAECAwQF"}})");
  ASSERT_NE(picture.find("ok"), nullptr) << marshal(picture);
  // Two characters for each of the 32 bytes that the walk below is made from.
  EXPECT_EQ(picture.find("ok")->find("fingerprint")->asString().size(), 64u);
  const auto& rows = picture.find("ok")->find("values")->asArray();
  ASSERT_EQ(rows.size(), 11u);
  // Adds up the visits in the grid's cells. 32 bytes give 4 steps of two bits each, so 128 moves,
  // and with the starting cell 129 visits. The sum may be lower because a marked cell shows its
  // mark in place of its count.
  int total = 0;
  bool end = false;  // the start mark may lie under the end mark
  for (const Json& row : rows) {
    ASSERT_EQ(row.asArray().size(), 11u);
    for (const Json& v : row.asArray()) {
      const int value = static_cast<int>(v.asNumber());
      end |= value == 16;
      // Values from 15 up are marks, not counts, and would spoil the sum.
      if (value < 15) total += value;
    }
  }
  EXPECT_TRUE(end);
  EXPECT_LE(total, 129);  // visits of a 32-byte walk, less the two marked cells
  EXPECT_NE(call(R"({"op": "keyFingerprint", "args": {"key": ""}})").find("err"), nullptr);
}

// An import keeps its file between the dialog's steps: the mapping and format changes read it again, a
// CSV file switches only among CSV formats, and a protected file opens only with its password.
TEST_F(BridgeFixture, AnImportIsReadAgainOnEveryChangeOfTheDialog) {
  // The content goes as base64, so line breaks and quotes in it need no JSON escaping. The name is
  // inserted as it is and must not contain any characters that do.
  const auto open = [&](const std::string& name, const std::string& content) {
    return call(R"({"op": "importOpen", "args": {"name": ")" + name + R"(", "data": ")" +
                bytesToBase64(asBytes(content), false) + R"("}})");
  };
  const auto parse = [&](const std::string& args) { return call(R"({"op": "importParse", "args": )" + args + "}"); };
  // Returns a reference into the answer it is given. Callers that pass a temporary therefore copy
  // the result or use it within the same expression. Without an "ok" the check fails and the
  // shared empty object is returned, so the reference is still valid.
  const auto ok = [](const Json& answer) -> const Json& {
    EXPECT_NE(answer.find("ok"), nullptr) << marshal(answer);
    static const Json none = Json::object();
    return answer.find("ok") ? *answer.find("ok") : none;
  };
  EXPECT_NE(parse("{}").find("err"), nullptr) << "nothing is being imported yet";

  // Three lines, the first with the column names, so two items. The last cell is quoted because it
  // contains a comma.
  const Json csv = ok(open("data.csv", "Title,Login,Category\nBank,me,fin\nShop,you,\"a,b\"\n"));
  EXPECT_EQ(csv.find("format")->asString(), "csv");
  EXPECT_EQ(csv.find("count")->asNumber(), 2);
  const auto& columns = csv.find("columns")->asArray();
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[0].find("type")->asString(), "name");
  EXPECT_EQ(columns[2].find("type")->asString(), "tags");
  // The preview joins the column's cells and keeps the quotes around "a,b", so that its comma does
  // not look like a break between two cells.
  EXPECT_EQ(columns[2].find("preview")->asString(), "fin, \"a,b\"");

  // One change in the dialog and what it must lead to; `count` and `format` are not looked at when
  // `fails` is set.
  struct Case {
    std::string args;
    bool fails;
    double count;
    std::string format = "csv";
  };
  // The cases share one open import and run in order, each on top of the changes before it, so
  // they cannot be shuffled freely. Without a heading row the first line counts as an item, which
  // makes 3; the next case brings the count back to 2. The empty request after the refused
  // "zembra" shows that a failed change leaves the format at "csv". "chrome" comes last because it
  // switches the format.
  for (const Case& c : std::vector<Case>{
           {R"({"columnsOnFirstRow": false})", false, 3},
           {R"({"columnsOnFirstRow": true})", false, 2},
           {R"({"column": 1, "type": "skip"})", false, 2},
           {R"({"column": 1, "type": "no such type"})", true, 0},
           {R"({"column": 7, "displayName": "x"})", true, 0},
           {R"({"tagsColumn": -1})", false, 2},
           {R"({"format": "zembra"})", true, 0},
           {R"({})", false, 2, "csv"},
           {R"({"format": "chrome"})", false, 2, "chrome"},
       }) {
    // Names the case in the output, since all of them fail on the same lines.
    SCOPED_TRACE(c.args);
    const Json answer = parse(c.args);
    if (c.fails) {
      EXPECT_NE(answer.find("err"), nullptr) << marshal(answer);
      continue;
    }
    EXPECT_EQ(ok(answer).find("count")->asNumber(), c.count);
    EXPECT_EQ(ok(answer).find("format")->asString(), c.format);
  }

  std::vector<VaultItem> items = {createVaultItem("One"), createVaultItem("Two")};
  const std::string backup = asPBES2Container(items, "right", 1000);
  // Opening a protected file succeeds, but it yields no items until the password is given.
  const Json locked = ok(open("backup.pbes2", backup));
  EXPECT_EQ(locked.find("format")->asString(), "zembra");
  EXPECT_TRUE(locked.find("needsPassword")->asBool());
  EXPECT_EQ(locked.find("count")->asNumber(), 0);
  const Json wrong = parse(R"({"password": "wrong"})");
  ASSERT_NE(wrong.find("err"), nullptr);
  EXPECT_EQ(wrong.find("err")->find("message")->asString(), "Wrong Password");
  // The wrong password has not closed the import: the second try works without sending the file
  // again.
  const Json opened = ok(parse(R"({"password": "right"})"));
  EXPECT_FALSE(opened.find("needsPassword")->asBool());
  EXPECT_EQ(opened.find("count")->asNumber(), 2);

  // After closing, a parse fails just as it did before the first file was opened.
  EXPECT_NE(call(R"({"op": "importClose", "args": {}})").find("ok"), nullptr);
  EXPECT_NE(parse("{}").find("err"), nullptr) << "the closed import is gone";
}

TEST_F(BridgeFixture, APromptIsAnsweredByItsId) {
  std::optional<std::string> entry;
  bool done = false;
  AuthPromptRequest request;
  request.title = "Code";
  request.text = "Enter it";
  // The coroutine waits on the loop for its answer, and its handler writes to `entry` and `done`
  // by reference, so the test has to see it through before these go out of scope.
  asio::co_spawn(loop, prompt->askForCode(request),
                 [&](std::exception_ptr, std::optional<std::string> v) {
                   entry = v;
                   done = true;
                 });
  // Turns the loop only until the question has been pushed, because nobody has answered it yet.
  loop.restart();
  while (pushes.empty()) loop.run_one();
  ASSERT_EQ(pushes.size(), 1u);
  const Json asked = unmarshal(pushes[0]);
  EXPECT_EQ(asked.find("type")->asString(), "auth-prompt");
  // The page learns the id from the pushed message and has to send the same one back.
  const auto id = static_cast<std::int64_t>(asked.find("id")->asNumber());
  // An id that belongs to no open question is still answered with "ok", but the waiting coroutine
  // must not wake up.
  EXPECT_EQ(call(R"({"op": "answerPrompt", "args": {"id": )" + std::to_string(id + 1) + R"(, "value": "1"}})").find("ok")
                ->type(),
            Json::Type::Object);
  EXPECT_FALSE(done) << "an answer to another question changes nothing";
  (void)call(R"({"op": "answerPrompt", "args": {"id": )" + std::to_string(id) + R"(, "value": "123456"}})");
  // call() returns once its own answer is there, which may be before the prompt's coroutine has
  // resumed. poll() runs whatever is ready without waiting for more.
  loop.poll();
  EXPECT_TRUE(done);
  EXPECT_EQ(entry, "123456");
}

// Compares the table in the source tree with the generated text character by character, so a
// changed operation fails here until the file is written anew. A file that cannot be opened reads
// as an empty text and does not match either.
TEST(BridgeSchema, ThePagesOperationTableIsCurrent) {
  std::ifstream file(std::string(QV_SOURCE_DIR) + "/web/src/bridge/operations.ts");
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), bridgeSchemaTypeScript())
      << "regenerate it: quorvane --bridge-schema > web/src/bridge/operations.ts";
}

}  // namespace
}  // namespace qv::desktop
