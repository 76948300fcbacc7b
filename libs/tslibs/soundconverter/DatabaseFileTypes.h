#pragma once
// The file types the attribute database reads and writes: definition files,
// database dumps and caches (XML each) and old sound packs.

namespace OV::GP {
class FileType;
}

namespace OV::DB {

struct DatabaseFileTypes {
    const GP::FileType* definitions = nullptr; // ".qad"
    const GP::FileType* dump = nullptr;        // ".qdb"
    const GP::FileType* cache = nullptr;       // ".cache"
    const GP::FileType* soundPack = nullptr;   // ".qsp"
};

// In a registration batch of their own, once the file-type table is built; a
// second call while registered changes nothing. Batches end in the reverse
// order of their start: unregister before the batches registered earlier.
void registerFileTypes();
void unregisterFileTypes();
// Null members while not registered.
const DatabaseFileTypes& databaseFileTypes();

} // namespace OV::DB
