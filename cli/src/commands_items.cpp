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
  // The first '=' ends the name, so a value may contain more of them: "note:Hint=a=b" gives type
  // "note", name "Hint" and value "a=b".
  const auto eq = entry.find('=');
  if (eq == std::string::npos) throw UsageError("a field is TYPE:NAME=VALUE, got \"" + entry + "\"");
  std::string head = entry.substr(0, eq);
  std::string value = entry.substr(eq + 1);
  std::string type;
  // Only the part before '=' is searched, so a colon in the value is never taken for the end of a
  // type.
  if (const auto colon = head.find(':'); colon != std::string::npos) {
    // The type has to be taken first, as the next line overwrites head with what follows the
    // colon.
    type = head.substr(0, colon);
    head = head.substr(colon + 1);
  }
  if (head.empty()) throw UsageError("a field needs a name: \"" + entry + "\"");
  Field field;
  field.name = head;
  // For "?" the guess gets an empty value, since the question mark is only a placeholder and says
  // nothing about the field.
  field.type = type.empty() ? std::string(toWire(guessFieldType(head, value == "?" ? std::string() : value))) : type;
  // Comes before the prompt below, so nobody types a secret for a field that is then refused.
  if (!fromWire<FieldType>(std::string_view(field.type))) throw UsageError("unknown field type \"" + field.type + "\"");
  field.value = value == "?" ? cli.askSecret(head + ": ") : value;
  return field;
}

// A template by its English label or icon name ("login", "credit card"), case-insensitively.
const ItemTemplate& findTemplate(const std::string& name) {
  const std::string wanted = toLowerCase(name);
  std::string known;
  // The label is compared in lower case on both sides, the icon as it is stored. The list of known
  // labels grows along the way and is complete only when no template matched, which is when the
  // error needs it.
  for (const ItemTemplate& t : ITEM_TEMPLATES()) {
    if (toLowerCase(std::string(t.label)) == wanted || t.icon == wanted) return t;
    known += (known.empty() ? "" : ", ") + toLowerCase(std::string(t.label));
  }
  throw UsageError("unknown template \"" + name + "\" (one of: " + known + ")");
}

// Looks only at the first field of the type: if that one is empty, a later one with a value is not
// considered. An empty result thus means either no such field or an empty one, and the callers
// treat both alike.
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
    // One line per vault; "read-only" and the vault's stored error appear only where they apply.
    cli.out() << vault.id << "  " << printable(vault.label()) << "  " << vault.items.size() << " item(s)"
              << (cli.app().isEditable(vault) ? "" : "  read-only")
              << (vault.error ? "  (" + printable(vault.error->message()) + ")" : "") << "\n";
  }
  return 0;
}

int list(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  ItemQuery query;
  query.search = args.value("search").value_or(std::string());
  // The vault may be given in any form findVault accepts; the query itself works with the id.
  if (const auto vault = args.value("vault")) query.vault = findVault(cli.app(), *vault).id;
  query.tag = args.value("tag");
  query.favorites = args.flag("favorites");
  query.attachments = args.flag("attachments");
  query.recent = args.flag("recent");
  if (const auto report = args.value("report")) {
    // An unknown word leaves report empty, which would look like no filter at all. The check below
    // turns a typing error into a message instead of an unfiltered list.
    query.report = fromWire<AuditType>(std::string_view(*report));
    if (!query.report) throw UsageError("--report is weak_password, reused_password, compromised_password or expired_item");
  }
  // The entries refer to items and vaults by pointer, so they are to be used up before anything
  // changes the app's data.
  const std::vector<ItemRef> found = cli.app().queryItemRefs(query);
  if (cli.json()) {
    Json list = Json::array();
    for (const ItemRef& entry : found) list.push_back(itemSummaryJson(cli.app(), *entry.item, entry.vault->id));
    cli.print(list);
    return 0;
  }
  for (const ItemRef& entry : found) {
    cli.out() << entry.item->id << "  " << printable(entry.item->name) << "  [" << printable(entry.vault->label()) << "]";
    const std::string user = firstOfType(*entry.item, FieldType::Username);
    if (!user.empty()) cli.out() << "  " << printable(user);
    cli.out() << "\n";
  }
  return 0;
}

// Notes the item as just used (for --recent) and keeps that.
void markUsed(Cli& cli, const std::string& itemId) { cli.itemUsed(itemId); }

int show(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  // Found is a value of its own, and item below refers into it; the output does not depend on the
  // app keeping its own entry unchanged.
  const ItemInVault found = findItem(cli.app(), args.at(0, "ITEM"));
  const bool reveal = args.flag("reveal");
  const VaultItem& item = found.item;
  // The JSON branch returns early, so it has to note the use itself, as the text branch does at
  // its end. In both, the item counts as used only after it was printed.
  if (cli.json()) {
    cli.print(itemJson(cli.app(), found, reveal));
    markUsed(cli, item.id);
    return 0;
  }
  // If the vault can't be found, its id is printed in place of the label.
  const Vault* vault = cli.app().getVault(found.vaultId);
  std::ostream& out = cli.out();
  out << "Name: " << printable(item.name) << "\nId: " << item.id
      << "\nVault: " << printable(vault ? vault->label() : found.vaultId) << "\n";
  for (const Field& field : item.fields) {
    // The field type's definition decides about masking, not the field's name. The mask has the
    // same length for every value, so it does not give away how long the secret is.
    out << printable(field.name) << " (" << printable(field.type) << "): ";
    // An empty concealed field shows as empty: a mask would suggest a value that is not there.
    if (field.def().mask && !reveal && !field.value.empty()) out << "********";
    else out << printable(field.value, field.def().multiline);
    out << "\n";
  }
  if (!item.tags.empty()) {
    out << "Tags:";
    for (const auto& t : item.tags) out << " " << printable(t);
    out << "\n";
  }
  for (const AttachmentInfo& attachment : item.attachments)
    out << "Attachment: " << printable(attachment.name) << " (" << attachment.id << ")\n";
  // Only the number of earlier versions is shown here; their contents are left to the history
  // command.
  if (!item.history.empty())
    out << "History: " << item.history.size() << " earlier version(s) (quorvane-cli history " << item.id << ")\n";
  out << "Updated: " << item.updated.toISOString() << "\n";
  markUsed(cli, item.id);
  return 0;
}

int add(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const Vault& vault = findVault(cli.app(), args.value("vault").value_or(std::string()));
  if (!cli.app().isEditable(vault)) throw Failure("The vault \"" + printable(vault.label()) + "\" is read-only for you.");
  // Copied because only the id is needed from here on, and the reference then need not outlast the
  // creation of the item.
  const std::string vaultId = vault.id;
  std::vector<Field> fields;
  std::optional<std::string> icon;
  // The template's fields come first and in its order; fields from the command line that fit none
  // of them are appended.
  if (const auto name = args.value("template")) {
    const ItemTemplate& chosen = findTemplate(*name);
    fields = chosen.fields();
    if (!chosen.icon.empty()) icon = std::string(chosen.icon);
  }
  for (const std::string& entry : args.values("field")) {
    Field field = parseField(cli, entry);
    // A field named like one of the template's empty fields fills it (when no other type is given).
    const bool typed = entry.find(':') < entry.find('=');
    // A slot must still be empty, so when the same name is given twice with values, the first
    // fills the template's field and the second is added as a further field.
    auto slot = std::find_if(fields.begin(), fields.end(), [&](const Field& f) {
      return f.value.empty() && toLowerCase(f.name) == toLowerCase(field.name) && (!typed || f.type == field.type);
    });
    // Only the value is taken over; the slot keeps the template's spelling of the name and its
    // type, even where parseField guessed another type.
    if (slot != fields.end()) slot->value = std::move(field.value);
    else fields.push_back(std::move(field));
  }
  const std::string name = args.value("name").value_or(std::string());
  if (name.empty()) throw UsageError("--name is required");
  const VaultItem item = cli.run(cli.app().createItem(name, vaultId, std::move(fields), args.values("tag"), icon));
  // The new item is printed with reveal switched off, as show does without --reveal. The text
  // output is the bare id, ready for use in a script.
  if (cli.json()) cli.print(itemJson(cli.app(), ItemInVault{item, vaultId}, false));
  else cli.out() << item.id << "\n";
  return 0;
}

int edit(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const ItemInVault found = findItem(cli.app(), args.at(0, "ITEM"));
  const Vault* vault = cli.app().getVault(found.vaultId);
  // If no vault is found, this check is passed over and the decision is left to updateItem.
  if (vault && !cli.app().isEditable(*vault)) throw Failure("The item's vault is read-only for you.");
  // A list and not a map: the entries keep their order, so when one field is set twice the last
  // value wins.
  std::vector<std::pair<std::string, std::string>> sets;
  for (const std::string& entry : args.values("set")) {
    const auto eq = entry.find('=');
    if (eq == std::string::npos) throw UsageError("--set takes NAME=VALUE");
    std::string value = entry.substr(eq + 1);
    // "?" asks for the value here, before the update starts. All options are read and all
    // questions answered first, so the update itself only applies finished values.
    if (value == "?") value = cli.askSecret(entry.substr(0, eq) + ": ");
    sets.emplace_back(entry.substr(0, eq), std::move(value));
  }
  std::vector<Field> added;
  for (const std::string& entry : args.values("add-field")) added.push_back(parseField(cli, entry));
  const std::vector<std::string> removedFields = args.values("remove-field");
  const std::vector<std::string> addTags = args.values("add-tag");
  const std::vector<std::string> removeTags = args.values("remove-tag");
  const std::optional<std::string> name = args.value("name");
  // One unknown name stops the whole edit before anything has changed. Names must match exactly,
  // in upper and lower case too, unlike the template fields in add. The test looks at the item as
  // stored, so --set can't reach a field that --add-field brings in the same command.
  for (const auto& set : sets) {
    // (A lambda names the pair, not a structured binding: clang 14 cannot capture those.)
    const std::string& field = set.first;
    const bool present = std::any_of(found.item.fields.begin(), found.item.fields.end(),
                                     [&](const Field& f) { return f.name == field; });
    if (!present) throw Failure("The item has no field \"" + field + "\"; use --add-field.");
  }
  // The order of the steps is part of the behaviour: set, then remove, then add. Giving
  // --remove-field and --add-field the same name therefore replaces the field, and a field both
  // set and removed is gone.
  cli.run(cli.app().updateItem(found.item.id, [&](VaultItem& item) {
    if (name) item.name = *name;
    // Every field with the name gets the value, not just the first.
    for (const auto& [field, value] : sets)
      for (Field& f : item.fields)
        if (f.name == field) f.value = value;
    // Removes all fields of that name; a name the item doesn't have is passed over without an
    // error, unlike in --set.
    for (const std::string& field : removedFields) std::erase_if(item.fields, [&](const Field& f) { return f.name == field; });
    for (Field& f : added) item.fields.push_back(f);
    // Tags are removed before they are added, so a tag named in both options ends up on the item.
    // Adding one that is already there changes nothing, which keeps it from appearing twice.
    for (const std::string& tag : removeTags) std::erase(item.tags, tag);
    for (const std::string& tag : addTags)
      if (std::find(item.tags.begin(), item.tags.end(), tag) == item.tags.end()) item.tags.push_back(tag);
  }));
  // Shows the new name if one was given, otherwise the one the item had before.
  cli.done("Updated \"" + printable(name.value_or(found.item.name)) + "\" (" + found.item.id + ").", Json::object());
  return 0;
}

int remove(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  std::vector<ItemInVault> found;
  // All queries are resolved before the question is asked, so one that finds nothing stops the
  // command with no item deleted.
  for (const std::string& query : args.positional()) {
    ItemInVault item = findItem(cli.app(), query);
    // Two queries can lead to the same item, for example its id and its name. It is kept once, so
    // that the question, the count and the list of ids agree.
    const bool seen = std::any_of(found.begin(), found.end(), [&](const ItemInVault& f) { return f.item.id == item.item.id; });
    if (!seen) found.push_back(std::move(item));
  }
  if (found.empty()) throw UsageError("missing ITEM");
  std::string question = "Delete ";
  // A single item is named with its vault; several are listed by name only, as in: Delete 2 items
  // ("A", "B")?
  if (found.size() == 1) {
    const Vault* vault = cli.app().getVault(found.front().vaultId);
    question += "\"" + printable(found.front().item.name) + "\"" + (vault ? " from \"" + printable(vault->label()) + "\"" : "") + "?";
  } else {
    question += std::to_string(found.size()) + " items (";
    for (std::size_t i = 0; i < found.size(); ++i) question += (i ? ", \"" : "\"") + printable(found[i].item.name) + "\"";
    question += ")?";
  }
  cli.confirmOrStop(args, question + " This cannot be undone.");
  std::vector<std::string> ids;
  for (const ItemInVault& item : found) ids.push_back(item.item.id);
  cli.run(cli.app().deleteItems(ids));
  Json details = Json::object();
  details["deleted"] = Json::array();
  for (const std::string& id : ids) details["deleted"].push_back(Json(id));
  // The name can still be read after the deletion because found holds its own copies of the items.
  cli.done(found.size() == 1 ? "Deleted \"" + printable(found.front().item.name) + "\"."
                             : "Deleted " + std::to_string(ids.size()) + " items.",
           std::move(details));
  return 0;
}

int move(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const Vault& target = findVault(cli.app(), args.value("to").value_or(std::string()));
  if (!args.value("to")) throw UsageError("--to VAULT is required");
  const std::string targetId = target.id;
  std::vector<std::string> ids;
  // Every query is resolved before the first item moves, so an unknown one leaves all of them
  // where they are.
  for (const std::string& query : args.positional()) ids.push_back(findItem(cli.app(), query).item.id);
  if (ids.empty()) throw UsageError("missing ITEM");
  const auto moved = cli.run(cli.app().moveItems(ids, targetId));
  if (cli.json()) {
    Json list = Json::array();
    // The summaries are built from the items that moveItems returned and are given the target
    // vault's id.
    for (const VaultItem& item : moved) list.push_back(itemSummaryJson(cli.app(), item, targetId));
    cli.print(list);
    return 0;
  }
  // Prints the ids of the returned items, not the ones that were asked for, so the output
  // describes the items as they are after the move.
  for (const VaultItem& item : moved) cli.out() << item.id << "\n";
  return 0;
}

// The key and code settings of a stored one-time password: a plain base32 secret with the defaults, an
// otpauth:// address with its period, digits and algorithm. Fails where no correct code can be made.
std::pair<SecretBytes, TotpOptions> totpSettings(const std::string& value) {
  const std::string trimmed(trim(value));
  try {
    // "otpauth:" has eight characters, which is why eight are compared; the scheme is accepted in
    // upper or lower case. Everything else is treated as a bare secret.
    if (toLowerCase(trimmed.substr(0, 8)) == "otpauth:") {
      TotpOptions options = totpOptionsFromURL(trimmed);
      return {decodeSecret(parseURL(trimmed)), std::move(options)};
    }
    SecretBytes key = decodeSecret(trimmed);
    // Text that decodes to nothing gives no key to compute with. The Failure is thrown inside the
    // try so that the last handler adds which item field to check.
    if (key.empty()) throw Failure("Invalid secret");
    return {std::move(key), TotpOptions{}};
  } catch (const Err& e) {
    // An unsupported setting keeps its own message, because the secret may be perfectly valid
    // then. All other decoding errors are put down to the base32 text.
    if (e.is(ErrorCode::NOT_SUPPORTED))
      throw Failure("No code can be computed for this item: " + e.message() + ". Check the item's one-time password field.");
    throw Failure("No code can be computed for this item: its one-time password secret is not valid base32 "
                  "(letters A-Z and digits 2-7, without spaces). Check the item's one-time password field.");
  } catch (const Failure& e) {
    throw Failure(std::string("No code can be computed for this item: ") + e.what() +
                  ". Check the item's one-time password field.");
  }
}

int totpCode(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const ItemInVault found = findItem(cli.app(), args.at(0, "ITEM"));
  const std::string value = firstOfType(found.item, FieldType::Totp);
  // A missing field and an empty one end here alike, as firstOfType returns an empty string for
  // both.
  if (value.empty()) throw Failure("The item has no one-time password field (type totp).");
  const auto [key, options] = totpSettings(value);
  // The time is read once and used for both the code and the seconds left, so the two can't fall
  // on different sides of a change of period.
  const std::int64_t now = otpNow();
  const std::string code = totp(key, now, options);
  // The time is in milliseconds. At second 95 with a period of 30, 95 % 30 is 5, so 25 seconds are
  // left. At second 90 the result is the full 30; it is never 0.
  const std::int64_t left = options.interval - (now / 1000) % options.interval;
  if (cli.json()) {
    Json result = Json::object();
    result["code"] = code;
    result["secondsLeft"] = left;
    result["period"] = static_cast<double>(options.interval);
    result["digits"] = static_cast<double>(options.digits);
    cli.print(result);
    return 0;
  }
  // Only the code goes to standard output and the remaining time to the error stream, so a pipe or
  // a script receives the code alone.
  cli.out() << code << "\n";
  cli.term().err() << left << " s left\n";
  return 0;
}

// A time as the history shows it: "2026-12-16 08:01:05 UTC".
std::string shortTime(const Timestamp& time) {
  // The first 19 characters are date and time down to the second; fractions and the zone mark are
  // cut off. Position 10 holds the "T" between date and time, which becomes a space.
  std::string text = time.toISOString().substr(0, 19);
  if (text.size() > 10) text[10] = ' ';
  return text + " UTC";
}

// What a change altered, from the version before it to the one after: "name", "tags" and the names of
// the fields whose type or value changed, that were added or removed.
std::vector<std::string> changedParts(const std::string& oldName, const std::vector<Field>& oldFields,
                                      const std::vector<std::string>& oldTags, const std::string& newName,
                                      const std::vector<Field>& newFields, const std::vector<std::string>& newTags) {
  std::vector<std::string> parts;
  if (oldName != newName) parts.emplace_back("name");
  // Returns the first field of that name, or null. The pointer leads into the list passed in and
  // is valid as long as that list is.
  const auto findField = [](const std::vector<Field>& fields, const std::string& name) -> const Field* {
    for (const Field& f : fields)
      if (f.name == name) return &f;
    return nullptr;
  };
  // This pass finds removed and altered fields, the next one those that were added. A renamed
  // field therefore shows up twice: the old name as removed and the new one as added.
  for (const Field& before : oldFields) {
    const Field* after = findField(newFields, before.name);
    if (after == nullptr) parts.push_back(before.name + " (removed)");
    else if (!(*after == before)) parts.push_back(before.name);
  }
  for (const Field& after : newFields)
    if (findField(oldFields, after.name) == nullptr) parts.push_back(after.name + " (added)");
  // With the fields A, B turned into B, A, both passes find every field unchanged although the
  // lists differ. Only then is the order named. The test stands before the one for tags, so a
  // change of tags doesn't hide it, while a changed name does.
  if (parts.empty() && oldFields != newFields) parts.emplace_back("field order");
  // The lists are compared as they stand, so tags in a different order count as a change too.
  if (oldTags != newTags) parts.emplace_back("tags");
  return parts;
}

int history(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const ItemInVault found = findItem(cli.app(), args.at(0, "ITEM"));
  const VaultItem& item = found.item;
  // Entry i is the version that the change at its `created` time replaced by the next newer version
  // (entry i - 1, or the current item for the first).
  std::vector<std::vector<std::string>> changes;
  // changes runs parallel to item.history. With two entries, changes[0] compares history[0] with
  // the current item and changes[1] compares history[1] with history[0].
  for (std::size_t i = 0; i < item.history.size(); ++i) {
    const ItemHistoryEntry& entry = item.history[i];
    if (i == 0) changes.push_back(changedParts(entry.name, entry.fields, entry.tags, item.name, item.fields, item.tags));
    else {
      const ItemHistoryEntry& newer = item.history[i - 1];
      changes.push_back(changedParts(entry.name, entry.fields, entry.tags, newer.name, newer.fields, newer.tags));
    }
  }
  if (cli.json()) {
    Json list = Json::array();
    for (std::size_t i = 0; i < item.history.size(); ++i) {
      const ItemHistoryEntry& entry = item.history[i];
      Json e = Json::object();
      // Counted from 1 with the newest version first; this is the number that restore expects.
      e["number"] = static_cast<double>(i + 1);
      e["updated"] = entry.updated.toISOString();
      // An entry's created time is the moment it was put into the history, that is, when a newer
      // version took its place. It is therefore given out as "replaced".
      e["replaced"] = entry.created.toISOString();
      e["updatedBy"] = entry.updatedBy;
      e["name"] = entry.name;
      Json changed = Json::array();
      for (const std::string& part : changes[i]) changed.push_back(Json(part));
      e["changed"] = std::move(changed);
      list.push_back(std::move(e));
    }
    Json result = Json::object();
    result["id"] = item.id;
    result["name"] = item.name;
    result["updated"] = item.updated.toISOString();
    result["history"] = std::move(list);
    cli.print(result);
    return 0;
  }
  std::ostream& out = cli.out();
  if (item.history.empty()) {
    out << "\"" << printable(item.name) << "\" has no earlier versions (a change of its name, fields or tags records one).\n";
    return 0;
  }
  out << "Earlier versions of \"" << printable(item.name) << "\", newest first (current version of "
      << shortTime(item.updated) << "):\n";
  for (std::size_t i = 0; i < item.history.size(); ++i) {
    const ItemHistoryEntry& entry = item.history[i];
    out << "  " << (i + 1) << "  " << shortTime(entry.updated) << "  replaced " << shortTime(entry.created);
    // The old name is shown only where it differs from the current one, not from the next
    // version's.
    if (entry.name != item.name) out << "  \"" << printable(entry.name) << "\"";
    out << "  changed then: ";
    for (std::size_t k = 0; k < changes[i].size(); ++k) out << (k ? ", " : "") << printable(changes[i][k]);
    // The comparison covers name, fields and tags only; a version that differs in none of them is
    // shown with "nothing".
    if (changes[i].empty()) out << "nothing";
    out << "\n";
  }
  out << "Restore one with: quorvane-cli restore " << item.id << " N\n";
  return 0;
}

int restore(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const ItemInVault found = findItem(cli.app(), args.at(0, "ITEM"));
  const std::string& number = args.at(1, "N");
  const std::size_t count = found.item.history.size();
  if (count == 0) throw Failure("\"" + printable(found.item.name) + "\" has no earlier versions to restore.");
  std::size_t n = 0;
  // The tests depend on their order. An empty text has to be refused by itself, since all_of is
  // true for it. Once only one to three digits are left, stoul can neither throw nor overflow. The
  // value is assigned within the condition and then checked, so "0" and numbers above count fail
  // as well. Versions beyond 999 can't be reached this way.
  if (number.empty() || number.size() > 3 || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      (n = std::stoul(number)) < 1 || n > count)
    throw UsageError("N is the number of a version from 1 to " + std::to_string(count) + " (see: quorvane-cli history ITEM)");
  if (const Vault* vault = cli.app().getVault(found.vaultId); vault && !cli.app().isEditable(*vault))
    throw Failure("The item's vault is read-only for you.");
  // Version 1 is history[0], the newest of the earlier ones. The entry is a copy, which the update
  // below can read while the item and its history change.
  const ItemHistoryEntry entry = found.item.history[n - 1];
  const std::string when = shortTime(entry.updated);
  // Without this, restoring an identical version would go through a full update with nothing to
  // show for it. Only the parts that a restore writes back are compared.
  if (entry.name == found.item.name && entry.fields == found.item.fields && entry.tags == found.item.tags) {
    cli.done("\"" + printable(found.item.name) + "\" is already as the version of " + when + "; nothing changed.");
    return 0;
  }
  // As an edit: the current version goes into the history; the audit looks at the item again.
  cli.run(cli.app().updateItem(found.item.id, [&](VaultItem& item) {
    item.name = entry.name;
    item.fields = entry.fields;
    item.tags = entry.tags;
    // The audit results were found for the fields just replaced and say nothing about the restored
    // ones. Clearing the date along with them marks the item as not audited.
    item.auditResults.clear();
    item.lastAudited.reset();
  }));
  // Looked up after the update so that an error noted on the vault in the meantime is seen. It is
  // only a warning: the command goes on to report the version as restored.
  const Vault* vault = cli.app().getVault(found.vaultId);
  if (vault && vault->error)
    cli.term().err() << "warning: " << printable(vault->label()) << ": " << printable(vault->error->message()) << "\n";
  Json details = Json::object();
  details["id"] = found.item.id;
  details["restored"] = static_cast<double>(n);
  cli.done("Restored \"" + printable(entry.name) + "\" to the version of " + when +
               "; the version it replaced is now number 1 of its history (quorvane-cli history " + found.item.id + ").",
           std::move(details));
  return 0;
}

int favorite(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const ItemInVault found = findItem(cli.app(), args.at(0, "ITEM"));
  const bool off = args.flag("off");
  // The second argument is the state wanted, true unless --off is given, so the call doesn't
  // depend on whether the item is a favorite now.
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
      // A number, not a yes or no: it is printed below as the count of read-only items. JSON
      // carries it even when it is 0, whereas the text leaves it out then.
      entry["readonly"] = tag.readonly;
      list.push_back(std::move(entry));
    }
    cli.print(list);
    return 0;
  }
  for (const TagCount& tag : cli.app().tags())
    cli.out() << printable(tag.info.name) << "  " << tag.count << (tag.readonly ? "  (" + std::to_string(tag.readonly) + " read-only)" : "") << "\n";
  return 0;
}

}  // namespace

// The two brace lists before the handler are the options without a value and those with one, and
// must match what the handler reads through args.flag and args.value or args.values. Commands
// without options leave both empty.
std::vector<Command> itemCommands() {
  return {
      {"vaults", "vaults", "list the vaults you can read", {}, {}, vaults},
      {"list", "list [--search TEXT] | [--vault VAULT] [--tag TAG] [--favorites] [--recent] [--attachments] [--report TYPE]",
       "list items, sorted by name (a search ignores the filters)", {"favorites", "recent", "attachments"},
       {"vault", "tag", "search", "report"}, list},
      {"show", "show ITEM [--reveal]",
       "show an item (concealed fields masked unless --reveal); ITEM is an id, a name or a part of one", {"reveal"}, {},
       show},
      {"add", "add --name NAME [--template web|desktop|credit|bank|wifi|passport|note|totp|custom] [--vault VAULT] [--field [TYPE:]NAME=VALUE]... [--tag TAG]...",
       "add an item, optionally from a template whose empty fields --field fills by name; "
       "a field value of ? is asked for without echo",
       {}, {"name", "template", "vault", "field", "tag"}, add},
      {"edit", "edit ITEM [--name NAME] [--set NAME=VALUE]... [--add-field TYPE:NAME=VALUE]... [--remove-field NAME]... [--add-tag TAG]... [--remove-tag TAG]...",
       "change an item", {}, {"name", "set", "add-field", "remove-field", "add-tag", "remove-tag"}, edit},
      {"rm", "rm ITEM... [--yes]", "delete items (asks first; --yes does not)", {"yes"}, {}, remove},
      {"mv", "mv ITEM... --to VAULT", "move items to another vault", {}, {"to"}, move},
      {"totp", "totp ITEM",
       "print the item's current one-time password (an otpauth:// address's period, digits and algorithm apply)",
       {}, {}, totpCode},
      {"history", "history ITEM", "list an item's earlier versions, newest first, with what changed", {}, {}, history},
      {"restore", "restore ITEM N", "bring back version N of the item's history (the current one goes into the history)",
       {}, {}, restore},
      {"favorite", "favorite ITEM [--off]", "add an item to (or remove it from) the favorites", {"off"}, {}, favorite},
      {"tags", "tags", "list tags with their item counts", {}, {}, tags},
  };
}

}  // namespace qv::cli
