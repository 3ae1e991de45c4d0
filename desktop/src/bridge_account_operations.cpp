// The operations of the page: Login methods, sessions and trusted devices of the account.

#include "bridge_args.hpp"

namespace qv::desktop {

std::vector<BridgeOperation> accountBridgeOperations() {
  return {};
}

}  // namespace qv::desktop
