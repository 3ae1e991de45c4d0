/*
 * Rewrites raw JSON objects in place from one format version to another, in either direction. A
 * table of steps, built on first use, pairs an up and a down transform for a kind of object, with
 * an extra "all" entry that runs for every kind. Each pass of the upgrade and downgrade loops
 * reads the object's own "version" member, picks a step that stops no further than the target,
 * runs its transforms and writes the version reached. That member is the only progress record, so
 * the loops end once no step fits it. Versions are ordered by their padded form rather than as
 * plain text.
 */
#include "quorvane/encoding/migrations.hpp"

#include <cstdio>
#include <string>

#include "quorvane/encoding/error.hpp"

namespace qv {
namespace {

const char* kNewerVersion =
    "An object could not be decoded because it was encoded with a newer version of Zembra. Please update to the "
    "latest version to fix this problem!";

// Reads a version's sortable form one character at a time, without building it: each part left-padded
// with "0" to three characters, the parts joined with ",". Versions compare as these forms do.
class VersionKeyCursor {
 public:
  explicit VersionKeyCursor(std::string_view v) : v_(v) { startPart(); }
  // The next character of the form, or -1 at its end.
  int next() {
    // Padding is handed out before the part's own characters, so "14" comes out as 0, 1, 4. An
    // empty part gives three zeros, which makes an empty version read as "000".
    if (pad_ > 0) {
      --pad_;
      return '0';
    }
    // The cast keeps bytes from 0x80 positive, so none of them can be mistaken for the -1 that
    // marks the end.
    if (pos_ < partEnd_) return static_cast<unsigned char>(v_[pos_++]);
    if (partEnd_ >= v_.size()) return -1;
    pos_ = partEnd_ + 1;
    startPart();
    return ',';
  }

 private:
  void startPart() {
    const std::size_t dot = v_.find('.', pos_);
    partEnd_ = dot == std::string_view::npos ? v_.size() : dot;
    const std::size_t length = partEnd_ - pos_;
    pad_ = length < 3 ? 3 - length : 0;
  }
  std::string_view v_;
  std::size_t pos_ = 0;
  std::size_t partEnd_ = 0;
  std::size_t pad_ = 0;
};

// The result refers into `raw`, so edits to its elements change the object itself. Up transforms
// use this to reject a missing list, while the down transforms leave such an object as it is.
Json::Array& requireList(Json& raw, std::string_view member) {
  Json* list = raw.find(member);
  if (list == nullptr || !list->isArray())
    throw Err(ErrorCode::ENCODING_ERROR, "Raw form lacks the list '" + std::string(member) + "' to migrate");
  return list->asArray();
}


std::vector<Migration> makeMigrations() {
  std::vector<Migration> steps;

  Migration one{"3.0.14", "3.1.0", {}};
  one.transforms["all"] = MigrationPair{
      [](std::string_view kind, Json& raw) {
        auto& obj = raw.asObject();
        // A kind that is already present wins over the caller's.
        if (!obj.contains("kind")) obj.set("kind", Json(std::string(kind)));
      },
      [](std::string_view, Json& raw) { raw.asObject().erase("kind"); }};
  one.transforms["account"] = MigrationPair{
      [](std::string_view, Json& raw) {
        // A plain id such as "v1" becomes {"id": "v1"}. Values that are not strings stay
        // untouched, so references already in object form pass through.
        if (Json* mv = raw.find("mainVault"); mv && mv->isString()) {
          JsonObject ref;
          ref.append("id", Json(mv->asString()));
          *mv = Json(std::move(ref));
        }
        for (auto& org : requireList(raw, "orgs")) {
          if (org.isString()) {
            JsonObject ref;
            ref.append("id", Json(org.asString()));
            org = Json(std::move(ref));
          }
        }
      },
      [](std::string_view, Json& raw) {
        if (Json* mv = raw.find("mainVault"); mv && mv->isObject()) {
          // `id` points into the object about to be replaced. The conditional yields a temporary
          // copy, so the assignment does not read from what it overwrites.
          const Json* id = mv->find("id");
          *mv = id ? *id : Json();
        }
        if (Json* orgs = raw.find("orgs"); orgs && orgs->isArray()) {
          for (auto& org : orgs->asArray()) {
            if (org.isObject()) {
              const Json* id = org.find("id");
              org = id ? *id : Json();
            }
          }
        }
      }};
  steps.push_back(std::move(one));

  Migration two{"3.1.0", "4.0.0", {}};
  two.transforms["orgmember"] = MigrationPair{
      [](std::string_view, Json& raw) {
        auto& obj = raw.asObject();
        // Copied before the erase, which ends the life of the member it comes from.
        Json id = obj.find("id") ? *obj.find("id") : Json();
        bool hadId = obj.erase("id");
        if (hadId) obj.set("accountId", std::move(id));
        // Looked up after the edits above and last used before the next `set`, so adding or
        // removing members cannot leave the pointer stale.
        Json* role = obj.find("role");
        // The older form expresses suspension as role 3. It becomes role 2 with status
        // "suspended", and the down transform turns that back into 3. Any other role is kept and
        // marked "active".
        if (role && role->isNumber() && role->asNumber() == 3) {
          *role = Json(2);
          obj.set("status", Json("suspended"));
        } else {
          obj.set("status", Json("active"));
        }
      },
      [](std::string_view, Json& raw) {
        auto& obj = raw.asObject();
        if (Json* acc = obj.find("accountId")) {
          Json id = *acc;
          obj.erase("accountId");
          obj.set("id", std::move(id));
        }
        const Json* status = obj.find("status");
        // Role 3 replaces whatever role a suspended member had, so a later upgrade yields role 2
        // whatever it was before.
        if (status && status->isString() && status->asString() == "suspended") obj.set("role", Json(3));
        obj.erase("status");
      }};
  two.transforms["org"] = MigrationPair{
      [](std::string_view, Json& raw) {
        const Json* members = raw.find("members");
        for (auto& group : requireList(raw, "groups")) {
          if (!group.isObject()) throw Err(ErrorCode::ENCODING_ERROR, "Group is not an object");
          for (auto& m : requireList(group, "members")) {
            // An entry is rebuilt from its id alone, so its other fields are dropped. One without
            // an id still keeps its place in the list, with a default value as accountId.
            Json id = m.isObject() && m.find("id") ? *m.find("id") : Json();
            JsonObject upgraded;
            upgraded.append("accountId", id);
            if (members && members->isArray() && id.isString()) {
              for (const auto& member : members->asArray()) {
                // Matches on "id", the name a member carries until the "orgmember" transform
                // renames it to "accountId". The org's member list must still be in the older form
                // here, or no email is found. The first match ends the search, even if it has no
                // email.
                const Json* mid = member.find("id");
                if (mid && *mid == id) {
                  if (const Json* email = member.find("email")) upgraded.append("email", *email);
                  break;
                }
              }
            }
            m = Json(std::move(upgraded));
          }
        }
      },
      [](std::string_view, Json& raw) {
        Json* groups = raw.find("groups");
        if (groups == nullptr || !groups->isArray()) return;
        for (auto& group : groups->asArray()) {
          Json* members = group.find("members");
          if (members == nullptr || !members->isArray()) continue;
          for (auto& m : members->asArray()) {
            JsonObject down;
            // The email copied in by the upgrade is dropped again, as only the id is carried over.
            down.append("id", m.find("accountId") ? *m.find("accountId") : Json());
            m = Json(std::move(down));
          }
        }
      }};
  steps.push_back(std::move(two));
  return steps;
}

std::string_view versionOf(const Json& raw) {
  const Json* v = raw.find("version");
  // Absent and empty versions both give an empty view; `upgrade` tells them apart with `contains`.
  if (v == nullptr) return {};
  if (!v->isString()) throw Err(ErrorCode::ENCODING_ERROR, "Raw form has a version that is not a text");
  return v->asString();
}

// The latest known version not later than `target` (the earliest if there is none).
std::string_view clampTarget(std::string_view target) {
  std::string_view best = EARLIEST_VERSION;
  // The last match wins, which relies on VERSIONS being in ascending order. Between the steps'
  // versions 3.1.0 and 4.0.0, a target of 3.5.0 gives 3.1.0.
  for (auto v : VERSIONS)
    if (compareVersions(v, target) <= 0) best = v;
  return best;
}

void apply(const Migration& step, std::string_view key, std::string_view kind, Json& raw, bool up) {
  auto it = step.transforms.find(key);
  // A kind without a transform is no error: the step still counts and the caller still moves the
  // version on.
  if (it == step.transforms.end()) return;
  const RawTransform& t = up ? it->second.up : it->second.down;
  if (t) t(kind, raw);
}

}  // namespace

const std::vector<Migration>& MIGRATIONS() {
  static const std::vector<Migration> steps = makeMigrations();
  return steps;
}

int compareVersions(std::string_view a, std::string_view b) {
  if (a == b) return 0;
  VersionKeyCursor ka(a), kb(b);
  for (;;) {
    const int ca = ka.next(), cb = kb.next();
    // "3.0.9" and "3.0.14" read as 003,000,009 and 003,000,014 and first differ at 0 against 1, so
    // the result is -1, where plain text order would put 9 last. The end mark is below every
    // character, so "3.1" sorts before "3.1.0".
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca < 0) return 0;
  }
}

Json& upgrade(std::string_view kind, Json& raw, std::string_view target) {
  if (!raw.isObject()) throw Err(ErrorCode::ENCODING_ERROR, "Raw form is not an object");
  auto& obj = raw.asObject();
  for (;;) {
    // Held as a string of its own, because `raw` and its version member change during this pass.
    std::string version(versionOf(raw));
    // An object without a version counts as the earliest one, whereas `downgrade` takes it for the
    // latest.
    if (version.empty() && !obj.contains("version")) {
      version = std::string(EARLIEST_VERSION);
      obj.set("version", Json(version));
    }
    // Checked before any transform runs, so an object from a newer format is refused without being
    // converted.
    if (compareVersions(version, LATEST_VERSION) > 0) throw Err(ErrorCode::UNSUPPORTED_VERSION, kNewerVersion);
    std::string_view to = clampTarget(target);
    if (version == to) return raw;  // the common case: nothing to do
    std::string_view next = LATEST_VERSION;
    for (auto v : VERSIONS) {
      if (compareVersions(v, version) > 0) {
        next = v;
        break;
      }
    }
    // The nearer of the next known version and the target, so a step does not overshoot. From
    // 3.0.14 to 4.0.0 the first pass stops at 3.1.0 and the second at 4.0.0.
    std::string_view stepTo = compareVersions(next, to) < 0 ? next : to;
    const Migration* step = nullptr;
    // Steps are found by where they lead, not where they start, so an unlisted 3.0.20 still takes
    // the step to 3.1.0.
    for (const auto& m : MIGRATIONS())
      if (m.to == stepTo && m.to != version) step = &m;
    if (step == nullptr) return raw;
    apply(*step, "all", kind, raw, true);
    apply(*step, kind, kind, raw, true);
    // Written only after both transforms succeed. If one throws, the object keeps its old version,
    // though earlier edits remain.
    obj.set("version", Json(std::string(step->to)));
  }
}

Json& downgrade(std::string_view kind, Json& raw, std::string_view target) {
  if (!raw.isObject()) throw Err(ErrorCode::ENCODING_ERROR, "Raw form is not an object");
  auto& obj = raw.asObject();
  for (;;) {
    if (!obj.contains("version")) obj.set("version", Json(std::string(LATEST_VERSION)));
    std::string version(versionOf(raw));
    std::string_view to = clampTarget(target);
    std::string_view previous = EARLIEST_VERSION;
    for (auto v : VERSIONS)
      if (compareVersions(v, version) < 0) previous = v;
    // The later of the previous known version and the target. Once the target is reached, the step
    // starting there is ruled out by `m.from != version`, which ends the loop.
    std::string_view stepFrom = compareVersions(previous, to) > 0 ? previous : to;
    const Migration* step = nullptr;
    for (const auto& m : MIGRATIONS())
      if (m.from == stepFrom && m.from != version) step = &m;
    if (step == nullptr) return raw;
    // The reverse of the upgrade's order, so the kind's own transform is undone before the "all"
    // one removes "kind".
    apply(*step, kind, kind, raw, false);
    apply(*step, "all", kind, raw, false);
    obj.set("version", Json(std::string(step->from)));
  }
}

}  // namespace qv
