#include "storage.hpp"

#include "quorvane/crypto/util.hpp"

namespace qv::server {

std::string newRevision() { return uuid(); }

}  // namespace qv::server
