#pragma once
// The first file of one folder (not its subfolders) whose upper-case
// extension is the one asked for, in the order the folder lists them.

#include "formats/files/BPath.h"

#include <string>

class BFolderIterator;

// `extension` is upper case without the point ("QZLB"); folders are passed
// over, a folder named like such a file too. The iteration is closed when
// the call returns. Any thread with its own iterator; an empty path when the
// folder cannot be listed or holds no such file.
BPath FindFileByExtension(BFolderIterator& iterator, const BPath& folder, const std::string& extension);
