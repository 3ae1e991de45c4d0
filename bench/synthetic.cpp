/*
 * Builds a deterministic JSON collection of login items for the benchmarks. A generator with a
 * fixed starting seed feeds each item's words and password, and the item index supplies its id,
 * time and number suffixes. Each run restarts the generator, so a shorter collection holds the
 * same items as the start of a longer one. Hosts are also kept in a list, which lets callers look
 * one up without parsing the text.
 */
#include "synthetic.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "quorvane/encoding/json.hpp"
#include "quorvane/encoding/timestamp.hpp"

namespace qv::bench {
namespace {

const char* kWords[] = {"alpha", "bravo",  "charlie", "delta",  "echo",    "foxtrot", "golf",   "hotel",  "india",
                        "juliet", "kilo",  "lima",    "mike",   "november", "oscar",  "papa",   "quebec", "romeo",
                        "sierra", "tango", "uniform", "victor", "whiskey", "xray",    "yankee", "zulu"};

// The baseline's linear congruential generator, reproduced with JavaScript's double arithmetic:
// seed = (seed * 1103515245 + 12345) & 0x7fffffff, computed in doubles and then truncated to 32 bits.
class Lcg {
 public:
  double next() {
    // The product can pass 2^53, where doubles round off low bits, so 64-bit integer arithmetic
    // would give another sequence. From seed 42 the sum is 46347652635, the remainder 3397979675
    // and the masked seed 1250496027, returned as about 0.582.
    double p = static_cast<double>(seed_) * 1103515245.0;
    p = p + 12345.0;
    double m = std::fmod(p, 4294967296.0);
    if (m < 0) m += 4294967296.0;
    seed_ = static_cast<std::uint32_t>(m) & 0x7fffffffu;
    return static_cast<double>(seed_) / 2147483647.0;
  }
  // A draw of 0.582 gives index 15, "papa".
  const char* word() { return kWords[static_cast<int>(std::floor(next() * 26))]; }

 private:
  std::uint32_t seed_ = 42;
};

Json field(const char* type, const char* name, std::string value) {
  JsonObject f;
  f.append("type", Json(type));
  f.append("name", Json(name));
  f.append("value", Json(std::move(value)));
  f.append("kind", Json("field"));
  f.append("version", Json("4.0.0"));
  return Json(std::move(f));
}

// hosts[i] belongs to item i in text.
struct Generated {
  std::string text;
  std::vector<std::string> hosts;
};

Generated generate(int n) {
  Lcg r;
  Json::Array items;
  items.reserve(static_cast<std::size_t>(n));
  std::vector<std::string> hosts;
  for (int i = 0; i < n; ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
    // All draws share one generator, so adding or moving one changes every later value.
    std::string name = std::string(r.word()) + " " + r.word() + " " + std::to_string(i);
    std::string user = std::string(r.word()) + "." + r.word() + "@mail.com";
    std::string password;
    // Characters start at 33, which excludes spaces but includes quotes and backslashes that JSON
    // must escape.
    for (int k = 0; k < 20; ++k) password.push_back(static_cast<char>(33 + static_cast<int>(std::floor(r.next() * 90))));
    std::string host = std::string(r.word()) + std::to_string(i % 997) + "." + r.word() + ".com";
    std::string note = std::string(r.word()) + " " + r.word() + " " + r.word() + " " + r.word();
    std::string tag = r.word();
    hosts.push_back(host);
    JsonObject item;
    item.append("id", Json(id));
    item.append("name", Json(name));
    item.append("fields", Json(Json::Array{field("username", "Username", user), field("password", "Password", password),
                                           field("url", "URL", "https://" + host + "/login"),
                                           field("note", "Note", note)}));
    item.append("tags", Json(Json::Array{Json(tag)}));
    // Items are one second apart; the LL keeps the multiplication out of int range limits.
    item.append("updated", Json(Timestamp(static_cast<std::int64_t>(1.7e12) + i * 1000LL).toISOString()));
    item.append("updatedBy", Json("acc"));
    for (const char* empty : {"favorited", "attachments", "auditResults", "history"}) item.append(empty, Json::array());
    item.append("kind", Json("vaultitem"));
    item.append("version", Json("4.0.0"));
    items.emplace_back(std::move(item));
  }
  JsonObject root;
  root.append("items", Json(std::move(items)));
  root.append("changes", Json::array());
  root.append("kind", Json("vaultitemcollection"));
  root.append("version", Json("4.0.0"));
  return {marshal(Json(std::move(root))), std::move(hosts)};
}

}  // namespace

std::string syntheticCollectionText(int n) { return generate(n).text; }

std::string syntheticHost(int i) {
  // Built once, on the first call, then reused. Indexes wrap at 10000, so 10003 returns item 3's
  // host.
  static const Generated g = generate(10000);
  return g.hosts[static_cast<std::size_t>(i) % g.hosts.size()];
}

}  // namespace qv::bench
