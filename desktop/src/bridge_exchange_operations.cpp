// The operations of the page: Import and export.

#include "bridge_args.hpp"

namespace qv::desktop {

std::vector<BridgeOperation> exchangeBridgeOperations() {
  return {};
}

}  // namespace qv::desktop
