#pragma once
// The sound database reads and rewrites the sound information (name, author,
// attributes) of instrument, multi and bank files without loading their
// objects. A monolith is read and written through its inner patch element;
// a rewrite of a monolith appends a table of contents that supersedes that
// element and leaves every other byte of the file as it was.

#include "tslibs/soundconverter/SoundInfoRecord.h"

class BPath;

namespace OV::GP {
class FilePath;
}

// A plain sound-container file (or a container element addressed by a
// subpath): the header and the first sound-information item are read, the
// objects stay unread. False, with the record untouched, when the file is no
// container or lacks either item.
bool ReadSoundInfoFromFile(const OV::GP::FilePath& filePath, SoundInfoRecord& record);
// Reads the whole container at `sourcePath`, applies `attributes` to its
// sound information and writes it to `targetPath`, beside it first and then
// renamed over it. False, with the target as it was, when the source lacks
// the header or the sound-information item, or anything fails.
bool RewriteSoundInfo(const OV::GP::FilePath& sourcePath, const OV::GP::FilePath& targetPath,
                      const SoundInfoRecord& attributes);

// Either kind of file: a monolith is read through its "patch.<ext>" element.
bool ReadSoundInfoForDatabase(const BPath& filePath, SoundInfoRecord& record);
// A plain file is rewritten in place; a monolith gets its patch element
// rewritten and appended as a new table of contents. False when nothing was
// written.
bool WriteSoundInfoForDatabase(const BPath& filePath, const SoundInfoRecord& attributes);
