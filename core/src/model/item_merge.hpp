#pragma once
// Merging two versions of one item that both changed since they parted.

#include <cstddef>

#include "quorvane/model/item.hpp"

namespace qv::detail {

/// Merges the local version of an item (`mine`, which has unsynchronised changes) with another device's
/// (`theirs`), against the version both started from: the newest earlier version the two histories share
/// (none known when they share none). Name, icon, each field (by its name and place among fields of that
/// name) and each tag is merged on its own: a member changed on one side only takes that side's value,
/// one changed on both takes the later edit. What the later edit replaced from the other side is kept as
/// the newest history entry of the result. Returns the number of members changed differently on both
/// sides (0: nothing was lost, the result has every change of both).
std::size_t mergeItem(const VaultItem& mine, const VaultItem& theirs, VaultItem& merged);

}  // namespace qv::detail
