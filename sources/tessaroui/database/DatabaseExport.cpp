/*
 * Runs a dump in either direction through the database library and turns a failure into one
 * message to the user and a false answer.
 */
#include "tessaroui/database/DatabaseExport.h"

#include "tessaroui/database/DatabaseStartup.h"
#include "tslibs/attributedb/Database.h"
#include "tslibs/attributedb/SoundInfoDocuments.h"

bool ExportDatabaseDump(const std::string& path, const std::shared_ptr<OV::DB::Query::Vector::Worker>& items)
{
    OV::DB::XMLExporter exporter;
    const bool opened = exporter.open(path);
    if (opened)
        exporter.onResult(items);
    // close() belongs to the success test: an error met while the file is being finished also
    // counts as a failed export.
    if (opened && exporter.close())
        return true;
    TellDatabaseUser("The sound database could not be exported to \"" + path + "\": " + exporter.errorText() + ".");
    return false;
}

bool ImportDatabaseDump(const std::string& path)
{
    if (OV::DB::importSoundInfoFile(path)) {
        CommitDatabaseIfReady();
        return true;
    }
    TellDatabaseUser("\"" + path + "\" is no sound database dump that this version can read.");
    return false;
}
