#include "quorvane/async/async.hpp"

namespace qv {

asio::thread_pool& workerPool() {
  // Created on first use; the initialisation of a function-local static is thread-safe.
  static asio::thread_pool pool(2);
  return pool;
}

}  // namespace qv
