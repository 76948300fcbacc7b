#pragma once
// Fills the info bar's record for a row of the browser's file list: a
// sample's format and size from its header, an instrument's kind, tool,
// library, counts and sample size from its patch header, without loading it.

#include <cstdint>

class BPath;
struct FileInfoRecord;

// `rowKind` is the list's kind of the row (the browser's file kinds).
void ReadFileInfo(FileInfoRecord& record, const BPath& path, int32_t rowKind);
// An instrument, multi or bank file's header information; the record's kind
// becomes "instrument" only when a header was read, else it is left alone.
bool ReadInstrumentFileInfo(FileInfoRecord& record, const BPath& path);
