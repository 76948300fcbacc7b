#pragma once
// Display names of module types for editor panels, the rack and generated
// labels, plus the default multi's path and the legacy sound document type.
// Constant tables: any thread, no locks.

#include "formats/files/BPath.h"

#include <cstdint>

class BLibraryInfo;
class BProgram;

namespace OV::GP {
class FileType;
}

// Name of the kind and class of a type code; long or short. Null when unknown.
const char* GetModuleTypeName(int32_t typeCode, bool shortName);
// Name of the subtype (LFO shape, envelope type, source, filter type); null
// when unknown.
const char* GetModuleSubtypeName(int32_t typeCode, bool shortName);

// The local default folder / "tessaro_def.qzm"; empty when the folder is not known.
BPath GetDefaultMultiPath();

// The installed library of a program: by its 16-bit sub-id when it has one
// (no fallback to the library id then), else by its library id. Null when
// not installed.
const BLibraryInfo* GetProgramLibraryInfo(const BProgram& program);

// Registers "Sound" / "Sounds" (".qsd") once at start-up; the type record
// stays for the life of the process. Later calls do nothing.
void RegisterSoundDocumentType();
// At exit: the type is no longer handed out, and its entry leaves the table
// when its registration is still the most recent one (else the table keeps it
// until it is cleared). Registering again is possible afterwards.
void ReleaseSoundDocumentType();
// The registered type, null before registration or when the table refused it.
const OV::GP::FileType* GetSoundDocumentType();
