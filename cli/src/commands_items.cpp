// Item commands: vaults, listing, showing, adding, editing, deleting, moving items and TOTP codes.

#include <algorithm>
#include <iomanip>
#include <iostream>

#include "cli.hpp"
#include "item_lookup.hpp"
#include "output.hpp"
#include "quorvane/encoding/text.hpp"
#include "quorvane/model/field.hpp"
#include "quorvane/tools/otp.hpp"

namespace qv::cli {
namespace {

// "TYPE:NAME=VALUE" (or "NAME=VALUE", whose type is guessed from the name); a value of "?" is asked for.
Field parseField(Cli& cli, const std::string& entry) {
  const auto eq = entry.find('=');
  if (eq == std::string::npos) throw UsageError("a field is TYPE:NAME=VALUE, got \"" + entry + "\"");
  std::string head = entry.substr(0, eq);
  std::string value = entry.substr(eq + 1);
  std::string type;
  if (const auto colon = head.find(':'); colon != std::string::npos) {
    type = head.substr(0, colon);
    head = head.substr(colon + 1);
  }
  if (head.empty()) throw UsageError("a field needs a name: \"" + entry + "\"");
  Field field;
  field.name = head;
  field.type = type.empty() ? std::string(toWire(guessFieldType(head, value == "?" ? std::string() : value))) : type;
  if (!fromWire<FieldType>(std::string_view(field.type))) throw UsageError("unknown field type \"" + field.type + "\"");
  field.value = value == "?" ? cli.askSecret(head + ": ") : value;
  return field;
}

// A template by its English label or icon name ("login", "credit card"), case-insensitively.
const ItemTemplate& findTemplate(const std::string& name) {
  const std::string wanted = toLowerCase(name);
  std::string known;
  for (const ItemTemplate& t : ITEM_TEMPLATES()) {
    if (toLowerCase(std::string(t.label)) == wanted || t.icon == wanted) return t;
    known += (known.empty() ? "" : ", ") + toLowerCase(std::string(t.label));
  }
  throw UsageError("unknown template \"" + name + "\" (one of: " + known + ")");
}

std::string firstOfType(const VaultItem& item, FieldType type) {
  for (const Field& field : item.fields)
    if (field.knownType() == type) return field.value;
  return {};
}

int vaults(Cli& cli, const Args&) {
  cli.requireUnlocked();
  if (cli.json()) {
    Json list = Json::array();
    for (const Vault& vault : cli.app().vaults()) list.push_back(vaultJson(cli.app(), vault));
    cli.print(list);
    return 0;
  }
  for (const Vault& vault : cli.app().vaults()) {
    cli.out() << vault.id << "  " << vault.label() << "  " << vault.items.size() << " item(s)"
              << (cli.app().isEditable(vault) ? "" : "  read-only") << (vault.error ? "  (" + vault.error->message() + ")" : "")
              << "\n";
  }
  return 0;
}

int list(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  ItemQuery query;
  query.search = args.value("search").value_or(std::string());
  if (const auto vault = args.value("vault")) query.vault = findVault(cli.app(), *vault).id;
  query.tag = args.value("tag");
  query.favorites = args.flag("favorites");
  query.attachments = args.flag("attachments");
  query.recent = args.flag("recent");
  if (const auto report = args.value("report")) {
    query.report = fromWire<AuditType>(std::string_view(*report));
    if (!query.report) throw UsageError("--report is weak_password, reused_password, compromised_password or expired_item");
  }
  const std::vector<ItemRef> found = cli.app().queryItemRefs(query);
  if (cli.json()) {
    Json list = Json::array();
    for (const ItemRef& entry : found) list.push_back(itemSummaryJson(cli.app(), *entry.item, entry.vault->id));
    cli.print(list);
    return 0;
  }
  for (const ItemRef& entry : found) {
    cli.out() << entry.item->id << "  " << entry.item->name << "  [" << entry.vault->label() << "]";
    const std::string user = firstOfType(*entry.item, FieldType::Username);
    if (!user.empty()) cli.out() << "  " << user;
    cli.out() << "\n";
  }
  return 0;
}

// Notes the item as just used (for --recent) and keeps that.
void markUsed(Cli& cli, const std::string& itemId) {
  cli.app().updateLastUsed(itemId);
  cli.run(cli.app().save());
}

int show(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const ItemInVault found = findItem(cli.app(), args.at(0, "ITEM"));
  const bool reveal = args.flag("reveal");
  const VaultItem& item = found.item;
  if (cli.json()) {
    cli.print(itemJson(cli.app(), found, reveal));
    markUsed(cli, item.id);
    return 0;
  }
  const Vault* vault = cli.app().getVault(found.vaultId);
  std::ostream& out = cli.out();
  out << "Name: " << item.name << "\nId: " << item.id << "\nVault: " << (vault ? vault->label() : found.vaultId) << "\n";
  for (const Field& field : item.fields) {
    out << field.name << " (" << field.type << "): ";
    out << (field.def().mask && !reveal ? std::string("********") : field.value) << "\n";
  }
  if (!item.tags.empty()) {
    out << "Tags:";
    for (const auto& t : item.tags) out << " " << t;
    out << "\n";
  }
  for (const AttachmentInfo& attachment : item.attachments) out << "Attachment: " << attachment.name << " (" << attachment.id << ")\n";
  out << "Updated: " << item.updated.toISOString() << "\n";
  markUsed(cli, item.id);
  return 0;
}

int add(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const Vault& vault = findVault(cli.app(), args.value("vault").value_or(std::string()));
  if (!cli.app().isEditable(vault)) throw Failure("The vault \"" + vault.label() + "\" is read-only for you.");
  const std::string vaultId = vault.id;
  std::vector<Field> fields;
  std::optional<std::string> icon;
  if (const auto name = args.value("template")) {
    const ItemTemplate& chosen = findTemplate(*name);
    fields = chosen.fields();
    if (!chosen.icon.empty()) icon = std::string(chosen.icon);
  }
  for (const std::string& entry : args.values("field")) {
    Field field = parseField(cli, entry);
    // A field named like one of the template's empty fields fills it (when no other type is given).
    const bool typed = entry.find(':') < entry.find('=');
    auto slot = std::find_if(fields.begin(), fields.end(), [&](const Field& f) {
      return f.value.empty() && toLowerCase(f.name) == toLowerCase(field.name) && (!typed || f.type == field.type);
    });
    if (slot != fields.end()) slot->value = std::move(field.value);
    else fields.push_back(std::move(field));
  }
  const std::string name = args.value("name").value_or(std::string());
  if (name.empty()) throw UsageError("--name is required");
  const VaultItem item = cli.run(cli.app().createItem(name, vaultId, std::move(fields), args.values("tag"), icon));
  if (cli.json()) cli.print(itemJson(cli.app(), ItemInVault{item, vaultId}, false));
  else cli.out() << item.id << "\n";
  return 0;
}

int edit(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const ItemInVault found = findItem(cli.app(), args.at(0, "ITEM"));
  const Vault* vault = cli.app().getVault(found.vaultId);
  if (vault && !cli.app().isEditable(*vault)) throw Failure("The item's vault is read-only for you.");
  std::vector<std::pair<std::string, std::string>> sets;
  for (const std::string& entry : args.values("set")) {
    const auto eq = entry.find('=');
    if (eq == std::string::npos) throw UsageError("--set takes NAME=VALUE");
    std::string value = entry.substr(eq + 1);
    if (value == "?") value = cli.askSecret(entry.substr(0, eq) + ": ");
    sets.emplace_back(entry.substr(0, eq), std::move(value));
  }
  std::vector<Field> added;
  for (const std::string& entry : args.values("add-field")) added.push_back(parseField(cli, entry));
  const std::vector<std::string> removedFields = args.values("remove-field");
  const std::vector<std::string> addTags = args.values("add-tag");
  const std::vector<std::string> removeTags = args.values("remove-tag");
  const std::optional<std::string> name = args.value("name");
  for (const auto& set : sets) {
    // (A lambda names the pair, not a structured binding: clang 14 cannot capture those.)
    const std::string& field = set.first;
    const bool present = std::any_of(found.item.fields.begin(), found.item.fields.end(),
                                     [&](const Field& f) { return f.name == field; });
    if (!present) throw Failure("The item has no field \"" + field + "\"; use --add-field.");
  }
  cli.run(cli.app().updateItem(found.item.id, [&](VaultItem& item) {
    if (name) item.name = *name;
    for (const auto& [field, value] : sets)
      for (Field& f : item.fields)
        if (f.name == field) f.value = value;
    for (const std::string& field : removedFields) std::erase_if(item.fields, [&](const Field& f) { return f.name == field; });
    for (Field& f : added) item.fields.push_back(f);
    for (const std::string& tag : removeTags) std::erase(item.tags, tag);
    for (const std::string& tag : addTags)
      if (std::find(item.tags.begin(), item.tags.end(), tag) == item.tags.end()) item.tags.push_back(tag);
  }));
  cli.done("Updated " + found.item.id + ".", Json::object());
  return 0;
}

int remove(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  std::vector<std::string> ids;
  for (const std::string& query : args.positional()) ids.push_back(findItem(cli.app(), query).item.id);
  if (ids.empty()) throw UsageError("missing ITEM");
  cli.run(cli.app().deleteItems(ids));
  Json details = Json::object();
  details["deleted"] = Json::array();
  for (const std::string& id : ids) details["deleted"].push_back(Json(id));
  cli.done("Deleted " + std::to_string(ids.size()) + " item(s).", std::move(details));
  return 0;
}

int move(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const Vault& target = findVault(cli.app(), args.value("to").value_or(std::string()));
  if (!args.value("to")) throw UsageError("--to VAULT is required");
  const std::string targetId = target.id;
  std::vector<std::string> ids;
  for (const std::string& query : args.positional()) ids.push_back(findItem(cli.app(), query).item.id);
  if (ids.empty()) throw UsageError("missing ITEM");
  const auto moved = cli.run(cli.app().moveItems(ids, targetId));
  if (cli.json()) {
    Json list = Json::array();
    for (const VaultItem& item : moved) list.push_back(itemSummaryJson(cli.app(), item, targetId));
    cli.print(list);
    return 0;
  }
  for (const VaultItem& item : moved) cli.out() << item.id << "\n";
  return 0;
}

int totpCode(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const ItemInVault found = findItem(cli.app(), args.at(0, "ITEM"));
  std::string secret = firstOfType(found.item, FieldType::Totp);
  if (secret.empty()) throw Failure("The item has no one-time password field.");
  if (secret.rfind("otpauth:", 0) == 0) secret = parseURL(secret);
  const SecretBytes key = decodeSecret(secret);
  const std::int64_t now = otpNow();
  const std::int64_t left = 30 - (now / 1000) % 30;
  if (cli.json()) {
    Json result = Json::object();
    result["code"] = totp(key, now);
    result["secondsLeft"] = left;
    cli.print(result);
    return 0;
  }
  cli.out() << totp(key, now) << "\n";
  cli.term().err() << left << " s left\n";
  return 0;
}

int favorite(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const ItemInVault found = findItem(cli.app(), args.at(0, "ITEM"));
  const bool off = args.flag("off");
  cli.run(cli.app().toggleFavorite(found.item.id, !off));
  cli.done(std::string(off ? "Removed from" : "Added to") + " favorites.");
  return 0;
}

int tags(Cli& cli, const Args&) {
  cli.requireUnlocked();
  if (cli.json()) {
    Json list = Json::array();
    for (const TagCount& tag : cli.app().tags()) {
      Json entry = Json::object();
      entry["name"] = tag.info.name;
      entry["count"] = tag.count;
      entry["readonly"] = tag.readonly;
      list.push_back(std::move(entry));
    }
    cli.print(list);
    return 0;
  }
  for (const TagCount& tag : cli.app().tags())
    cli.out() << tag.info.name << "  " << tag.count << (tag.readonly ? "  (" + std::to_string(tag.readonly) + " read-only)" : "") << "\n";
  return 0;
}

}  // namespace

std::vector<Command> itemCommands() {
  return {
      {"vaults", "vaults", "list the vaults you can read", {}, {}, vaults},
      {"list", "list [--search TEXT] | [--vault VAULT] [--tag TAG] [--favorites] [--recent] [--attachments] [--report TYPE]",
       "list items, sorted by name (a search ignores the filters)", {"favorites", "recent", "attachments"},
       {"vault", "tag", "search", "report"}, list},
      {"show", "show ITEM [--reveal]", "show an item (concealed fields masked unless --reveal)", {"reveal"}, {}, show},
      {"add", "add --name NAME [--template web|desktop|credit|bank|wifi|passport|note|totp|custom] [--vault VAULT] [--field [TYPE:]NAME=VALUE]... [--tag TAG]...",
       "add an item, optionally from a template whose empty fields --field fills by name; "
       "a field value of ? is asked for without echo",
       {}, {"name", "template", "vault", "field", "tag"}, add},
      {"edit", "edit ITEM [--name NAME] [--set NAME=VALUE]... [--add-field TYPE:NAME=VALUE]... [--remove-field NAME]... [--add-tag TAG]... [--remove-tag TAG]...",
       "change an item", {}, {"name", "set", "add-field", "remove-field", "add-tag", "remove-tag"}, edit},
      {"rm", "rm ITEM...", "delete items", {}, {}, remove},
      {"mv", "mv ITEM... --to VAULT", "move items to another vault", {}, {"to"}, move},
      {"totp", "totp ITEM", "print the item's current one-time password", {}, {}, totpCode},
      {"favorite", "favorite ITEM [--off]", "add an item to (or remove it from) the favorites", {"off"}, {}, favorite},
      {"tags", "tags", "list tags with their item counts", {}, {}, tags},
  };
}

}  // namespace qv::cli
