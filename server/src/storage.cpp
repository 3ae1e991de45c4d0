#include "storage.hpp"

#include "quorvane/util.hpp"

namespace qv::server {

std::string newRevision() { return uuid(); }

}  // namespace qv::server
