#pragma once
// Stored paths for tests: a path below base/<root>/ for one of the roots is
// stored as that root and the rest, any other as a whole file URL, as the
// program's placeholders store them.

#include "tslibs/attributedb/Importer.h"

#include <string>
#include <vector>

namespace attributedb_test {

inline void SetFolderRootsTranslation(const std::string& base, std::vector<std::string> roots)
{
    OV::DB::setPathTranslation(
        [base, roots](const std::string& path, std::string& root, std::string& rest) {
            for (const std::string& name : roots) {
                const std::string prefix = base + "/" + name + "/";
                if (path.compare(0, prefix.size(), prefix) == 0) {
                    root = name;
                    rest = path.substr(prefix.size());
                    return true;
                }
            }
            root.clear();
            rest = "file://" + path;
            return false;
        },
        [base, roots](const std::string& root, const std::string& rest, std::string& path) {
            if (root.empty()) {
                if (rest.rfind("file://", 0) != 0) return false;
                path = rest.substr(7);
                return true;
            }
            bool known = false;
            for (const std::string& name : roots) known = known || name == root;
            if (!known) return false;
            path = base + "/" + root + "/" + rest;
            return true;
        });
}

} // namespace attributedb_test
