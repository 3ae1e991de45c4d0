// Settings, tags and trusted devices: what the desktop's settings pages change, from the command line.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <stdexcept>

#include "cli.hpp"
#include "output.hpp"
#include "quorvane/encoding/text.hpp"

namespace qv::cli {
namespace {

// One setting: its name on the command line, how to read it and how to set it from text.
struct Setting {
  // Matched exactly and case-sensitively by settings(), and used as the key in the JSON listing.
  const char* name;
  // Help text for the plain listing; the JSON listing leaves it out.
  const char* meaning;
  // Decides which of the two updates in settings() runs. It must agree with the struct that set
  // writes to: with the wrong value the change would land in a throwaway object and be lost.
  bool onAccount;  // stored with the account (synchronised) rather than on this device
  // Gives the value as text, in a form that set accepts back.
  std::function<std::string(const Settings&, const AccountSettings&)> get;
  // Throws UsageError on text it can't accept. One change calls it more than once, on copies first
  // and then on the real object, so it must do nothing but assign.
  std::function<void(Settings&, AccountSettings&, const std::string&)> set;
};

// %g drops trailing zeros, so 10.0 becomes "10" and 2.5 stays "2.5". It keeps six significant
// digits, which fits the buffer with room to spare.
std::string formatNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Reads the words that onOff() prints, plus the usual synonyms, in upper or lower case. Other
// text, the empty string included, is a usage error rather than a silent "off".
bool parseBool(const std::string& name, const std::string& text) {
  const std::string value = toLowerCase(text);
  if (value == "on" || value == "true" || value == "yes" || value == "1") return true;
  if (value == "off" || value == "false" || value == "no" || value == "0") return false;
  throw UsageError(name + " is on or off");
}

// Reads a number of minutes with both bounds included; fractions such as 2.5 are accepted. The
// name is there for the error messages.
double parseMinutes(const std::string& name, const std::string& text, double least, double most) {
  double value = 0;
  try {
    std::size_t used = 0;
    value = std::stod(text, &used);
    // stod stops at the first character it can't use, so "5min" gives 5 with used = 1 against a
    // size of 4. Throwing here sends trailing text to the same message as text with no number in
    // it.
    if (used != text.size()) throw std::invalid_argument(text);
  } catch (const std::exception&) {
    // Also reached when stod itself throws, for empty text or for a number too large for a double,
    // such as 1e999.
    throw UsageError(name + " is a number");
  }
  // For auto-lock-delay, 0.5 ends here with "auto-lock-delay is between 1 and 10".
  if (value < least || value > most)
    throw UsageError(name + " is between " + formatNumber(least) + " and " + formatNumber(most));
  return value;
}

// The counterpart of parseBool(): what the listing shows can be typed back as a new value.
std::string onOff(bool value) { return value ? "on" : "off"; }

// The one place that defines the settings: a new row is listed, found by name and settable without
// other changes in settings(). The getters and setters take both structs and leave the one they
// don't need unnamed.
const std::vector<Setting>& settingsTable() {
  // Built on the first call and kept until the program ends. settings() holds iterators and
  // references into it, also inside the lambdas it hands over, so the table must not be rebuilt or
  // returned by value.
  static const std::vector<Setting> table{
      {"auto-lock", "lock after a period of inactivity (the unlock agent stops then)", false,
       [](const Settings& s, const AccountSettings&) { return onOff(s.autoLock); },
       [](Settings& s, AccountSettings&, const std::string& v) { s.autoLock = parseBool("auto-lock", v); }},
      {"auto-lock-delay", "minutes of inactivity before the lock (1 to 10)", false,
       [](const Settings& s, const AccountSettings&) { return formatNumber(s.autoLockDelay); },
       [](Settings& s, AccountSettings&, const std::string& v) {
         s.autoLockDelay = parseMinutes("auto-lock-delay", v, 1, 10);
       }},
      {"theme", "auto, light or dark (the desktop window)", false,
       [](const Settings& s, const AccountSettings&) { return s.theme; },
       [](Settings& s, AccountSettings&, const std::string& v) {
         // Compared as typed, unlike the on/off settings: "Dark" is refused.
         if (v != "auto" && v != "light" && v != "dark") throw UsageError("theme is auto, light or dark");
         s.theme = v;
       }},
      {"favicons", "show site icons (the desktop window)", false,
       [](const Settings& s, const AccountSettings&) { return onOff(s.favicons); },
       [](Settings& s, AccountSettings&, const std::string& v) { s.favicons = parseBool("favicons", v); }},
      {"unmask-on-hover", "reveal concealed fields under the pointer (the desktop window)", false,
       [](const Settings& s, const AccountSettings&) { return onOff(s.unmaskFieldsOnHover); },
       [](Settings& s, AccountSettings&, const std::string& v) {
         s.unmaskFieldsOnHover = parseBool("unmask-on-hover", v);
       }},
      {"report-weak", "the security report lists weak passwords", true,
       [](const Settings&, const AccountSettings& a) { return onOff(a.securityReport.weakPasswords); },
       [](Settings&, AccountSettings& a, const std::string& v) {
         a.securityReport.weakPasswords = parseBool("report-weak", v);
       }},
      {"report-reused", "the security report lists reused passwords", true,
       [](const Settings&, const AccountSettings& a) { return onOff(a.securityReport.reusedPasswords); },
       [](Settings&, AccountSettings& a, const std::string& v) {
         a.securityReport.reusedPasswords = parseBool("report-reused", v);
       }},
      {"report-leaked", "the security report looks for leaked passwords (5 digest digits leave)", true,
       [](const Settings&, const AccountSettings& a) { return onOff(a.securityReport.compromisedPaswords); },
       [](Settings&, AccountSettings& a, const std::string& v) {
         a.securityReport.compromisedPaswords = parseBool("report-leaked", v);
       }},
      {"report-expired", "the security report lists expired items", true,
       [](const Settings&, const AccountSettings& a) { return onOff(a.securityReport.expiredItems); },
       [](Settings&, AccountSettings& a, const std::string& v) {
         a.securityReport.expiredItems = parseBool("report-expired", v);
       }},
      {"mail-failed-logins", "mail after failed login attempts", true,
       [](const Settings&, const AccountSettings& a) { return onOff(a.notifications.failedLoginAttempts); },
       [](Settings&, AccountSettings& a, const std::string& v) {
         a.notifications.failedLoginAttempts = parseBool("mail-failed-logins", v);
       }},
      {"mail-new-logins", "mail after a login from a new device", true,
       [](const Settings&, const AccountSettings& a) { return onOff(a.notifications.newLogins); },
       [](Settings&, AccountSettings& a, const std::string& v) {
         a.notifications.newLogins = parseBool("mail-new-logins", v);
       }},
  };
  return table;
}

// Without arguments it lists the settings; with a name and a value it changes one. A change is
// tried on copies, applied to the device or the account, then read back for the message.
int settings(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  App& app = cli.app();
  const auto& positional = args.positional();
  if (positional.empty()) {
    const Settings& device = app.state().settings;
    // The account is dereferenced here and further down, which is why requireUnlocked() comes
    // first.
    const AccountSettings& account = app.state().account->settings;
    if (cli.json()) {
      Json result = Json::object();
      // The getters return text, so JSON values are strings too: "on" rather than true, "10"
      // rather than 10.
      for (const Setting& s : settingsTable()) result[s.name] = s.get(device, account);
      cli.print(result);
      return 0;
    }
    for (const Setting& s : settingsTable())
      cli.out() << s.name << " = " << s.get(device, account) << "    " << s.meaning
                << (s.onAccount ? " (account)" : " (this device)") << "\n";
    return 0;
  }
  // A name alone is refused as well; there is no form that shows a single setting.
  if (positional.size() != 2) throw UsageError("give a setting and its new value");
  // begin() and end() come from two calls, which works because settingsTable() returns the same
  // vector each time.
  const auto found = std::find_if(settingsTable().begin(), settingsTable().end(),
                                  [&](const Setting& s) { return positional[0] == s.name; });
  if (found == settingsTable().end())
    throw UsageError("no setting named \"" + positional[0] + "\" (quorvane-cli settings lists them)");
  const Setting& setting = *found;
  const std::string value = positional[1];
  // Checked before anything is sent.
  {
    // Copies that are dropped at the end of the block. A bad value makes set throw UsageError
    // here, while neither the device settings nor the account have been touched.
    Settings device = app.state().settings;
    AccountSettings account = app.state().account->settings;
    setting.set(device, account, value);
  }
  // The two kinds are saved by different calls, and each takes a function that edits the object it
  // is given.
  if (setting.onAccount) {
    // The captures live in the function object, not in the coroutine's frame, so the function must
    // stay alive until the task has finished. Capturing setting by reference is fine because the
    // table is static.
    std::function<Task<void>(Account&)> change = [&setting, value](Account& account) -> Task<void> {
      // Fills the parameter that an account setting ignores; the device branch does the same with
      // AccountSettings.
      Settings unused;
      setting.set(unused, account.settings, value);
      // Nothing is awaited, but co_return is what makes this lambda a coroutine that yields the
      // Task its type asks for.
      co_return;
    };
    cli.run(app.updateAccount(std::move(change)));
  } else {
    std::function<void(Settings&)> change = [&setting, value](Settings& device) {
      AccountSettings unused;
      setting.set(device, unused, value);
    };
    cli.run(app.setSettings(std::move(change)));
  }
  // Read from the app's state instead of echoing the argument, so "settings favicons YES" reports
  // "favicons = on."
  cli.done(std::string(setting.name) + " = " + setting.get(app.state().settings, app.state().account->settings) + ".");
  return 0;
}

// Shows, changes or deletes one tag. Deleting is handled first and returns, then the plain
// display; what remains is a rename, an edit of the tag's list entry, or both in that order.
int tag(Cli& cli, const Args& args) {
  const std::string& name = args.at(0, "TAG");
  cli.requireUnlocked();
  App& app = cli.app();
  const auto known = app.tags();
  // Tag names are compared exactly, so "Work" and "work" are two tags.
  const bool exists = std::any_of(known.begin(), known.end(), [&](const TagCount& t) { return t.info.name == name; });
  if (args.flag("delete")) {
    // Checked before the question, so nobody is asked to confirm removing a tag that isn't there.
    if (!exists) throw Failure("No tag named \"" + printable(name) + "\".");
    cli.confirmOrStop(args, "Remove the tag \"" + printable(name) + "\" from every item you can change?");
    cli.run(app.deleteTag(name));
    cli.done("Deleted the tag \"" + printable(name) + "\".");
    return 0;
  }
  // Kept optional so that an option left out differs from one given as empty text, which the
  // checks below refuse.
  const std::optional<std::string> rename = args.value("rename");
  const std::optional<std::string> color = args.value("color");
  const bool unlist = args.flag("unlist");
  const bool relist = args.flag("relist");
  // Together they would both run in the update below, and the later one would silently win.
  if (unlist && relist) throw UsageError("--unlist and --relist exclude each other");
  if (!rename && !color && !unlist && !relist) {
    const TagCount info = app.getTagInfo(name);
    if (!exists) throw Failure("No tag named \"" + printable(name) + "\".");
    if (cli.json()) {
      Json result = Json::object();
      result["name"] = info.info.name;
      result["count"] = info.count;
      result["readonly"] = info.readonly;
      // Left out when the tag has no colour, whereas "unlisted" is written as true or false in
      // either case.
      if (info.info.color) result["color"] = *info.info.color;
      result["unlisted"] = info.info.unlisted.value_or(false);
      cli.print(result);
    } else {
      // Names and colours pass through printable() for the terminal; the JSON above carries them
      // as stored.
      cli.out() << printable(info.info.name) << "  " << info.count << " item(s)"
                << (info.info.color ? "  colour " + printable(*info.info.color) : std::string())
                << (info.info.unlisted.value_or(false) ? "  unlisted" : "") << "\n";
    }
    return 0;
  }
  // The name that the second step looks for: the old one, or the new one once a rename has gone
  // through.
  std::string current = name;
  if (rename) {
    // A name made only of spaces counts as empty.
    if (trim(*rename).empty()) throw UsageError("--rename needs a name");
    if (!exists) throw Failure("No tag named \"" + printable(name) + "\".");
    cli.run(app.renameTag(name, *rename));
    current = *rename;
  }
  if (color || unlist || relist) {
    // Only the length is checked, from 1 to 32 bytes; "none" passes because it means removing the
    // colour.
    if (color && *color != "none" && (color->empty() || color->size() > 32))
      throw UsageError("--color is a colour name or #rrggbb, or none");
    // Captures copies, so the function doesn't depend on this call's local variables.
    std::function<Task<void>(Account&)> change = [current, color, unlist, relist](Account& account) -> Task<void> {
      auto entry = std::find_if(account.tags.begin(), account.tags.end(),
                                [&](const TagInfo& t) { return t.name == current; });
      // A tag can lack an entry in the account's list. One is added then, with neither colour nor
      // unlisted set, so the edits below have something to work on.
      if (entry == account.tags.end()) {
        account.tags.push_back(TagInfo{current, std::nullopt, std::nullopt});
        // push_back may move the vector's storage and invalidate iterators, so entry is taken
        // again from the end.
        entry = account.tags.end() - 1;
      }
      // "none" clears the stored colour instead of storing the word.
      if (color) entry->color = *color == "none" ? std::nullopt : std::optional<std::string>(*color);
      if (unlist) entry->unlisted = true;
      // Goes back to "not set" rather than false; the display treats the two alike through
      // value_or(false).
      if (relist) entry->unlisted = std::nullopt;
      // Comes after the edits so that they are part of what is committed.
      co_await account.commitSecretsAsync();  // the tag list is kept encrypted with the account
    };
    cli.run(app.updateAccount(std::move(change)));
  }
  cli.done("Updated the tag \"" + printable(current) + "\".");
  return 0;
}

// Fetches the login information first, so the list doesn't rest on what the state held before.
int devices(Cli& cli, const Args&) {
  cli.requireUnlocked();
  cli.run(cli.app().fetchAuthInfo());
  const auto& info = cli.app().state().authInfo;
  // Without login information the list is empty: JSON then prints an empty array, and the plain
  // form a sentence.
  const std::vector<DeviceInfo> trusted = info ? info->trustedDevices : std::vector<DeviceInfo>{};
  if (cli.json()) {
    Json list = Json::array();
    for (const DeviceInfo& device : trusted) {
      Json entry = Json::object();
      entry["id"] = device.id;
      entry["description"] = device.description;
      entry["platform"] = device.platform;
      list.push_back(std::move(entry));
    }
    cli.print(list);
    return 0;
  }
  if (trusted.empty()) cli.out() << "You don't have any trusted devices yet.\n";
  for (const DeviceInfo& device : trusted)
    cli.out() << device.id << "  " << printable(device.description.empty() ? "Unknown Device" : device.description)
              << "  " << printable(device.platform) << "\n";
  return 0;
}

// Takes the id as "devices" prints it and passes it on without looking it up in the local list
// first.
int deviceRemove(Cli& cli, const Args& args) {
  const std::string& id = args.at(0, "DEVICE_ID");
  cli.requireUnlocked();
  cli.confirmOrStop(args, "Remove this device from your trusted devices?");
  cli.run(cli.app().api().removeTrustedDevice(id));
  // The removal goes straight to the API, so the login information is fetched again to bring the
  // local state in line.
  cli.run(cli.app().fetchAuthInfo());
  cli.done("Removed the trusted device; it needs the e-mailed code again at its next login.");
  return 0;
}

}  // namespace

// The two lists after the help text are the flags without a value and the options with one; they
// must match the names the handlers ask args for. "yes" is not read by a handler here but reaches
// confirmOrStop() through args.
std::vector<Command> settingsCommands() {
  return {
      {"settings", "settings [NAME VALUE]", "show the settings, or change one", {}, {}, settings},
      {"tag", "tag TAG [--rename NEW] [--color COLOUR|none] [--unlist|--relist] | --delete [--yes]",
       "show a tag, rename it, colour it, hide it from the tag list, or remove it from every item",
       {"unlist", "relist", "delete", "yes"}, {"rename", "color"}, tag},
      {"devices", "devices", "list the devices that skip the e-mailed code at login", {}, {}, devices},
      {"device remove", "device remove DEVICE_ID [--yes]", "stop trusting a device", {"yes"}, {}, deviceRemove},
  };
}

}  // namespace qv::cli
