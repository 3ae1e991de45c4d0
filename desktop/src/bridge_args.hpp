#pragma once
// What the operation tables share: readers of arguments (checked against the table before an operation
// runs) and the tables of each area, joined by bridgeOperations().

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge.hpp"
#include "quorvane/encoding/json.hpp"

namespace qv::desktop {

inline const std::string& str(const Json& args, std::string_view name) { return args.find(name)->asString(); }

inline std::optional<std::string> optStr(const Json& args, std::string_view name) {
  const Json* value = args.find(name);
  if (value == nullptr || !value->isString()) return std::nullopt;
  return value->asString();
}

inline std::optional<bool> optBool(const Json& args, std::string_view name) {
  const Json* value = args.find(name);
  if (value == nullptr || value->type() != Json::Type::Bool) return std::nullopt;
  return value->asBool();
}

inline std::optional<double> optNumber(const Json& args, std::string_view name) {
  const Json* value = args.find(name);
  if (value == nullptr || value->type() != Json::Type::Number) return std::nullopt;
  return value->asNumber();
}

inline Json nothing() { return Json::object(); }

/// Items, fields, attachments, tags, tools and the platform (bridge_operations.cpp).
[[nodiscard]] std::vector<BridgeOperation> itemBridgeOperations();
/// Login methods, sessions and trusted devices of the account (bridge_account_operations.cpp).
[[nodiscard]] std::vector<BridgeOperation> accountBridgeOperations();
/// Organizations: members, groups, vaults, invitations (bridge_org_operations.cpp).
[[nodiscard]] std::vector<BridgeOperation> orgBridgeOperations();
/// Import and export (bridge_exchange_operations.cpp).
[[nodiscard]] std::vector<BridgeOperation> exchangeBridgeOperations();

}  // namespace qv::desktop
