#pragma once
// The two directions between the application's sound-information record and
// the container's sound information, with the bank chain named after the
// library a patch belongs to.

#include "tslibs/soundconverter/SoundInfoRecord.h"

#include <cstdint>

namespace OV::SOUND {
class SoundInfo;
}

namespace SER {

// The name the bank chain shows for the application's own content.
inline constexpr const char* kOwnLibraryName = "Tessaro";

// Record -> container. The bank chain starts with the library: "Tessaro" for
// coded id 0, the registered library's name otherwise (a "Tessaro ..." library
// is shown as "Tessaro"), followed by the record's name; with an unknown
// library the chain is the record's name alone. 1 when the record had anything
// to copy, else 0.
int32_t FillSoundInfo(int32_t codedLibraryId, const SoundInfoRecord& record, OV::SOUND::SoundInfo& target);

// Container -> record. The record's bank becomes the library's name (coded id
// not 0) or the chain's second entry, when that is not empty.
bool FillDatabaseRecord(int32_t codedLibraryId, const OV::SOUND::SoundInfo& source, SoundInfoRecord& record);

} // namespace SER
