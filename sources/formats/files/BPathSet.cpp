/*
 * Keeps the paths sorted by inserting each at its lower bound.
 */
#include "formats/files/BPathSet.h"

#include <algorithm>

void BPathSet::Insert(const BPath& path)
{
    const auto at = std::lower_bound(paths_.begin(), paths_.end(), path);
    if (at == paths_.end() || path < *at)
        paths_.insert(at, path);
}
