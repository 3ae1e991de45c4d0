// The operations of the page: Organizations: members, groups, vaults and invitations.

#include "bridge_args.hpp"

namespace qv::desktop {

std::vector<BridgeOperation> orgBridgeOperations() {
  return {};
}

}  // namespace qv::desktop
