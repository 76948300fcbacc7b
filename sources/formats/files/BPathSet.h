#pragma once
// A sorted set of paths without duplicates, ordered by BPath::operator< (element
// count, hash, interned names), as the patch readers' scans collect the files a
// patch refers to. The order is valid for one run only.

#include "formats/files/BPath.h"

#include <vector>

class BPathSet {
public:
    // Nothing when a path with the same element count, hash and interned names
    // is already there; kinds take no part.
    void Insert(const BPath& path);
    const std::vector<BPath>& GetPaths() const { return paths_; }

private:
    std::vector<BPath> paths_;
};
