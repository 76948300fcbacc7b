#pragma once
// Helpers shared by the patch-file tests.

#include "formats/files/BPath.h"
#include "gp/FileContainerStorage.h"
#include "gp/TextConversion.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The names among candidates that the container at path holds, in the order
// of their bytes in the file.
inline std::vector<std::string> PackedNamesOf(const BPath& path, const std::vector<std::string>& candidates)
{
    std::vector<std::pair<uint64_t, std::string>> found;
    OV::GP::FileContainerStorage container;
    if (!container.open(OV::GP::utf8ToWide(path.ToFileSystemPath().string()), std::string(), OV::GP::kModeRead, 0,
                        OV::GP::FileContainerStorage::kUnlimited))
        return {};
    for (const std::string& name : candidates) {
        OV::GP::FileContainerContentInfo info;
        if (container.findContentByName(name, OV::GP::FileContainerParser::kAnyRevision, info))
            found.emplace_back(info.dataPosition, name);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (const auto& f : found)
        names.push_back(f.second);
    return names;
}
