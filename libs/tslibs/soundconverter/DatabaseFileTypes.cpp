/*
 * Registers the database's four file types as one batch and takes them back out again. The type
 * pointers and the batch scope are kept together in globals, changed under a mutex.
 */
#include "tslibs/soundconverter/DatabaseFileTypes.h"

#include "gp/FileType.h"

#include <mutex>

namespace OV::DB {

namespace {

std::mutex gDatabaseTypesMutex;
DatabaseFileTypes gDatabaseTypes;
GP::FileTypeScope gDatabaseTypesScope;

// Clearing the whole table at exit takes the types with it.
bool stillRegistered()
{
    // The stored pointer is compared, not followed, so it may be stale here.
    return gDatabaseTypesScope.isValid() && gDatabaseTypes.definitions != nullptr &&
           GP::findFileTypeByExtension("qad") == gDatabaseTypes.definitions;
}

} // namespace

void registerFileTypes()
{
    std::lock_guard lock(gDatabaseTypesMutex);
    if (stillRegistered()) return;
    GP::FileTypeScope scope = GP::beginFileTypeRegistration();
    // Without a valid scope nothing has been stored yet, so a later call can try again.
    if (!scope.isValid()) return;
    DatabaseFileTypes types;
    types.definitions = GP::FileType::add("OV Attribute Definitions File", "OV Attribute Definitions Files", "qad", "XML ");
    types.dump = GP::FileType::add("OV Database Dump File", "OV Database Dump Files", "qdb", "XML ");
    types.cache = GP::FileType::add("OV Database Cache File", "OV Database Cache Files", "cache", "XML ");
    types.soundPack = GP::FileType::add("QuozSound Pack", "QuozSound Packs", "qsp", "OvSP");
    GP::endFileTypeRegistration(scope);
    gDatabaseTypes = types;
    gDatabaseTypesScope = scope;
}

void unregisterFileTypes()
{
    std::lock_guard lock(gDatabaseTypesMutex);
    // If the table was already cleared, the batch isn't unregistered a second time, but the
    // globals are still reset.
    if (stillRegistered()) GP::unregisterFileTypes(gDatabaseTypesScope);
    gDatabaseTypesScope = GP::FileTypeScope();
    gDatabaseTypes = DatabaseFileTypes();
}

const DatabaseFileTypes& databaseFileTypes() { return gDatabaseTypes; }

} // namespace OV::DB
