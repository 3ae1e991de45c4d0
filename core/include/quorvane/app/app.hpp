#pragma once
// The client controller: one state record for the life of the program, kept in local storage,
// published to subscribers, and changed only by the operations below. Every operation is a coroutine on
// the App event loop (one thread), so operations interleave only where they wait.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvane/app/app_state.hpp"
#include "quorvane/app/audit.hpp"
#include "quorvane/app/storage.hpp"
#include "quorvane/async/async.hpp"
#include "quorvane/async/completion.hpp"
#include "quorvane/async/timing.hpp"
#include "quorvane/model/attachment.hpp"
#include "quorvane/model/invite.hpp"
#include "quorvane/model/org.hpp"
#include "quorvane/protocol/auth_client.hpp"
#include "quorvane/protocol/client.hpp"

namespace qv {

namespace detail {
class ItemIndex;
}  // namespace detail

/// What an App is built with.
struct AppOptions {
  /// Carries requests to the server.
  std::shared_ptr<Sender> sender;
  /// Asks the user for authentication codes (e-mail, authenticator app); none refuses such factors.
  std::shared_ptr<AuthPrompt> prompt;
  /// Clock and timers for publication and periodic synchronisation; an asio scheduler on the loop
  /// when absent.
  std::shared_ptr<Scheduler> scheduler;
  /// Seals the session key in storage; the key is stored as it is when absent (in-memory stores only).
  std::shared_ptr<KeyProtector> keyProtector;
  /// Where the state is kept; the installed platform's storage when absent.
  std::shared_ptr<Storage> storage;
  /// Iterations of the key derivations of records this client creates (lower only in tests).
  std::int64_t kdfIterations = PBKDF2_ITER_DEFAULT;
  /// The fewest iterations a login accepts from the server for its proof (lower only in tests).
  std::int64_t minLoginIterations = PBKDF2_ITER_MIN_LOGIN;
  /// The password-breach range service of the audit (the host's HTTP one, as the programs wire it); an
  /// audit that is to find leaked passwords fails with NOT_SUPPORTED without one.
  std::shared_ptr<BreachService> breachService{};
};

/// Changes to an organization member; what is absent stays.
struct MemberChanges {
  /// The member's vault assignments.
  std::optional<std::vector<VaultAssignment>> vaults;
  /// Names of the groups the member belongs to.
  std::optional<std::vector<std::string>> groups;
  /// The member's role.
  std::optional<OrgRole> role;
  /// The member's status.
  std::optional<OrgMemberStatus> status;
};

/// Changes to a group; what is absent stays.
struct GroupChanges {
  /// The group's members.
  std::optional<std::vector<GroupMember>> members;
  /// The group's vault assignments.
  std::optional<std::vector<VaultAssignment>> vaults;
  /// A new name.
  std::optional<std::string> name;
};

/// A member chosen for a vault.
struct MemberSelection {
  std::optional<std::string> accountId;
  std::string email;
  bool readonly = false;
};

/// A group chosen for a vault.
struct GroupSelection {
  std::string name;
  bool readonly = false;
};

/// An item and the id of the vault that holds it.
struct ItemInVault {
  /// The item (a copy).
  VaultItem item;
  /// The vault's id.
  std::string vaultId;
};

/// An item and its vault, by reference into the app's state: valid until that state next changes (an
/// edit, a synchronisation, a lock), so it is used at once and not kept.
struct ItemRef {
  const VaultItem* item = nullptr;
  const Vault* vault = nullptr;
};

/// What the item list shows: a search text, or the items passing the filters.
struct ItemQuery {
  /// Words that must all occur in an item's name, tags, field names or values (any case). When not
  /// empty, every other filter is ignored.
  std::string search;
  /// Only items matching the browser context's address.
  bool host = false;
  /// Only this vault.
  std::optional<std::string> vault;
  /// Only items with this tag.
  std::optional<std::string> tag;
  /// Only the account's favourites.
  bool favorites = false;
  /// Only items with attachments.
  bool attachments = false;
  /// Only items used within the recent-limit days.
  bool recent = false;
  /// Only items with an audit result of this type.
  std::optional<AuditType> report;
};

/// The item counters shown in the menu.
struct ItemCounts {
  std::size_t total = 0;
  std::size_t favorites = 0;
  std::size_t attachments = 0;
  std::size_t recent = 0;
  std::size_t report = 0;
  std::size_t currentHost = 0;
};

/// A tag with how many items carry it.
struct TagCount {
  /// The account's record of the tag (or just its name).
  TagInfo info;
  /// Items carrying it over all vaults.
  std::size_t count = 0;
  /// Of those, items in vaults the account may not change.
  std::size_t readonly = 0;
};

/// The stored host values that count as belonging to a visited host (the host, "*." names of its
/// parent domains, and the host with or without "www.").
[[nodiscard]] std::vector<std::string> getHostnameVariants(std::string_view host);

/// Identifies a subscription.
using SubscriptionId = std::uint64_t;

/// The client controller.
class App : public ClientState {
 public:
  /// An App on the event loop of `executor`. Nothing is read or written before `load`.
  App(boost::asio::any_io_executor executor, AppOptions options);
  ~App() override;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // State, storage and publication.

  /// The whole state.
  [[nodiscard]] const AppState& state() const noexcept { return state_; }
  /// The server operations, signed with the state's session.
  [[nodiscard]] Client& api() noexcept { return api_; }
  /// The authentication flows (second factors).
  [[nodiscard]] AuthFlows& auth() noexcept { return auth_; }
  /// The platform's storage.
  [[nodiscard]] Storage& storage();
  /// Reads and installs the stored state, writes it back, fulfils `loaded` and publishes. A missing state
  /// leaves the defaults; one that does not decode is moved aside (`Storage::setAside`), reported in the
  /// state's errors, and the defaults are used; any other failure to read is passed on, and then no save
  /// of this App writes anything (each fails with that failure).
  [[nodiscard]] Task<void> load();
  /// Completes once `load` has installed the state.
  [[nodiscard]] Task<void> loaded();
  /// Writes the whole state (rebuilding the host index first while unlocked). Waits for `loaded`.
  [[nodiscard]] Task<void> save();
  /// Loads again, keeping an unlocked account unlocked.
  [[nodiscard]] Task<void> reload();
  /// Applies a change to the state and publishes; nothing is saved.
  void setState(const std::function<void(AppState&)>& change);
  /// Applies a change to the settings, saves and publishes.
  [[nodiscard]] Task<void> setSettings(std::function<void(Settings&)> change);
  /// Applies a change to the usage data, saves and publishes.
  [[nodiscard]] Task<void> setStats(std::function<void(Stats&)> change);
  /// Copies the platform's device description (all but `id`) into the state, giving `id` a fresh UUID
  /// when it has none; saves (without rebuilding the index) and publishes.
  [[nodiscard]] Task<void> initDeviceInfo();
  /// Tells the subscribers that the state changed: at most one delivery per second, the last change of a
  /// burst always delivered.
  void publish();
  /// How often the state has been published: it moves with every change of the state, so that a reader
  /// can tell cheaply whether anything changed since it last looked.
  [[nodiscard]] std::uint64_t publications() const noexcept { return publications_; }
  /// Adds a subscriber; returns its id.
  SubscriptionId subscribe(std::function<void(const AppState&)> subscriber);
  /// Removes a subscriber.
  void unsubscribe(SubscriptionId id);

  // Read-only values.

  /// The organizations sorted by name (the state's list is put in that order).
  [[nodiscard]] const std::vector<Org>& orgs();
  /// The vaults sorted by label (the state's list is put in that order).
  [[nodiscard]] const std::vector<Vault>& vaults();
  /// The account's main vault, when present.
  [[nodiscard]] const Vault* mainVault() const;
  /// A vault of the state by id.
  [[nodiscard]] const Vault* getVault(std::string_view id) const;
  /// An organization of the state by id.
  [[nodiscard]] const Org* getOrg(std::string_view id) const;
  /// True when a master key is remembered on this device.
  [[nodiscard]] bool remembersMasterKey() const { return state_.rememberedMasterKey.has_value(); }

  // Account lifecycle.

  /// Creates an account and ends logged in and unlocked.
  [[nodiscard]] Task<void> signup(std::string email, std::string password, std::string name,
                                  std::string authToken, std::optional<Json> invite = std::nullopt);
  /// Logs in (SRP), opens the account and synchronises. Logging in as the account already here (its
  /// session expired or was revoked) keeps the local vaults and uploads their changes; another account's
  /// local data is dropped only when none of it is unsynchronised. A failure changes nothing local. The
  /// server's key derivation must have at least `minLoginIterations` iterations.
  [[nodiscard]] Task<void> login(std::string email, std::string password,
                                 std::optional<std::string> authToken = std::nullopt,
                                 std::optional<bool> addTrustedDevice = std::nullopt,
                                 std::optional<bool> asAdmin = std::nullopt);
  /// Opens the account with the master password, then its vaults.
  [[nodiscard]] Task<void> unlock(std::string password);
  /// Opens the account with its master key, then its vaults.
  [[nodiscard]] Task<void> unlockWithMasterKey(SecretBytes masterKey);
  /// Forgets every key and decrypted item; the session stays.
  void lock();
  /// Ends the session here and on the server (failures there are ignored) and forgets the account. With
  /// unsynchronised changes it first tries to synchronise them and, unless `force`, refuses while any
  /// remain (naming their vaults), so that nothing is dropped without the user's word. While locked (the
  /// change records are inside the encrypted vaults) it refuses unless `force`.
  [[nodiscard]] Task<void> logout(bool force = false);
  /// The labels of the vaults with changes that have not reached the server.
  [[nodiscard]] std::vector<std::string> vaultsWithUnsyncedChanges() const;
  /// Deletes the account on the server, then logs out.
  [[nodiscard]] Task<void> deleteAccount();
  /// Changes the master password.
  [[nodiscard]] Task<void> changePassword(std::string oldPassword, std::string newPassword);
  /// Changes the e-mail address after proving the new one.
  [[nodiscard]] Task<void> changeEmail(std::string email);
  /// Replaces the account's keys and authentication after a forgotten master password, then logs in.
  [[nodiscard]] Task<void> recoverAccount(std::string email, std::string password, std::string verify);
  /// Fetches the account (keeping its secrets when unlocked) and saves.
  [[nodiscard]] Task<void> fetchAccount();
  /// Fetches the authentication overview and saves.
  [[nodiscard]] Task<void> fetchAuthInfo();
  /// Changes a copy of the account, uploads it (re-fetching and re-applying on OUTDATED_REVISION) and
  /// keeps the result unlocked.
  [[nodiscard]] Task<void> updateAccount(std::function<Task<void>(Account&)> transform);
  /// Ends one of the account's sessions.
  [[nodiscard]] Task<void> revokeSession(std::string id);
  /// Seals the master key under a key stored on the server for a platform authenticator.
  [[nodiscard]] Task<void> rememberMasterKey(std::string authenticatorId);
  /// Forgets the remembered master key here and on the server.
  [[nodiscard]] Task<void> forgetMasterKey();
  /// Unlocks with the remembered master key, released by the server against a token.
  [[nodiscard]] Task<void> unlockWithRememberedMasterKey(std::string authToken);

  // Synchronisation.

  /// Brings account, organizations and vaults in step with the server.
  [[nodiscard]] Task<void> synchronize();
  /// Synchronises every vault the account can read and drops the others.
  [[nodiscard]] Task<void> syncVaults();
  /// Queues the synchronisation of one vault (one runs, one more waits per vault); the revision, when
  /// given, spares fetching a local copy that has it.
  [[nodiscard]] Task<std::optional<Vault>> syncVault(std::string id,
                                                     std::optional<std::string> revision = std::nullopt);
  /// Completes when every running and queued vault synchronisation has completed.
  [[nodiscard]] Task<void> syncComplete();
  /// Completes when every operation the App started on its own (synchronisations after unlocking or
  /// after an edit, attachment transfers) and every vault synchronisation has ended.
  [[nodiscard]] Task<void> idle();
  /// Starts periodic synchronisation: every `settings.syncInterval` minutes (read again each time) while
  /// logged in and unlocked; failures go to the state's errors.
  void startAutoSync();
  /// Stops periodic synchronisation.
  void stopAutoSync();
  /// Fetches an organization unless the local copy has the revision.
  [[nodiscard]] Task<Org> fetchOrg(std::string id, std::optional<std::string> revision = std::nullopt);
  /// Fetches every organization of the account and drops the others.
  [[nodiscard]] Task<void> fetchOrgs();
  /// Fetches a vault unless the local copy has the revision, and merges it into the local copy.
  [[nodiscard]] Task<std::optional<Vault>> fetchVault(std::string id,
                                                      std::optional<std::string> revision = std::nullopt);
  /// Uploads a vault's local changes (re-encrypted for its accessors). A refusal as outdated is retried
  /// after fetching and merging, with a growing pause, at most a few times; then the vault's error says so.
  [[nodiscard]] Task<std::optional<Vault>> updateVault(std::string id, int attempt = 0);
  /// Re-encrypts a vault's items, puts it into the state and saves.
  [[nodiscard]] Task<void> saveVault(Vault vault);
  /// Replaces (or appends) a vault in the state and publishes; nothing is saved.
  void putVault(Vault vault);
  /// Replaces (or appends) an organization in the state and publishes; nothing is saved.
  void putOrg(Org org);

  // Items.

  /// The item with that id and the first vault that holds it.
  [[nodiscard]] std::optional<ItemInVault> getItem(std::string_view id) const;
  /// Creates an item in a vault; returns it.
  [[nodiscard]] Task<VaultItem> createItem(std::string name, std::string vaultId,
                                           std::vector<Field> fields = {}, std::vector<std::string> tags = {},
                                           std::optional<std::string> icon = std::nullopt);
  /// Adds items to a vault, stores it and starts its synchronisation. Edits of a vault the account may
  /// not change (adding, changing, deleting, moving in or out) fail with MISSING_ACCESS and change nothing.
  /// With `keepStoredDates` (a restored export), the items keep their own `created` and `updated`, so
  /// that expiry counts on from them.
  [[nodiscard]] Task<void> addItems(std::vector<VaultItem> items, std::string vaultId,
                                    bool keepStoredDates = false);
  /// Changes an item (recording history when name, tags or fields change); stores and synchronises its
  /// vault unless told otherwise.
  [[nodiscard]] Task<void> updateItem(std::string itemId, std::function<void(VaultItem&)> changes,
                                      bool save = true, bool sync = true);
  /// Deletes items (and their attachments on the server).
  [[nodiscard]] Task<void> deleteItems(std::vector<std::string> itemIds);
  /// Moves items (without attachments) to another vault; returns the copies.
  [[nodiscard]] Task<std::vector<VaultItem>> moveItems(std::vector<std::string> itemIds,
                                                       std::string targetVaultId);
  /// Adds an item to, or removes it from, the account's favourites.
  [[nodiscard]] Task<void> toggleFavorite(std::string itemId, bool favorite);
  /// Notes that an item was used now (published, not saved).
  void updateLastUsed(std::string_view itemId);
  /// The item list for a query, sorted by name (any case), equal names in vault and item order.
  [[nodiscard]] std::vector<ItemInVault> queryItems(const ItemQuery& query) const;
  /// The same list without copying the items: references that hold until the state next changes.
  [[nodiscard]] std::vector<ItemRef> queryItemRefs(const ItemQuery& query) const;
  /// The menu's item counters.
  [[nodiscard]] ItemCounts count() const;
  /// Every tag with its counts, most used first after the account's own records.
  [[nodiscard]] std::vector<TagCount> tags() const;
  /// The counts of one tag.
  [[nodiscard]] TagCount getTagInfo(std::string_view name) const;
  /// Renames a tag on every editable item and in the account.
  [[nodiscard]] Task<void> renameTag(std::string oldName, std::string newName);
  /// Removes a tag from every editable item and from the account.
  [[nodiscard]] Task<void> deleteTag(std::string name);
  /// Items with a URL field for the address's host.
  [[nodiscard]] std::vector<ItemInVault> getItemsForUrl(std::string_view url) const;
  /// Items with a URL field for the host (or one of its variants).
  [[nodiscard]] std::vector<ItemInVault> getItemsForHost(std::string_view host) const;
  /// Index entries (usable while locked) matching any variant of the host, counted per variant.
  [[nodiscard]] std::size_t fuzzyMatchHost(std::string_view host) const;
  /// `fuzzyMatchHost` of an address's host; 0 when it does not parse.
  [[nodiscard]] std::size_t matchUrl(std::string_view url) const;
  /// True for the account's private vault.
  [[nodiscard]] bool isMainVault(const Vault& vault) const;
  /// Whether the account may change the vault.
  [[nodiscard]] bool hasWritePermissions(const Vault& vault) const;
  /// The same as `hasWritePermissions`.
  [[nodiscard]] bool isEditable(const Vault& vault) const { return hasWritePermissions(vault); }
  /// Creates a shared vault for the selected members and groups; returns it.
  [[nodiscard]] Task<Vault> createVault(std::string name, std::string orgId,
                                        std::vector<MemberSelection> members,
                                        std::vector<GroupSelection> groups);
  /// Deletes a shared vault.
  [[nodiscard]] Task<void> deleteVault(std::string id);
  /// Encrypts a file for an item's vault and starts its upload; the attachment is returned at once and
  /// its upload progress completes when the item lists it.
  [[nodiscard]] Task<std::shared_ptr<Attachment>> createAttachment(std::string itemId, SecretBytes data,
                                                                   std::string name, std::string type);
  /// Starts downloading an attachment; returned at once, its download progress completes when loaded.
  [[nodiscard]] Task<std::shared_ptr<Attachment>> downloadAttachment(AttachmentInfo info);
  /// Deletes an attachment on the server (NOT_FOUND counts as done) and from its item.
  [[nodiscard]] Task<void> deleteAttachment(std::string itemId, AttachmentInfo info);

  // Security audit.

  /// Audits the items of the given vaults (every vault of the state when none are given, in the state's
  /// order) and records the findings on the items; nothing happens while locked. Leaked passwords are
  /// looked up first, one range request per distinct digest prefix, a few at a time; without a breach
  /// service, or when one of its requests fails, the leak check is skipped (said in the outcome, earlier
  /// leak findings kept) and every other finding is still made.
  [[nodiscard]] Task<AuditOutcome> auditVaults(std::optional<std::vector<std::string>> vaultIds = std::nullopt,
                                               AuditOptions options = {});
  /// Every item with audit findings, over all vaults in the state's order.
  [[nodiscard]] std::vector<ItemInVault> auditedItems() const;

  // Organizations.

  /// Changes a copy of an organization and uploads it (re-fetching and re-applying on
  /// OUTDATED_REVISION); returns the stored organization.
  [[nodiscard]] Task<Org> updateOrg(std::string id, std::function<Task<void>(Org&)> transform);
  /// Creates an organization owned by the account and initialises its keys.
  [[nodiscard]] Task<Org> createOrg(std::string name);
  /// Deletes an organization, then synchronises.
  [[nodiscard]] Task<void> deleteOrg(std::string id);
  /// Invites addresses (replacing earlier invitations to them); returns the new invitations.
  [[nodiscard]] Task<std::vector<Invite>> createInvites(std::string orgId, std::vector<std::string> emails,
                                                        InvitePurpose purpose = InvitePurpose::JoinOrg);
  /// An invitation from the server, or nothing on any failure.
  [[nodiscard]] Task<std::optional<Invite>> getInvite(std::string orgId, std::string inviteId);
  /// The confirmation code of an organization's pending invitation, for its owner to pass on (the
  /// organization's invitations key opens it); fails for anyone who does not hold that key.
  [[nodiscard]] Task<std::string> inviteCode(std::string orgId, std::string inviteId);
  /// Accepts an invitation with its confirmation code; false when the code is wrong.
  [[nodiscard]] Task<bool> acceptInvite(Invite invite, std::string secret);
  /// Turns an accepted invitation into a member (owner only).
  [[nodiscard]] Task<OrgMember> confirmInvite(Invite invite);
  /// Drops an invitation.
  [[nodiscard]] Task<void> deleteInvite(std::string orgId, std::string inviteId);
  /// Creates invitations for provisioned members of owned organizations that have none.
  [[nodiscard]] Task<void> autoHandleInvites();
  /// Changes a member's vaults, groups, role or status; returns the stored member.
  [[nodiscard]] Task<OrgMember> updateMember(std::string orgId, std::string email, MemberChanges changes);
  /// Removes a member.
  [[nodiscard]] Task<void> removeMember(std::string orgId, std::string email);
  /// Makes a member the owner.
  [[nodiscard]] Task<void> transferOwnership(std::string orgId, std::string email);
  /// Creates a group; returns it.
  [[nodiscard]] Task<Group> createGroup(std::string orgId, std::string name, std::vector<GroupMember> members,
                                        std::vector<VaultAssignment> vaults);
  /// Renames a group or changes its members or vaults; returns the stored group.
  [[nodiscard]] Task<Group> updateGroup(std::string orgId, std::string name, GroupChanges changes);
  /// Gives a vault to exactly the selected members and groups.
  [[nodiscard]] Task<void> updateVaultAccess(std::string orgId, std::string vaultId, std::string vaultName,
                                             std::vector<MemberSelection> members,
                                             std::vector<GroupSelection> groups);
  /// New keys for an organization; every other member is suspended and invited to confirm.
  [[nodiscard]] Task<Org> rotateOrgKeys(std::string orgId);

  // ClientState: what the protocol client signs with.
  /// The state's session, unless the server no longer accepts it: requests then go without one (as
  /// the login that renews it does).
  [[nodiscard]] std::optional<Session> session() const override {
    return state_.sessionExpired ? std::nullopt : state_.session;
  }
  [[nodiscard]] DeviceInfo device() const override { return state_.device; }

 private:
  struct SyncSlot;

  void deliver();
  void onCall(const Request& request, const Response* response, const std::optional<Err>& error);
  Task<void> unlocked();
  // Opens every locked vault of the state with the account; one that fails keeps the failure.
  Task<void> openVaults();
  void logoutLocally(bool keepSession = false);
  // `fetchAccount` without writing the state.
  Task<void> receiveAccount();
  Task<void> logoutTask();
  // The sync machinery. `keep`: whether the caller wants the vault back; a sync nobody waits on for the
  // vault makes no copy of it (a copy of a large vault costs more than checking that it is current).
  Task<void> syncVaultQuietly(std::string id, std::optional<std::string> revision = std::nullopt);
  Task<std::optional<Vault>> syncVaultBody(std::string id, std::optional<std::string> revision, bool keep);
  Task<std::optional<Vault>> queueSync(std::string id, std::optional<std::string> revision, bool keep);
  Task<std::optional<Vault>> settle(std::string id, std::shared_ptr<SyncSlot> slot, bool keep);
  Task<void> runQueued(std::string id, std::optional<std::string> revision, std::shared_ptr<SyncSlot> running,
                       std::shared_ptr<SyncSlot> slot);
  Task<std::optional<Vault>> updateVaultKeeping(std::string id, int attempt, bool keep);
  Task<void> runSync(std::string id, std::optional<std::string> revision, std::shared_ptr<SyncSlot> slot);
  Vault* findVault(std::string_view id);
  // The items with a URL field for the address's host (or one of its variants), by reference.
  std::vector<ItemRef> itemRefsForUrl(std::string_view url) const;
  std::vector<ItemRef> itemRefsForHost(std::string_view host) const;
  // One upload of a vault's changes; `retry` when it was refused as outdated and the vault has been
  // fetched and merged for another attempt.
  struct VaultUpload {
    std::optional<Vault> vault;
    bool retry = false;
  };
  Task<VaultUpload> uploadVault(std::string id, int attempt, bool keep);
  // Commits a vault of the state where it is (after an item change) and saves.
  Task<void> commitInPlace(std::string id);
  Org* findOrg(std::string_view id);
  [[nodiscard]] Err vaultAccessError(const Vault& vault, const Err& failure) const;
  void recordVaultError(std::string_view id, Err error);
  void refreshSyncing();
  [[nodiscard]] Auth newAuth(const std::string& email) const;
  Task<void> newCredentials(std::string email, std::string name, std::string password, Account& account,
                            Auth& auth);
  Task<void> retag(std::string name, std::optional<std::string> replacement);
  // Fails with MISSING_ACCESS unless the account may change the vault.
  void requireWritable(const Vault& vault) const;
  void runInBackground(Task<void> task);
  void reportFailure(std::exception_ptr failure);

  boost::asio::any_io_executor executor_;
  AppOptions options_;
  std::shared_ptr<Scheduler> scheduler_;
  AppState state_;
  Client api_;
  AuthFlows auth_;
  std::shared_ptr<Completion<std::monostate>> loaded_;
  std::map<SubscriptionId, std::function<void(const AppState&)>> subscribers_;
  std::uint64_t publications_ = 0;
  SubscriptionId nextSubscription_ = 1;
  Throttled<> publisher_;
  std::map<std::string, StartCreateSessionResponse> loginStarts_;
  std::map<std::string, std::shared_ptr<SyncSlot>> runningSyncs_;
  std::map<std::string, std::shared_ptr<SyncSlot>> queuedSyncs_;
  std::vector<std::shared_ptr<Completion<std::monostate>>> background_;
  TimerHandle autoSync_;
  // The items sorted by name and their lower-cased texts for the search, kept per vault while its items
  // stay the same (wiped on locking and logging out).
  mutable std::unique_ptr<detail::ItemIndex> index_;
  std::shared_ptr<bool> alive_;
  // Why the stored state could not be read, when that was not for being missing or undecodable: saving
  // would overwrite a state that may be intact.
  std::exception_ptr storageFailure_;
  // Commits in place started per vault: of those a lock overtakes, only the newest writes its ciphertext.
  std::map<std::string, std::uint64_t> commitSequence_;
};

}  // namespace qv
