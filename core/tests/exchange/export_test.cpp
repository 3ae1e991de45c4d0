// Export: the CSV table and its quoting, the encrypted container, file names, and the all-vaults archive.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvane/exchange/zip_archive.hpp"
#include "model_fixtures.hpp"
#include "quorvane/exchange/export.hpp"
#include "quorvane/exchange/import.hpp"
#include "quorvane/model/vault.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

VaultItem item(std::string name, std::vector<Field> fields, std::vector<std::string> tags = {}) {
  return createVaultItem(std::move(name), std::move(fields), std::move(tags));
}

Vault unlockedVault(std::string name, std::vector<VaultItem> items) {
  Vault vault;
  // The id is built before name is moved from. It depends on the name alone, so vaults of the same
  // name share an id.
  vault.id = "vault-" + name;
  vault.name = std::move(name);
  vault.unlock(test::alice());
  vault.items.update(items);
  return vault;
}

// 2024-03-05T23:30:00Z: late in the day, so that a local-time date would differ in many time zones.
constexpr Timestamp kNow(1709681400000);

// The value is the key a format is looked up by, and the label is the text to show. An unknown key
// gives an empty optional, not a default format.
TEST(Export, FormatsHaveTheImportKeys) {
  ASSERT_EQ(exportFormats().size(), 2u);
  EXPECT_EQ(exportFormats()[0].value, "csv");
  EXPECT_EQ(exportFormats()[0].label, "CSV");
  EXPECT_EQ(exportFormats()[1].value, "zembra");
  EXPECT_EQ(exportFormats()[1].label, "Encrypted Container");
  EXPECT_EQ(exportFormatFromKey("zembra"), ExportFormat::PBES2);
  EXPECT_EQ(exportFormatInfo(ExportFormat::Csv).value, "csv");
  EXPECT_FALSE(exportFormatFromKey("1pux").has_value());
}

// Two fixed columns come first, then one column per distinct field name. Router brings Username
// and PIN, Memo adds Note; an item without a field leaves its cell empty. Memo has two fields
// called Username, which share one column, and the later value is kept.
TEST(ExportCsv, HeaderHoldsEveryFieldNameInOrderOfFirstAppearance) {
  const std::vector<VaultItem> items = {
      item("Router", {Field(FieldType::Username, "Username", "admin"), Field(FieldType::Pin, "PIN", "1234")},
           {"home", "net"}),
      item("Phone", {Field(FieldType::Username, "Username", "me"), Field(FieldType::Pin, "PIN", "0000")}),
      item("Memo", {Field(FieldType::Username, "Username", "x"), Field(FieldType::Note, "Note", "n"),
                    Field(FieldType::Text, "Username", "last wins")}),
  };
  const auto table = itemsToTable(items);
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[0], (std::vector<std::string>{"name", "tags", "Username", "PIN", "Note"}));
  EXPECT_EQ(table[1], (std::vector<std::string>{"Router", "home,net", "admin", "1234", ""}));
  EXPECT_EQ(table[3], (std::vector<std::string>{"Memo", "", "last wins", "", "n"}));
  // Tags are joined with commas, so two of them force quotes around the cell. Rows are separated
  // by CRLF with none after the last, and the comma ending the Router row stands before its empty
  // Note cell.
  EXPECT_EQ(asCSV(items),
            "name,tags,Username,PIN,Note\r\n"
            "Router,\"home,net\",admin,1234,\r\n"
            "Phone,,me,0000,\r\n"
            "Memo,,last wins,,n");
}

TEST(ExportCsv, EmptyListGivesTheHeaderAlone) { EXPECT_EQ(asCSV(std::vector<VaultItem>{}), "name,tags"); }

// Commas, quotes, line breaks, outer spaces and a leading byte order mark call for quotes; inner
// spaces and tabs do not. A quote inside a quoted cell is doubled.
TEST(ExportCsv, QuotesCellsThatNeedIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"", ""},
      {"inner space", "inner space"},
      {"a,b", "\"a,b\""},
      {"two\nlines", "\"two\nlines\""},
      {"carriage\rreturn", "\"carriage\rreturn\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {" leading", "\" leading\""},
      {"trailing ", "\"trailing \""},
      {"\xEF\xBB\xBF" "bom", "\"\xEF\xBB\xBF" "bom\""},
      {"tab\tonly", "tab\tonly"},
  };
  for (const auto& [cell, expected] : cases) {
    SCOPED_TRACE(cell);
    // The cell is used as the item's name. The final comma comes from the empty tags column.
    EXPECT_EQ(asCSV(std::vector<VaultItem>{item(cell, {})}), "name,tags\r\n" + expected + ",");
  }
}

TEST(ExportCsv, ReadsBackThroughTheGenericCsvImport) {
  const std::vector<VaultItem> items = {
      item("Mail", {Field(FieldType::Username, "Username", "jo"), Field(FieldType::Password, "Password", "a,\"b\"\nc")},
           {"work"}),
      item(" spaced ", {Field(FieldType::Username, "Username", "x")}, {"a", "b"}),
  };
  // Two overloads share this name: the inner call writes items as CSV text, the outer one reads
  // text back into items. The data holds a comma, quotes, a line break and outer spaces, which
  // survive only if both sides agree on quoting.
  CsvImportResult back = asCSV(asCSV(items));
  ASSERT_EQ(back.items.size(), 2u);
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back.items[i].name, items[i].name);
    EXPECT_EQ(back.items[i].tags, items[i].tags);
    // Stops the test on a differing count, because the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(back.items[i].fields.size(), items[i].fields.size());
    for (std::size_t f = 0; f < items[i].fields.size(); ++f) {
      EXPECT_EQ(back.items[i].fields[f].name, items[i].fields[f].name);
      EXPECT_EQ(back.items[i].fields[f].value, items[i].fields[f].value);
    }
  }
}

TEST(ExportFiles, NamesCarryTheVaultNameAndTheUtcDate) {
  // Spaces in the vault name become underscores. In the last vault name below, slashes, the
  // backslash and the line break do too, while dots stay.
  EXPECT_EQ(exportFileName("My Private Vault", ExportFormat::Csv, kNow), "My_Private_Vault_2024-03-05.csv");
  EXPECT_EQ(exportFileName("Team", ExportFormat::PBES2, kNow), "Team_2024-03-05.pbes2");
  // A vault name never becomes a path.
  EXPECT_EQ(exportFileName("../a/b\\c\nd", ExportFormat::Csv, kNow), ".._a_b_c_d_2024-03-05.csv");
  // The archive name is built from the date alone, as it belongs to no single vault.
  EXPECT_EQ(exportArchiveName(kNow), "All_Vaults_2024-03-05.zip");
}

TEST(ExportFiles, OneVaultAsCsvOrEncrypted) {
  const Vault vault = unlockedVault("My Vault", {item("b", {Field(FieldType::Text, "F", "1")}), item("a", {})});
  // CSV needs no password, so an empty one is passed.
  ExportFile csv = exportVault(vault, ExportFormat::Csv, {}, kNow);
  EXPECT_EQ(csv.name, "My_Vault_2024-03-05.csv");
  EXPECT_EQ(csv.mediaType, "text/csv");
  EXPECT_EQ(csv.data, "name,tags,F\r\nb,,1\r\na,,");  // collection order

  ExportFile encrypted = exportVault(vault, ExportFormat::PBES2, "pw", kNow, test::kFastIterations);
  EXPECT_EQ(encrypted.name, "My_Vault_2024-03-05.pbes2");
  EXPECT_EQ(encrypted.mediaType, "text/plain");
  // The exported data is opened again with the same password, and the items come back with their
  // ids.
  std::vector<VaultItem> back = asPBES2Container(encrypted.data, "pw");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].id, vault.items.begin()->id);

  // runSync drives the asynchronous export to its end here; it must give the same name and data as
  // the direct call.
  const ExportFile viaTask =
      runSync(exportVaultAsync(vault, ExportFormat::Csv, {}, kNow));
  EXPECT_EQ(viaTask.data, csv.data);
  EXPECT_EQ(viaTask.name, csv.name);
}

TEST(ExportFiles, EncryptedExportLeavesTheVaultsAttachmentsInPlace) {
  VaultItem withFile = item("Scan", {});
  AttachmentInfo attachment;
  attachment.id = "att-1";
  attachment.name = "scan.pdf";
  withFile.attachments.push_back(attachment);
  const Vault vault = unlockedVault("Main", {withFile});
  const ExportFile file = exportVault(vault, ExportFormat::PBES2, "pw", kNow, test::kFastIterations);
  // The export drops attachments from what it writes, not from the vault: the vault still has one,
  // the container read back has none.
  EXPECT_EQ(vault.items.get(withFile.id)->attachments.size(), 1u);
  const std::vector<VaultItem> back = asPBES2Container(file.data, "pw");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_TRUE(back[0].attachments.empty());
}

TEST(ExportFiles, ALockedVaultIsRefusedOnItsOwn) {
  Vault vault = unlockedVault("Main", {item("a", {})});
  vault.lock();
  test::expectFailure([&] { (void)exportVault(vault, ExportFormat::Csv); }, "Vault needs to be unlocked first.");
  // The task is both created and run inside the lambda, so the refusal counts wherever it is
  // raised.
  test::expectFailure([&] { (void)runSync(exportVaultAsync(vault, ExportFormat::Csv)); },
                      "Vault needs to be unlocked first.");
}

TEST(ExportFiles, AllVaultsLeaveOutTheLockedOnesAndSayWhy) {
  // A shared vault whose key this account does not have yet: locked, with the failure that kept it so.
  Vault shared = unlockedVault("Team", {item("secret", {})});
  shared.org = OrgRef{"org-1", "Acme", std::nullopt, "1"};
  shared.lock();
  shared.error = Err(ErrorCode::MISSING_ACCESS, "Somebody else with access has to log in first.");
  Vault plain = unlockedVault("Old", {});
  plain.lock();
  // Readable despite an earlier synchronisation failure: it is exported.
  Vault stale = unlockedVault("Stale", {item("kept", {})});
  stale.error = Err(ErrorCode::FAILED_CONNECTION, "offline");
  const std::vector<Vault> vaults = {unlockedVault("Main", {item("one", {})}), shared, plain, stale};

  // Both variants have to agree, so every check below runs once for each.
  for (bool async : {false, true}) {
    SCOPED_TRACE(async ? "async" : "sync");
    const ExportFile archive = async ? runSync(exportAllVaultsAsync(vaults, ExportFormat::Csv, {}, kNow))
                                     : exportAllVaults(vaults, ExportFormat::Csv, {}, kNow);
    ZipReader reader(asBytes(archive.data), 1 << 20);
    // Main and Stale are in the archive; the two locked vaults are only reported.
    EXPECT_EQ(reader.size(), 2u);
    std::optional<SecretBytes> main = reader.read("Main_2024-03-05.csv");
    ASSERT_TRUE(main.has_value());
    EXPECT_EQ(std::string(main->begin(), main->end()), "name,tags\r\none,");  // format unchanged
    EXPECT_TRUE(reader.read("Stale_2024-03-05.csv").has_value());
    // Skipped vaults are listed in the order they were passed in, so the shared one comes first.
    ASSERT_EQ(archive.skipped.size(), 2u);
    EXPECT_EQ(archive.skipped[0].id, "vault-Team");
    // The label of a shared vault starts with the name of its organization; the private one below
    // shows its name alone.
    EXPECT_EQ(archive.skipped[0].label, "Acme / Team");
    // The vault's own error is reported when there is one. A locked vault without an error gets
    // the general text seen in the last check of this loop.
    EXPECT_EQ(archive.skipped[0].reason, "Somebody else with access has to log in first.");
    EXPECT_EQ(archive.skipped[1].label, "Old");
    EXPECT_EQ(archive.skipped[1].reason, "Vault needs to be unlocked first.");
  }

  // Nothing readable: an empty archive, every vault named.
  const std::vector<Vault> locked = {shared, plain};
  // Having nothing to export is not an error: the caller gets a valid archive and has to look at
  // skipped to see what is missing.
  const ExportFile none = exportAllVaults(locked, ExportFormat::PBES2, "pw", kNow, test::kFastIterations);
  EXPECT_EQ(ZipReader(asBytes(none.data), 10).size(), 0u);
  EXPECT_EQ(none.skipped.size(), 2u);
  // Exporting one vault skips none.
  EXPECT_TRUE(exportVault(vaults[0], ExportFormat::Csv, {}, kNow).skipped.empty());
}

TEST(ExportFiles, AllVaultsGoIntoOneArchiveWithDistinctNames) {
  // Three vaults are called Main and would produce the same file name, which would make their
  // entries impossible to tell apart. The first keeps the plain name; the next ones get (2) and
  // (3) in front of the extension, in the order they were passed in.
  const std::vector<Vault> vaults = {
      unlockedVault("Main", {item("one", {Field(FieldType::Text, "F", "1")})}),
      unlockedVault("Team Vault", {}),
      unlockedVault("Main", {item("two", {})}),
      unlockedVault("Main", {}),
  };
  for (bool async : {false, true}) {
    SCOPED_TRACE(async ? "async" : "sync");
    const ExportFile archive = async ? runSync(exportAllVaultsAsync(vaults, ExportFormat::Csv, {}, kNow))
                                     : exportAllVaults(vaults, ExportFormat::Csv, {}, kNow);
    EXPECT_EQ(archive.name, "All_Vaults_2024-03-05.zip");
    EXPECT_EQ(archive.mediaType, "application/zip");
    ZipReader reader(asBytes(archive.data), 1 << 20);
    EXPECT_EQ(reader.size(), 4u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Main_2024-03-05.csv", "name,tags,F\r\none,,1"},
        {"Team_Vault_2024-03-05.csv", "name,tags"},
        {"Main_2024-03-05 (2).csv", "name,tags\r\ntwo,"},
        {"Main_2024-03-05 (3).csv", "name,tags"},
    };
    // Each name is checked with its content, so that a swapped pair would show. The columns are
    // worked out per vault: F appears only in the first Main, whose item has that field.
    for (const auto& [name, content] : expected) {
      SCOPED_TRACE(name);
      std::optional<SecretBytes> entry = reader.read(name);
      ASSERT_TRUE(entry.has_value());
      EXPECT_EQ(std::string(entry->begin(), entry->end()), content);
    }
  }
}

TEST(ExportFiles, AllVaultsEncryptedUnderOnePassword) {
  const std::vector<Vault> vaults = {unlockedVault("A", {item("x", {})}), unlockedVault("B", {item("y", {})})};
  // Each vault becomes a container of its own inside the archive, and the one password opens each
  // of them.
  const ExportFile archive = exportAllVaults(vaults, ExportFormat::PBES2, "pw", kNow, test::kFastIterations);
  ZipReader reader(asBytes(archive.data), 1 << 20);
  std::optional<SecretBytes> b = reader.read("B_2024-03-05.pbes2");
  ASSERT_TRUE(b.has_value());
  // The entry is raw bytes, so it is turned into text before being opened like a container
  // exported singly. Finding item y shows that B holds its own items and not those of A.
  const std::vector<VaultItem> items = asPBES2Container(std::string(b->begin(), b->end()), "pw");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "y");
  // No vaults: an empty archive.
  EXPECT_EQ(ZipReader(asBytes(exportAllVaults({}, ExportFormat::Csv, {}, kNow).data), 10).size(), 0u);
}

}  // namespace
}  // namespace qv
