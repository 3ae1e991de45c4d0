#pragma once
// The client's files in its data directory: opening the local database (and saying clearly when it is
// damaged), and removing the local data so that the user can start over.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "quorvane/app/storage.hpp"

namespace qv::cli {

/// The local database in the data directory. When the file cannot be opened as a database, a store
/// whose every use fails with `damagedStoreMessage`, so that commands that do not read it (reset,
/// help) still run.
[[nodiscard]] std::shared_ptr<Storage> openLocalStore(const std::filesystem::path& dataDir);
/// What the user is told when the local database cannot be used: the file, the cause and what to do.
[[nodiscard]] std::string damagedStoreMessage(const std::filesystem::path& file, const std::string& cause);
/// Whether a failure comes from the local database (its file, its contents or its value files).
[[nodiscard]] bool isLocalDatabaseFailure(const std::string& message);
/// The files that hold the local data: the database with its journal and value files, and the session
/// key file; only those that exist.
[[nodiscard]] std::vector<std::filesystem::path> localDataFiles(const std::filesystem::path& dataDir);
/// Removes the local data files (nothing else in the directory); fails naming a file that cannot be
/// removed.
void removeLocalData(const std::filesystem::path& dataDir);

}  // namespace qv::cli
