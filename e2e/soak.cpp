/*
 * Runs a random schedule of edits, moves, locks, restarts and kills with three clients against a
 * real server process, then checks that no confirmed edit was lost. Every step picks a client and
 * an operation. Once an operation succeeds, its result is written to lists kept outside the
 * clients, while an exception is only counted as a failed operation. At the end the clients
 * synchronise until nothing is pending, and their contents are compared with each other, with
 * those lists and with what their stores hold after a restart. Whatever does not fit becomes a
 * violation in the report.
 */
#include "soak.hpp"

#include "device.hpp"  // before the asio headers: it brings the coroutine headers in order

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "quorvane/host/sqlite_store.hpp"

namespace qv::e2e {
namespace {

// Two of the clients share this address; comparing with it is also how vaultsOf tells whose
// private vault a client has.
constexpr const char* kOwnerEmail = "soak-owner@example.org";
constexpr const char* kMemberEmail = "soak-member@example.org";
constexpr const char* kPassword = "soak password";
// The fields every soak item has; each edit writes a token no other edit writes.
const std::vector<std::string> kFields{"alpha", "beta", "gamma"};

// One edit a client confirmed: the operation that made it returned.
struct Confirmed {
  std::string item;
  std::string field;
  std::string value;
  // The number of the step that made the edit, or a negative number for a value that arrived with
  // a moved copy.
  int sequence = 0;
};

// The store is held here as well as by the device, so it outlives the device: a restart builds a
// new Device on the same store.
struct Client {
  std::string label;
  std::string email;
  std::shared_ptr<SqliteStore> store;
  std::unique_ptr<Device> device;
};

// Keeps references to the options, the server and the report, so all three must outlive it. The
// report is filled as the run goes on.
class Soak {
 public:
  Soak(const SoakOptions& options, ServerProcess& server, SoakReport& report)
      : options_(options), server_(server), report_(report), rng_(options.seed) {}

  // The order is fixed: check compares the clients with each other, which makes sense only after
  // settle has brought them to the same state.
  void run() {
    setUp();
    for (int i = 0; i < options_.operations; ++i) step(i);
    settle();
    check();
  }

 private:
  void setUp() {
    // The positions are used later: 0 and 1 are the owner's two devices, which check compares on
    // the private vault, and 2 is the member.
    clients_.push_back(makeClient("laptop", kOwnerEmail));
    clients_.push_back(makeClient("phone", kOwnerEmail));
    clients_.push_back(makeClient("member", kMemberEmail));
    Device& owner = *clients_[0].device;
    Device& member = *clients_[2].device;
    owner.signup(kPassword, "Owner");
    member.signup(kPassword, "Member");
    const Org org = owner.run(owner.app->createOrg("Soak team"));
    join(owner, member, org.id);
    shared_ = owner
                  .run(owner.app->createVault("Shared", org.id,
                                              {MemberSelection{std::nullopt, owner.email, false},
                                               MemberSelection{std::nullopt, member.email, false}},
                                              {}))
                  .id;
    // The phone logs in only now, when the account and the shared vault exist.
    clients_[1].device->login(kPassword);
    member.sync();
    ownerVault_ = owner.mainVault().id;
    memberVault_ = member.mainVault().id;
  }

  Client makeClient(const std::string& label, const std::string& email) {
    Client client;
    client.label = label;
    client.email = email;
    // The directory must exist before the store opens its database in it.
    std::filesystem::create_directories(options_.dir / label);
    client.store = std::make_shared<SqliteStore>(options_.dir / label / std::string(DATABASE_FILE_NAME));
    client.device = std::make_unique<Device>(server_, email, DeviceStore{client.store, nullptr});
    return client;
  }

  // The list must not be empty: size() - 1 would wrap around to a huge index. anyItem checks for
  // that before it calls.
  template <class T>
  T pick(const std::vector<T>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng_)];
  }
  // Gives 0 to sides - 1, so roll(100) is 0 to 99.
  int roll(int sides) { return std::uniform_int_distribution<int>(0, sides - 1)(rng_); }

  // The vaults a client may write to.
  std::vector<std::string> vaultsOf(const Client& client) const {
    // Exactly two vaults, the private one and the shared one; move relies on that to find the
    // other vault as its target.
    return {client.email == kOwnerEmail ? ownerVault_ : memberVault_, shared_};
  }

  // Brings a client to logged in and unlocked when the server allows; false when it cannot be.
  bool ready(Client& client) {
    Device& device = *client.device;
    const AppState& state = device.app->state();
    // An expired session needs a new login just like a missing one, and that takes the server. A
    // client that is merely locked is unlocked below even while the server is down, so edits made
    // offline are part of the schedule.
    if (!state.loggedIn() || state.sessionExpired) {
      if (!serverUp_) return false;
      device.login(kPassword);
      return device.app->state().loggedIn() && !device.app->state().locked();
    }
    if (state.locked()) device.run(device.app->unlock(kPassword));
    return !device.app->state().locked();
  }

  // The operation and the message together form the key, so equal failures add up to one line of
  // the summary.
  void failed(const std::string& op, const std::exception& e) { ++report_.failures[op + ": " + e.what()]; }

  // One number from 0 to 99 picks the operation, each branch taking the range up to its bound: 13
  // to 29 adds (17 in 100), 30 to 69 edits (40 in 100), 85 to 99 synchronises (15 in 100). The
  // branches before the ready check work on a client in any state; those after it need one that is
  // logged in and unlocked.
  void step(int sequence) {
    Client& client = clients_[static_cast<std::size_t>(roll(static_cast<int>(clients_.size())))];
    const int dice = roll(100);
    std::string op;
    try {
      if (dice < 3) {
        // The name is chosen before the call, because toggleServer flips the flag it depends on.
        op = serverUp_ ? "server down" : "server up";
        toggleServer();
        ++report_.faults[op];
      } else if (dice < 5) {
        op = "server killed while writing";
        // Does nothing when the server is already down or the client is not ready. The step still
        // counts as an operation, but killDuringSync alone counts the fault.
        if (serverUp_ && ready(client)) killDuringSync(client);
      } else if (dice < 7) {
        op = "client restarted";
        restart(client);
        ++report_.faults[op];
      } else if (dice < 8) {
        op = "client killed while saving";
        const std::string said = killWhileSaving(client);
        // If the process was killed or ended before its first save, the fault is counted under
        // what it said instead, so the report shows how many kills really fell into the saving.
        ++report_.faults[said == "saving" ? op : "client killed before saving (" + said + ")"];
      } else if (dice < 11) {
        op = "lock";
        client.device->app->lock();
      } else if (dice < 13) {
        op = "logout";
        // Not forced, so a logout that would drop unsynchronised changes throws and is counted as
        // a failure. After one that succeeds, the next ready logs the client in again.
        if (client.device->app->state().loggedIn()) client.device->run(client.device->app->logout());
      } else if (!ready(client)) {
        op = "skipped (offline and logged out)";
      } else if (dice < 30) {
        op = "add";
        add(client, sequence);
      } else if (dice < 70) {
        op = "edit";
        edit(client, sequence);
      } else if (dice < 76) {
        op = "delete";
        remove(client, sequence);
      } else if (dice < 82) {
        op = "move";
        move(client, sequence);
      } else if (dice < 85) {
        op = "attach";
        attach(client, sequence);
      } else {
        op = "sync";
        client.device->sync();
      }
    } catch (const std::exception& e) {
      // Expected while the server is down. The operation did not return, so its edit was not
      // recorded as confirmed and check will not ask for it.
      failed(op, e);
    }
    ++report_.operations[op];
    if (trace_)
      std::cerr << "soak " << sequence << " " << client.label << " " << op << " " << lastItem_ << "\n";
    lastItem_.clear();
  }

  void toggleServer() {
    if (serverUp_)
      server_.kill();
    else
      server_.restart();
    serverUp_ = !serverUp_;
  }

  // Starts a synchronisation, lets the event loop take 0 to 39 turns and kills the server, so that
  // the kill meets different stages of it. The server is started again at once, so serverUp_ stays
  // true.
  void killDuringSync(Client& client) {
    Device& device = *client.device;
    const int turns = roll(40);
    // Everything the coroutine needs comes in as a parameter, because parameters are copied into
    // its frame while captures would stay in the lambda object.
    auto syncThenKill = [](App* app, ServerProcess* server, int wait) -> Task<void> {
      auto executor = co_await boost::asio::this_coro::executor;
      // Detached, so it runs beside the loop below and its failure, which the kill makes likely,
      // does not end this step.
      boost::asio::co_spawn(executor, app->synchronize(), boost::asio::detached);
      for (int i = 0; i < wait; ++i) co_await boost::asio::post(executor, boost::asio::use_awaitable);
      server->kill();
    };
    device.run(syncThenKill(device.app.get(), &server_, turns));
    ++report_.faults["server killed while writing"];
    server_.restart();
  }

  // Runs the client as its own process, which saves edits to its store without pause, kills it with
  // SIGKILL at a random moment of that, then starts the client again on what the store holds.
  // Returns what the process said before it was killed.
  std::string killWhileSaving(Client& client) {
    // The device goes first, so that the App in this process is not working on the store while the
    // child writes to it.
    client.device.reset();
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
    // Both strings are built before the fork: between fork and exec the child should make only
    // async-signal-safe calls, and allocating memory is not one of them.
    const std::string database = (options_.dir / client.label / std::string(DATABASE_FILE_NAME)).string();
    const std::string endpoint = server_.endpoint();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      const char* argv[] = {QV_SOAK_WRITER, database.c_str(), endpoint.c_str(), nullptr};
      ::execv(argv[0], const_cast<char* const*>(argv));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The password goes to the process through its standard input, so it does not appear among its
    // arguments. The newline ends it.
    const std::string password = std::string(kPassword) + "\n";
    (void)!::write(in[1], password.data(), password.size());
    ::close(in[1]);
    // Wait for the first save to start (or the process to give up), then let it save for a while.
    std::string said;
    // Reads up to the first newline or the end of the pipe. The end can be seen only because this
    // process has closed its own copy of the writing end; otherwise a child that died silently
    // would leave this loop waiting forever.
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') said += c;
    // Up to 199 milliseconds, so that the kill falls at varying points of the saves.
    if (said == "saving")
      std::this_thread::sleep_for(std::chrono::milliseconds(roll(200)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(out[0]);
    restart(client);
    return said;
  }

  // The old device is destroyed before the new one opens the same store, so everything that was
  // only in memory is gone, including the unlocked state. An error found while loading is a
  // violation, because a store must be readable after any restart or kill.
  void restart(Client& client) {
    client.device.reset();
    client.device = std::make_unique<Device>(server_, client.email, DeviceStore{client.store, nullptr});
    for (const Err& error : client.device->app->state().errors)
      report_.violations.push_back(client.label + " restarted with an error: " + error.message());
  }

  // An item of the client's writable vaults, or nothing.
  std::optional<ItemInVault> anyItem(const Client& client) {
    std::vector<ItemInVault> found;
    for (const std::string& vaultId : vaultsOf(client)) {
      const Vault* vault = client.device->app->getVault(vaultId);
      // The vault may be missing on this client or not writable for it at the moment; its items
      // are then left out, so that the operation is not refused for a known reason.
      if (vault == nullptr || !client.device->app->hasWritePermissions(*vault)) continue;
      for (const VaultItem& item : vault->items) found.push_back(ItemInVault{item, vaultId});
    }
    if (found.empty()) return std::nullopt;
    return pick(found);
  }

  // The fields are recorded as confirmed only after createItem has returned. If it throws, the
  // item may or may not exist, and check demands nothing about it.
  void add(Client& client, int sequence) {
    Device& device = *client.device;
    std::vector<Field> fields;
    for (const std::string& name : kFields) fields.emplace_back(FieldType::Text, name, token(sequence, name));
    const std::string vaultId = pick(vaultsOf(client));
    const VaultItem item =
        device.run(device.app->createItem("item " + std::to_string(sequence), vaultId, fields));
    lastItem_ = item.id + " in " + vaultId;
    for (const std::string& name : kFields)
      confirmed_.push_back(Confirmed{item.id, name, token(sequence, name), sequence});
  }

  void edit(Client& client, int sequence) {
    const std::optional<ItemInVault> found = anyItem(client);
    // With nothing to edit yet, an item is added instead, which lets the early steps fill the
    // vaults. The step still counts as an edit.
    if (!found) return add(client, sequence);
    const std::string field = pick(kFields);
    const std::string value = token(sequence, field);
    lastItem_ = found->item.id + " " + value;
    // Changes one field and leaves the others alone, so that edits of different fields of one item
    // on two clients can both survive a merge.
    client.device->run(client.device->app->updateItem(found->item.id, [&](VaultItem& item) {
      for (Field& f : item.fields)
        if (f.name == field) f.value = value;
    }));
    confirmed_.push_back(Confirmed{found->item.id, field, value, sequence});
  }

  void remove(Client& client, int sequence) {
    const std::optional<ItemInVault> found = anyItem(client);
    if (!found) return;
    lastItem_ = found->item.id;
    // Deleting a file on the server may fail (offline) after the item went: what counts is the item.
    try {
      client.device->run(client.device->app->deleteItems({found->item.id}));
    } catch (...) {
      // The call failed, but the item is gone from this client, so the deletion has to be
      // recorded: otherwise check would report the item as lost. If the item is still there,
      // nothing is recorded.
      if (!client.device->app->getItem(found->item.id)) deleted_[found->item.id] = sequence;
      throw;
    }
    deleted_[found->item.id] = sequence;
  }

  void move(Client& client, int sequence) {
    const std::optional<ItemInVault> found = anyItem(client);
    // Items with files are not moved, and neither the deletion nor the copy is recorded for them.
    if (!found || !found->item.attachments.empty()) return;
    std::string target;
    for (const std::string& vaultId : vaultsOf(client))
      if (vaultId != found->vaultId) target = vaultId;
    lastItem_ = found->item.id + " to " + target;
    const std::vector<VaultItem> copies =
        client.device->run(client.device->app->moveItems({found->item.id}, target));
    // A move deletes the original and makes a copy with a new id, so for the old id it counts as a
    // deletion at this step.
    deleted_[found->item.id] = sequence;
    for (const VaultItem& copy : copies) lastItem_ += " as " + copy.id;
    for (const VaultItem& copy : copies) {
      // The copy carries the fields as this client saw them: those are its confirmed values.
      for (const Field& field : copy.fields)
        confirmed_.push_back(Confirmed{copy.id, field.name, field.value, nextMoveSequence_--});
    }
  }

  void attach(Client& client, int sequence) {
    const std::optional<ItemInVault> found = anyItem(client);
    if (!found) return;
    Device& device = *client.device;
    // The content is 64 times the low byte of the step number: step 300 gives bytes of value 44.
    const std::shared_ptr<Attachment> upload = device.run(device.app->createAttachment(
        found->item.id, SecretBytes(Bytes(64, static_cast<std::uint8_t>(sequence))),
        "file " + std::to_string(sequence), "application/octet-stream"));
    // A failed upload is reported in the progress object and not by an exception. Throwing it here
    // keeps the file out of attachments_, so check does not expect it.
    if (upload->uploadProgress->error()) throw Err(*upload->uploadProgress->error());
    attachments_.push_back(Attached{found->item.id, upload->id, sequence});
  }

  // Step 12 writes "v12-alpha" into the field alpha. Since a step number is used once, the value
  // alone tells which edit it came from.
  static std::string token(int sequence, const std::string& field) {
    return "v" + std::to_string(sequence) + "-" + field;
  }

  // Every client online, logged in and unlocked, synchronised until none has anything left to send.
  void settle() {
    if (!serverUp_) toggleServer();
    // At least two rounds, because what a later client sends in the first round reaches an earlier
    // one only in the next. After six the loop stops even with changes pending, and check then
    // shows what is missing.
    for (int round = 0; round < 6; ++round) {
      bool pending = false;
      for (Client& client : clients_) {
        try {
          if (!ready(client)) continue;
          client.device->sync();
        } catch (const std::exception& e) {
          failed("final sync", e);
        }
        for (const Vault& vault : client.device->app->state().vaults)
          pending = pending || vault.items.hasChanges();
      }
      if (!pending && round >= 1) break;
    }
    for (Client& client : clients_) report_.conflicts += client.device->app->state().syncConflicts;
  }

  // "name | field=value ..." per item of a vault, sorted.
  static std::vector<std::string> contents(const Device& device, const std::string& vaultId) {
    std::vector<std::string> out;
    const Vault* vault = device.app->getVault(vaultId);
    // A missing vault gives a line of its own, so that it does not compare equal to an empty one.
    if (vault == nullptr) return {"(vault missing)"};
    for (const VaultItem& item : vault->items) {
      std::string line = item.id + " " + item.name;
      for (const Field& field : item.fields) line += " " + field.name + "=" + field.value;
      line += " files=" + std::to_string(item.attachments.size());
      out.push_back(std::move(line));
    }
    // Sorted, because the clients may hold the same items in a different order.
    std::sort(out.begin(), out.end());
    return out;
  }

  // First compares the clients, then looks for each confirmed edit and file, and restarts the
  // clients last, since a restart locks them and their items could no longer be read.
  void check() {
    auto violation = [&](std::string text) { report_.violations.push_back(std::move(text)); };
    Device& laptop = *clients_[0].device;
    // The clients agree.
    const std::vector<std::string> ownSide = contents(laptop, ownerVault_);
    if (contents(*clients_[1].device, ownerVault_) != ownSide)
      violation("the owner's two devices differ in the private vault");
    const std::vector<std::string> sharedSide = contents(laptop, shared_);
    for (std::size_t i = 1; i < clients_.size(); ++i)
      if (contents(*clients_[i].device, shared_) != sharedSide)
        violation(clients_[i].label + " differs in the shared vault");

    // Every confirmed edit is there, or in its item's history; the last one of each field is the value.
    std::map<std::pair<std::string, std::string>, const Confirmed*> last;
    std::map<std::string, int> edits;
    for (const Confirmed& c : confirmed_) {
      // A reference to the map's slot, which starts as null for a new field. The pointers stay
      // valid because confirmed_ no longer grows here.
      const Confirmed*& newest = last[{c.item, c.field}];
      // Step numbers decide, and any of them outranks the negative number of a moved copy. Between
      // two negative numbers the later entry wins, although its number is smaller: -3 replaces -2.
      if (newest == nullptr || c.sequence > newest->sequence || (c.sequence < 0 && newest->sequence < 0))
        newest = &c;
      ++edits[c.item];
    }
    // An item is looked for on every client: a member's private vault is only on the member's.
    auto findItem = [&](const std::string& id) -> std::optional<ItemInVault> {
      for (Client& client : clients_)
        if (std::optional<ItemInVault> found = client.device->app->getItem(id)) return found;
      return std::nullopt;
    };
    for (const Confirmed& c : confirmed_) {
      const std::optional<ItemInVault> found = findItem(c.item);
      if (!found) {
        // A missing item is accepted if any deletion of it was recorded, even one older than this
        // edit.
        if (!deleted_.contains(c.item)) violation("item " + c.item + " is gone though nobody deleted it");
        continue;
      }
      const VaultItem& item = found->item;
      auto hasValue = [&](const std::vector<Field>& fields) {
        return std::any_of(fields.begin(), fields.end(),
                           [&](const Field& f) { return f.name == c.field && f.value == c.value; });
      };
      const bool current = hasValue(item.fields);
      const bool inHistory =
          std::any_of(item.history.begin(), item.history.end(),
                      [&](const ItemHistoryEntry& entry) { return hasValue(entry.fields); });
      // The history keeps the last ITEM_HISTORY_ENTRIES_LIMIT versions: an item edited more often than
      // that may have let the oldest go.
      const bool historyFull = item.history.size() >= ITEM_HISTORY_ENTRIES_LIMIT;
      // A deletion after the edit may have taken it (an edit elsewhere can bring the item back without it).
      const auto deletion = deleted_.find(c.item);
      // A deletion at step 40 excuses the loss of an edit from step 35, but not of one from step
      // 52. The values of a moved copy have negative numbers, so any deletion of the copy counts
      // as later.
      const bool deletedLater = deletion != deleted_.end() && deletion->second > c.sequence;
      if (!current && !inHistory && !historyFull && !deletedLater)
        violation("edit " + c.value + " of " + c.item + " is neither its value nor in its history");
      // Comparing addresses picks out the one newest entry of the field. Older entries may be in
      // the history only, but this one must be the current value, unless the item was ever
      // deleted.
      if (last[{c.item, c.field}] == &c && !current && !deleted_.contains(c.item))
        violation("the last edit " + c.value + " of " + c.item + " is not its value");
    }
    for (const auto& [itemId, attachmentId, sequence] : attachments_) {
      const std::optional<ItemInVault> found = findItem(itemId);
      if (!found) continue;
      // A deletion after the upload removed the file with the item (an edit elsewhere can bring the
      // item back without it).
      const auto deletion = deleted_.find(itemId);
      if (deletion != deleted_.end() && deletion->second > sequence) continue;
      const bool listed = std::any_of(found->item.attachments.begin(), found->item.attachments.end(),
                                      [&](const AttachmentInfo& a) { return a.id == attachmentId; });
      if (!listed) violation("attachment " + attachmentId + " of " + itemId + " is no longer listed");
    }

    // Every store opens again and holds what its client showed.
    for (Client& client : clients_) {
      // Taken before the restart, while the client still shows its items, so that the store can be
      // compared with it afterwards.
      const std::vector<std::string> before = contents(*client.device, shared_);
      restart(client);
      try {
        // Only unlocks and does not synchronise, so what is compared comes from the store and not
        // from the server.
        client.device->run(client.device->app->unlock(kPassword));
        if (contents(*client.device, shared_) != before)
          violation(client.label + "'s store holds other items than it showed");
      } catch (const std::exception& e) {
        violation(client.label + "'s store does not open again: " + e.what());
      }
    }
  }

  const SoakOptions& options_;
  ServerProcess& server_;
  SoakReport& report_;
  // The draws depend on what each step finds, and the kills on timing, so the same seed gives a
  // similar schedule but not necessarily the same one.
  std::mt19937_64 rng_;
  std::vector<Client> clients_;
  std::string shared_;
  std::string ownerVault_;
  std::string memberVault_;
  // Follows what toggleServer did last. It starts as true because the server handed in is already
  // running.
  bool serverUp_ = true;
  std::vector<Confirmed> confirmed_;
  // The last operation that deleted (or moved away) each item.
  std::map<std::string, int> deleted_;
  // check takes the members apart by position, so their order must match the names used there.
  struct Attached {
    std::string item;
    std::string attachment;
    int sequence;
  };
  std::vector<Attached> attachments_;
  // Counts down from -1 for the values of moved copies. Steps are numbered from 0, so every later
  // edit of a copy ranks above the values it was made with.
  int nextMoveSequence_ = -1;
  // QV_SOAK_TRACE=1 prints every operation with the item it touched.
  bool trace_ = std::getenv("QV_SOAK_TRACE") != nullptr;
  // Set by the operations for the trace line and cleared after each step, so an operation that
  // touches no item does not show the previous one.
  std::string lastItem_;
};

}  // namespace

// Faults are not added, because the steps that cause them are already among the operations.
int SoakReport::total() const {
  int sum = 0;
  for (const auto& [kind, count] : operations) sum += count;
  return sum;
}

std::string SoakReport::summary() const {
  std::ostringstream out;
  out << total() << " operations:";
  for (const auto& [kind, count] : operations) out << " " << kind << " " << count << ";";
  out << "\nfaults:";
  for (const auto& [kind, count] : faults) out << " " << kind << " " << count << ";";
  out << "\nconflicts merged: " << conflicts << "\nfailed operations:";
  if (failures.empty()) out << " none";
  for (const auto& [what, count] : failures) out << "\n  " << count << "x " << what;
  out << "\nviolations: " << violations.size();
  for (const std::string& v : violations) out << "\n  " << v;
  return out.str();
}

// Owns the server and the report for the whole run. Failures of single steps end up in the report,
// but an exception from the set-up is not caught and ends the run without one.
SoakReport runSoak(const SoakOptions& options) {
  SoakReport report;
  std::filesystem::create_directories(options.dir / "server");
  // The schedule logs in far more often than a person would: the limit on mailed codes must not be what
  // the run tests.
  ServerProcess server(QV_SERVER_BINARY, options.dir / "server",
                       {"--max-codes", "20", "--auth-request-lifetime", "20s"});
  Soak(options, server, report).run();
  return report;
}

}  // namespace qv::e2e
