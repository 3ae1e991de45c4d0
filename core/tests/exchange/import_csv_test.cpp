/*
 * Feeds hand-written CSV texts to the import functions and compares the resulting columns and
 * items with literal expectations. The generic reader comes first: delimiter, quote and line-break
 * handling, then the mapping that turns columns into names, tags and typed fields, which a caller
 * can change and pass back in. After that come the readers with a fixed layout per password
 * manager, then format detection and dispatch. Most tests loop over a table of cases, flatten
 * parsed fields to strings and compare whole lists, so a missing, extra or reordered field fails.
 * The translation hook is state outside any one test and has to be cleared by the test that sets
 * it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/containers/container.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/translate.hpp"
#include "quorvane/exchange/import.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using Strings = std::vector<std::string>;

// The cells of a text as the generic import sees them without a header row (short rows padded).
Rows cells(std::string_view text) {
  // The empty mapping makes the import work out the columns itself, and false makes the first row
  // data, so it shows up among the values too.
  const CsvImportResult result = asCSV(text, {}, false);
  Rows rows;
  // With no columns there is no columns[0] to take the row count from.
  if (result.columns.empty()) return rows;
  // The result is stored by column, so this turns it back into rows. The first column gives the
  // row count, which relies on padding having made all columns equally long.
  for (std::size_t r = 0; r < result.columns[0].values.size(); ++r) {
    auto& row = rows.emplace_back();
    for (const auto& column : result.columns) row.emplace_back(column.values[r]);
  }
  return rows;
}

// An item's fields as "type:name=value".
Strings fieldsOf(const VaultItem& item) {
  Strings out;
  // Keeping the list in field order means a comparison also checks the order in which a reader
  // emits its fields.
  for (const auto& f : item.fields) out.push_back(f.type + ":" + f.name + "=" + f.value);
  return out;
}

// What an imported item is expected to be.
struct Expected {
  std::string name;
  Strings tags;
  Strings fields;
};

void expectItems(const std::vector<VaultItem>& items, const std::vector<Expected>& expected) {
  // A failed ASSERT leaves this helper only, not the calling test. It is needed here because the
  // loop indexes both lists with the same i.
  ASSERT_EQ(items.size(), expected.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE("item " + std::to_string(i));
    EXPECT_EQ(items[i].name, expected[i].name);
    EXPECT_EQ(items[i].tags, expected[i].tags);
    EXPECT_EQ(fieldsOf(items[i]), expected[i].fields);
    // 36 is the length of a UUID in its hyphenated text form. Only the length can be compared, as
    // the expected items carry no id.
    EXPECT_EQ(items[i].id.size(), 36u);
  }
}

TEST(ImportCsvReader, ReadsCells) {
  struct Case {
    const char* name;
    std::string text;
    Rows rows;
  };
  // The delimiter is judged over all rows. In "a,b;c;d" and "e,f;g;h" a comma gives 2 cells per
  // row and a semicolon 3, so the semicolon wins. In "a;b;c,d" and "e;f,g,h,i" a semicolon gives 3
  // and 2 cells, a comma 2 and 4, so the steadier semicolon wins and the short row is padded with
  // "". Some literals are split because a hex escape takes in every hex digit that follows:
  // "\x1eb" would be one escape, not a separator and a "b".
  const Case cases[] = {
      {"comma", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
      {"tab", "a\tb\nc\td\n", {{"a", "b"}, {"c", "d"}}},
      {"pipe", "a|b\nc|d", {{"a", "b"}, {"c", "d"}}},
      {"semicolon, commas inside cells",
       "name;note\nx;a,b,c\ny;d",
       {{"name", "note"}, {"x", "a,b,c"}, {"y", "d"}}},
      {"record separator",
       "a\x1e"
       "b\nc\x1e"
       "d",
       {{"a", "b"}, {"c", "d"}}},
      {"unit separator",
       "a\x1f"
       "b\nc\x1f"
       "d",
       {{"a", "b"}, {"c", "d"}}},
      {"more cells win when all rows agree", "a,b;c;d\ne,f;g;h", {{"a,b", "c", "d"}, {"e,f", "g", "h"}}},
      {"steadier cell count wins", "a;b;c,d\ne;f,g,h,i", {{"a", "b", "c,d"}, {"e", "f,g,h,i", ""}}},
      {"CR LF", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"CR", "a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}},
      {"lone CR inside a CR LF file is text", "a,b\r\nc\rx,d", {{"a", "b"}, {"c\rx", "d"}}},
      {"quoted line breaks and delimiters",
       "\"a,b\",\"line1\nline2\"\n\"x\r\ny\",z",
       {{"a,b", "line1\nline2"}, {"x\r\ny", "z"}}},
      {"doubled quotes", "\"say \"\"hi\"\"\",\"\"\"\"\n\"\",x", {{"say \"hi\"", "\""}, {"", "x"}}},
      {"quote inside an unquoted cell", "ab\"c,d\ne,f\"", {{"ab\"c", "d"}, {"e", "f\""}}},
      {"spaces after a closing quote", "\"a\"  ,b\nc,\"d\"  \ne,f", {{"a", "b"}, {"c", "d"}, {"e", "f"}}},
      {"trailing delimiter", "a,b,\nc,d,e", {{"a", "b", ""}, {"c", "d", "e"}}},
      {"empty lines skipped", "a,b\n\n\nc,d\n\n", {{"a", "b"}, {"c", "d"}}},
      {"byte-order mark dropped",
       "\xEF\xBB\xBF"
       "a,b\nc,d",
       {{"a", "b"}, {"c", "d"}}},
      {"line break detected outside quotes", "\"x\ny\",b\r\nc,d", {{"x\ny", "b"}, {"c", "d"}}},
  };
  for (const auto& c : cases) {
    // The trace adds the case name to a failure, which would otherwise point at the same line for
    // every case.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cells(c.text), c.rows);
  }
}

TEST(ImportCsvReader, RejectsMalformedText) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  // Two messages are told apart: text that cannot be read as a table, which includes a single
  // column, and text that holds no rows at all. In the doubled-quote case the last two quotes
  // stand for one literal quote, so the cell is still open when the text ends.
  const Case cases[] = {
      {"one column", "a\nb\nc\n", "Failed to parse .csv file."},
      {"unterminated quote", "a,b\nc,\"d\ne,f\n", "Failed to parse .csv file."},
      {"unterminated after a doubled quote", "a,b\nx,\"c\"\"", "Failed to parse .csv file."},
      {"text after a closing quote", "a,b\n\"c\"x,d\n", "Failed to parse .csv file."},
      {"empty text", "", "No rows found in .csv file."},
      {"only line breaks", "\r\n\r\n", "No rows found in .csv file."},
      {"only a byte-order mark", "\xEF\xBB\xBF", "No rows found in .csv file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test::expectErr(ErrorCode::INVALID_CSV, [&] { (void)asCSV(c.text); }), c.message);
    // Malformed text has to be refused by a fixed-layout reader as well. The cases without rows
    // are checked for the generic import alone.
    if (std::string_view(c.message).starts_with("Failed"))
      test::expectErr(ErrorCode::INVALID_CSV, [&] { (void)asChrome(c.text); });
  }
}

// A long quoted cell full of doubled quotes and delimiters reads in one piece; a file whose rows are
// far shorter than its widest row (which would ask for a huge padded table) is refused.
TEST(ImportCsvReader, LargeAndLopsidedInput) {
  // Each round adds a quote, a comma and a line break, 60,000 characters in total. Any of them
  // would end the cell or the row if the reader lost track of being inside quotes.
  std::string value;
  for (int i = 0; i < 20000; ++i) value += "\",\n";
  std::string quoted;
  // Quotes are doubled as CSV requires, which makes the cell 80,000 characters long in the file.
  // Reading it must give back the 60,000 of value.
  for (char ch : value) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  const Rows rows = cells("x,\"" + quoted + "\"\ny,z");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][1], value);
  EXPECT_EQ(rows[1], (Strings{"y", "z"}));

  // 200,000 commas make a row of 200,001 empty cells. With 100 rows of two cells below it, padding
  // would ask for 101 × 200,001, about 20 million cells, from a file of roughly 200 KB.
  std::string lopsided(200000, ',');
  for (int i = 0; i < 100; ++i) lopsided += "\na,b";
  EXPECT_EQ(test::expectErr(ErrorCode::INVALID_CSV, [&] { (void)asCSV(lopsided); }),
            "Failed to parse .csv file.");
  // The fixed-column readers only look at the cells they use.
  EXPECT_EQ(asChrome(lopsided).size(), 100u);
}

TEST(ImportCsv, GuessesTheMappingFromTheHeader) {
  // The quoted "work,mail" is one cell, so its comma separates tags and not columns. The blank
  // line must not become an item, which leaves three.
  const std::string text =
      "Category,Password,user name,url,Comment,name\n"
      "\"work,mail\",s3cret,alice,https://mail.example.com,hello,Mail\n"
      "home,,bob,,,Shop\n"
      "\n"
      "\" a, b\",,,,,\n";
  const CsvImportResult result = asCSV(text);

  struct Column {
    std::string name, displayName, type;
  };
  // The name is the header cell in lower case, while the display name is a tidied form: "user
  // name" becomes "User Name" and "url" becomes "URL". The type is guessed, and the kinds "name"
  // and "tags" mark columns that fill the item itself instead of a field.
  const std::vector<Column> columns = {
      {"category", "Category", "tags"},   {"password", "Password", "password"},
      {"user name", "User Name", "text"}, {"url", "URL", "url"},
      {"comment", "Comment", "text"},     {"name", "Name", "name"}};
  ASSERT_EQ(result.columns.size(), columns.size());
  for (std::size_t c = 0; c < columns.size(); ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(result.columns[c].name, columns[c].name);
    EXPECT_EQ(result.columns[c].displayName, columns[c].displayName);
    EXPECT_EQ(result.columns[c].type, columns[c].type);
  }
  // Values leave out the header but keep empty cells, so index r in a column belongs to item r.
  EXPECT_EQ(result.columns[2].values, (Strings{"alice", "bob", ""}));

  // Empty cells give no field here: the "home" row has only a user name filled in and ends up with
  // that one field. The fixed-layout readers differ, keeping user name and password even when
  // blank.
  expectItems(result.items, {
                                {"Mail",
                                 {"work", "mail"},
                                 {"password:Password=s3cret", "text:User Name=alice",
                                  "url:URL=https://mail.example.com", "text:Comment=hello"}},
                                {"Shop", {"home"}, {"text:User Name=bob"}},
                                // Tags are split at commas without trimming.
                                {"", {" a", " b"}, {}},
                            });
}

TEST(ImportCsv, MappingWithoutNamesOrHeader) {
  // No "name" column: the first column names the items.
  CsvImportResult result = asCSV("title,username,tags\nA,bob,x\nB,,\n");
  // The first column takes the name role although its header says "title". Without that, items A
  // and B would have no name.
  EXPECT_EQ(result.columns[0].type, "name");
  expectItems(result.items, {{"A", {"x"}, {"username:Username=bob"}}, {"B", {}, {}}});

  // Without a header row every row is an item and the columns are named by their guessed type.
  result = asCSV("title,username\nA,bob@mail.example.com\n", {}, false);
  // The second column holds the plain word "username" and an email address, and the mixture comes
  // out as text. The first column keeps the name "text" from the guess even though its type is
  // then switched to "name".
  ASSERT_EQ(result.columns.size(), 2u);
  EXPECT_EQ(result.columns[0].name, "text");
  EXPECT_EQ(result.columns[0].type, "name");
  EXPECT_EQ(result.columns[1].name, "text");
  EXPECT_EQ(result.columns[1].displayName, "Text");
  expectItems(result.items,
              {{"title", {}, {"text:Text=username"}}, {"A", {}, {"text:Text=bob@mail.example.com"}}});

  // Cells beyond the header row get a column of their own instead of being dropped.
  result = asCSV("name,password\nA,pw,4111111111111111\n");
  // The header has two cells but the row has three. The third column has no header to go by, so
  // its type comes from the value and its display name from the type.
  ASSERT_EQ(result.columns.size(), 3u);
  EXPECT_EQ(result.columns[2].type, "credit");
  EXPECT_EQ(result.columns[2].displayName, "Credit");
  expectItems(result.items, {{"A", {}, {"password:Password=pw", "credit:Credit=4111111111111111"}}});
}

TEST(ImportCsv, ChangedMappingIsUsedWhenParsingAgain) {
  const std::string text = "name,login,group,extra\nA,alice,g1,x\nB,bob,g2,2020-01-02\n";
  CsvImportResult result = asCSV(text);
  // This is a copy, so editing the mapping leaves the first result as it was until the text is
  // parsed again with the changed columns.
  auto columns = result.columns;

  // Indexes start at zero. Giving the name role to column 1 takes it from column 0, which drops
  // back to a plain text field, as the check below shows.
  setNameColumn(columns, 1);
  setTagsColumn(columns, 2);
  EXPECT_EQ(columns[0].type, "text");
  // With no type on the column each cell is judged by itself: "x" gives a text field and
  // "2020-01-02" a date field in the same column.
  columns[3].type = "";  // guessed per value
  columns[0].displayName = "Old Name";
  result = asCSV(text, columns);
  expectItems(result.items, {{"alice", {"g1"}, {"text:Old Name=A", "text:Extra=x"}},
                             {"bob", {"g2"}, {"text:Old Name=B", "date:Extra=2020-01-02"}}});

  // Passing no index removes the tags role. The group column becomes an ordinary field again, so
  // g1 moves from the tags to "text:Group=g1".
  setTagsColumn(columns, std::nullopt);
  // A skipped column stays in the mapping but gives no field, which is why "x" is absent from the
  // fields below.
  columns[3].type = "skip";
  result = asCSV(text, columns);
  EXPECT_EQ(result.items[0].tags, Strings{});
  EXPECT_EQ(fieldsOf(result.items[0]), (Strings{"text:Old Name=A", "text:Group=g1"}));

  // The four columns have indexes 0 to 3, so 4 is the first one out of range.
  EXPECT_THROW(setNameColumn(columns, 4), Failure);
  EXPECT_THROW(setTagsColumn(columns, 9), Failure);
}

// Large files are built in two parts: every row still gives its item, in file order, with its own id,
// and the mapping's values line up with the items.
TEST(ImportCsv, LargeFilesKeepEveryRowInOrder) {
  // An odd count cannot be divided into two equal parts, so the join between them is tested with
  // parts of different length.
  constexpr int kRows = 9001;
  std::string text = "name,tags,password\n";
  for (int i = 0; i < kRows; ++i) {
    // Tags repeat every 7 rows, passwords are missing in every third row, and a blank line follows
    // every thousandth. A row lost, doubled or shifted therefore shows up as a wrong value
    // somewhere.
    text += "item " + std::to_string(i) + ",t" + std::to_string(i % 7) + ",";
    if (i % 3 != 0) text += "pw-" + std::to_string(i);
    text += i % 1000 == 0 ? "\n\n" : "\n";  // some empty lines, which give no item
  }
  const CsvImportResult result = asCSV(text);
  ASSERT_EQ(result.items.size(), static_cast<std::size_t>(kRows));
  ASSERT_EQ(result.columns.size(), 3u);
  std::set<std::string> ids;
  for (int i = 0; i < kRows; ++i) {
    const VaultItem& item = result.items[static_cast<std::size_t>(i)];
    // ASSERT stops at the first wrong row, as one shift would otherwise report thousands of
    // failures.
    ASSERT_EQ(item.name, "item " + std::to_string(i));
    ASSERT_EQ(item.tags, Strings{"t" + std::to_string(i % 7)});
    ASSERT_EQ(fieldsOf(item), i % 3 != 0 ? Strings{"password:Password=pw-" + std::to_string(i)} : Strings{});
    // A row without a password has no password field in its item but still holds "" in the column.
    // Dropping it would move every later value against its item.
    ASSERT_EQ(result.columns[2].values[static_cast<std::size_t>(i)], i % 3 != 0 ? "pw-" + std::to_string(i) : "");
    ids.insert(item.id);
  }
  // The set swallows duplicates, so its size equals the row count only if all ids differ.
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kRows));
}

TEST(ImportFixed, LastPass) {
  const std::string current =
      "url,username,password,totp,extra,name,grouping,fav\n"
      "https://a.example,alice,pw1,JBFHX9CSUMMI2IFV,some note,Site A,Work,0\n"
      "http://sn,,,,\"NoteType:Server\r\nHostname:db.example\n\nPort:5432\nloose line\",Server,,0\n"
      "lonely\n";
  expectItems(asLastPass(current),
              {{"Site A",
                {"Work"},
                {"username:Username=alice", "password:Password=pw1", "url:URL=https://a.example",
                 "note:Notes=some note", "totp:One-Time Password=JBFHX9CSUMMI2IFV"}},
               {"Server",
                {},
                {"username:Username=", "password:Password=", "text:Hostname=db.example", "text:Port=5432",
                 "text:=loose line"}}});

  // Here totp is the last column, and the reader must still find each value. The Site C row ends
  // after the name, so it gets neither tags nor a one-time password, while an empty note is kept
  // as a field.
  const std::string older =
      "url,username,password,extra,name,grouping,fav,totp\n"
      "https://b.example,bob,pw2,,Site B,Home,0,JBFHX9CSUMMI2IFV\n"
      "https://c.example,carl,pw3,,Site C\n";
  expectItems(
      asLastPass(older),
      {{"Site B",
        {"Home"},
        {"username:Username=bob", "password:Password=pw2", "url:URL=https://b.example",
         "note:Notes=", "totp:One-Time Password=JBFHX9CSUMMI2IFV"}},
       {"Site C",
        {},
        {"username:Username=carl", "password:Password=pw3", "url:URL=https://c.example", "note:Notes="}}});
}

TEST(ImportFixed, OtherManagers) {
  struct Case {
    const char* name;
    // A plain function pointer lets one loop run all the readers, so a reader in this table must
    // take a string_view and return the items directly.
    std::vector<VaultItem> (*parse)(std::string_view);
    std::string text;
    std::vector<Expected> items;
  };
  const Case cases[] = {
      {"Dashlane",
       asDashlane,
       "username,username2,username3,title,password,note,url,category,otpSecret\n"
       "carol,carol2,,Shop,pw3,remember,https://shop.example,Shopping,JBSWY3DP\n"
       "dan,,,Bare\n",
       {{"Shop",
         {"Shopping"},
         {"username:Username=carol", "password:Password=pw3", "url:URL=https://shop.example",
          "username:Other Username=carol2", "note:Notes=remember", "totp:One-Time Password=JBSWY3DP"}},
        {"Bare", {}, {"username:Username=dan", "password:Password=", "url:URL="}}}},
      {"KeePass",
       asKeePass,
       "\"Account\",\"Login Name\",\"Password\",\"Web Site\",\"Comments\"\n"
       "\"Router\",\"admin\",\"pw4\",\"http://192.168.0.1\",\"rack 2\"\n",
       {{"Router",
         {},
         {"username:Username=admin", "password:Password=pw4", "url:URL=http://192.168.0.1",
          "note:Notes=rack 2"}}}},
      {"NordPass",
       asNordPass,
       "name,url,username,password,note,cardholdername,cardnumber,cvc,expirydate,zipcode,folder,full_name,"
       "phone_number,email,address1,address2,city,country,state,type\n"
       "Personal,,,,,,,,,,,,,,,,,,,folder\n"
       "Mail,https://mail.example,dave,pw5,,,,,,,Personal,,,,,,,,,password\n"
       "Visa,,,,,Dave D,4111111111111111,123,2030-01-01,12345,,,,,,,,,,credit_card\n"
       "Me,,,,,,,,,,,Dave D,555 1234,d@mail.example,Main St 1,Flat 2,Springfield,US,IL,identity\n",
       {{"Mail",
         {"Personal"},
         {"username:Username=dave", "password:Password=pw5", "url:URL=https://mail.example"}},
        {"Visa",
         {},
         {"username:Username=", "password:Password=", "url:URL=", "text:Cardholder Name=Dave D",
          "credit:Card Number=4111111111111111", "pin:CVC=123", "date:Expiry Date=2030-01-01",
          "text:Zip Code=12345"}},
        {"Me",
         {},
         {"username:Username=", "password:Password=", "url:URL=", "text:Full Name=Dave D",
          "text:Phone Number=555 1234", "email:Email=d@mail.example", "text:Address 1=Main St 1",
          "text:Address 2=Flat 2", "text:City=Springfield", "text:Country=US", "text:State=IL"}}}},
      {"iCloud",
       asICloud,
       "Title,URL,Username,Password,Notes,OTPAuth\n"
       "Forum,https://forum.example,erin,pw6,,otpauth://totp/Forum:erin?issuer=Forum&secret=JBSW%59Y3DP\n"
       "Bank,https://bank.example,erin,pw7,note,not an address\n"
       "Shop,https://shop.example,erin,pw8,,otpauth://totp/Shop:erin?issuer=Shop\n",
       {{"Forum",
         {},
         {"username:Username=erin", "password:Password=pw6", "url:URL=https://forum.example",
          "totp:One-Time Password=JBSWYY3DP"}},
        {"Bank",
         {},
         {"username:Username=erin", "password:Password=pw7", "url:URL=https://bank.example",
          "note:Notes=note"}},
        {"Shop", {}, {"username:Username=erin", "password:Password=pw8", "url:URL=https://shop.example"}}}},
      {"Chrome",
       asChrome,
       "name,url,username,password\r\nsite,https://c.example,frank,pw8\r\n",
       {{"site", {}, {"username:Username=frank", "password:Password=pw8", "url:URL=https://c.example"}}}},
      {"Firefox",
       asFirefox,
       "\"url\",\"username\",\"password\",\"httpRealm\",\"formActionOrigin\",\"guid\",\"timeCreated\","
       "\"timeLastUsed\",\"timePasswordChanged\"\n"
       "\"https://f.example\",\"gina\",\"pw9\",,\"https://f.example\",\"{1}\",\"1\",\"2\",\"3\"\n"
       "\"chrome://FirefoxAccounts\",\"x\",\"y\",,,\"{2}\",\"1\",\"2\",\"3\"\n"
       "\"http://old.example:8080\",\"hank\",\"pw10\",,,\"{3}\",\"1\",\"2\",\"3\"\n",
       {{"f.example", {}, {"username:Username=gina", "password:Password=pw9", "url:URL=https://f.example"}},
        {"old.example:8080",
         {},
         {"username:Username=hank", "password:Password=pw10", "url:URL=http://old.example:8080"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectItems(c.parse(c.text), c.items);
  }
}

TEST(ImportFixed, FieldNamesAreTranslated) {
  // The prefix makes it visible which parts pass through the hook: field names do, while types and
  // values stay as they are.
  setTranslationHook([](std::string_view s) { return "de:" + std::string(s); });
  const auto items =
      asKeePass("\"Account\",\"Login Name\",\"Password\",\"Web Site\",\"Comments\"\nA,u,p,w,n\n");
  // Cleared right after parsing, so that later tests see plain names. The items keep the "de:"
  // prefix, which shows that names are translated while importing and not when they are read.
  setTranslationHook({});
  expectItems(
      items,
      {{"A", {}, {"username:de:Username=u", "password:de:Password=p", "url:de:URL=w", "note:de:Notes=n"}}});
}

TEST(ImportFormat, GuessesTheFormat) {
  // One iteration keeps the setup quick, as only the shape of the container matters for detection.
  // It has to be unlocked before data can be set, since the data is encrypted under the key from
  // the password.
  PBES2Container container = PBES2Container::withIterations(1);
  container.unlock(std::string_view("pw"));
  container.setData(asBytes(std::string_view("{\"items\":[]}")));
  const std::string legacy =
      R"({"version":1,"keySize":256,"iter":10000,"salt":"AAAAAAAAAAA=","cipher":"aes","mode":"ccm",)"
      R"("iv":"AAAAAAAAAAAAAAAAAAAAAA==","ct":"AAAAAAAAAAAAAAAAAAAAAAAA","adata":"AAAA","ts":64})";

  struct Case {
    const char* name;
    ImportFile file;
    ImportFormat format;
  };
  // The first case has a LastPass header as its content, yet the .1pux file name decides. A
  // byte-order mark and spaces around the header line do not hinder a match. The whole header has
  // to agree, though: Chrome's four columns followed by "notes" are treated as generic CSV, which
  // is also the fallback for unknown JSON and empty files.
  const Case cases[] = {
      {"1pux by name",
       {"export.1pux", "url,username,password,extra,name,grouping,fav"},
       ImportFormat::OnePux},
      {"Bitwarden", {"bw.json", R"({"encrypted":false,"folders":[],"items":[]})"}, ImportFormat::Bitwarden},
      {"encrypted container", {"backup.pbes2", container.toJSON()}, ImportFormat::PBES2},
      {"legacy container", {"backup.json", legacy}, ImportFormat::VendrelLegacy},
      {"other JSON", {"x.json", R"({"encryptedData":"AAAA"})"}, ImportFormat::Csv},
      {"LastPass", {"a.csv", "url,username,password,extra,name,grouping,fav\nx,y"}, ImportFormat::LastPass},
      {"LastPass with totp last",
       {"a.csv", "url,username,password,extra,name,grouping,fav,totp"},
       ImportFormat::LastPass},
      {"LastPass current",
       {"a.csv", "\xEF\xBB\xBF url,username,password,totp,extra,name,grouping,fav \r\nx"},
       ImportFormat::LastPass},
      {"Dashlane",
       {"a.csv", "username,username2,username3,title,password,note,url,category,otpSecret\n"},
       ImportFormat::Dashlane},
      {"KeePass",
       {"a.csv", "\"Account\",\"Login Name\",\"Password\",\"Web Site\",\"Comments\"\n"},
       ImportFormat::KeePass},
      {"NordPass",
       {"a.csv",
        "name,url,username,password,note,cardholdername,cardnumber,cvc,expirydate,zipcode,folder,full_name,"
        "phone_number,email,address1,address2,city,country,state,type\n"},
       ImportFormat::NordPass},
      {"iCloud", {"a.csv", "Title,URL,Username,Password,Notes,OTPAuth\n"}, ImportFormat::ICloud},
      {"Chrome", {"a.csv", "name,url,username,password\n"}, ImportFormat::Chrome},
      {"Firefox",
       {"a.csv",
        "\"url\",\"username\",\"password\",\"httpRealm\",\"formActionOrigin\",\"guid\",\"timeCreated\","
        "\"timeLastUsed\",\"timePasswordChanged\"\n"},
       ImportFormat::Firefox},
      {"other CSV", {"a.csv", "name,url,username,password,notes\n"}, ImportFormat::Csv},
      {"empty", {"a.csv", ""}, ImportFormat::Csv},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(guessFormat(c.file), c.format);
  }
}

TEST(ImportFormat, FormatTableAndDispatch) {
  for (const auto& info : supportedFormats()) {
    EXPECT_EQ(formatFromKey(info.value), info.format);
    // Comparing addresses checks that the lookup returns the table's own entry and not a copy.
    EXPECT_EQ(&formatInfo(info.format), &info);
  }
  EXPECT_EQ(formatFromKey("pbes2"), std::nullopt);
  // Adding or removing a CSV format means changing this number as well.
  EXPECT_EQ(csvSupportedFormats().size(), 8u);
  for (const ImportFormat format : {ImportFormat::PBES2, ImportFormat::OnePux, ImportFormat::Bitwarden})
    EXPECT_FALSE(isCsvFormat(format));
  EXPECT_TRUE(isCsvFormat(ImportFormat::Firefox));

  const ImportFile chrome{"c.csv", "name,url,username,password\nsite,https://c.example,frank,pw8\n"};
  // The header row is not an item. The generic import below returns the fields in the file's
  // column order, url first, whereas the Chrome reader puts user name and password ahead of it.
  EXPECT_EQ(importFile(chrome, ImportFormat::Chrome).size(), 1u);
  // As generic CSV the same file keeps its columns as they are named.
  EXPECT_EQ(fieldsOf(importFile(chrome, ImportFormat::Csv).at(0)),
            (Strings{"url:URL=https://c.example", "username:Username=frank", "password:Password=pw8"}));
  // No password is passed and the text is CSV, not a container. The error is still about
  // decryption, so the missing password is reported before the content is looked at.
  for (const ImportFormat format : {ImportFormat::PBES2, ImportFormat::VendrelLegacy}) {
    EXPECT_TRUE(isPasswordProtected(format));
    test::expectErr(ErrorCode::DECRYPTION_FAILED, [&] { (void)importFile(chrome, format); });
  }
}

}  // namespace
}  // namespace qv
