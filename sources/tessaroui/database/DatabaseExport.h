#pragma once
// Exporting items of the sound database to a dump file, and importing dump
// files, as the browser's export and import commands run them.

#include "tslibs/attributedb/Query.h"

#include <memory>
#include <string>

// Writes the items to the file; a failure (a folder, a full disk, a file that
// cannot be written) is told to the user and answers false.
bool ExportDatabaseDump(const std::string& path, const std::shared_ptr<OV::DB::Query::Vector::Worker>& items);
// Reads a dump into the database; a file that is no dump of a readable
// version is told to the user and answers false.
bool ImportDatabaseDump(const std::string& path);
