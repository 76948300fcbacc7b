#pragma once
// The chunk walk of RIFF (WAV) and IFF (AIFF) files: the sample readers and
// the loop information readers find their chunks through it.

#include <cstdint>

class BFileBase;

struct SampleChunk {
    int64_t dataPos = 0;
    int64_t size = 0; // limited to what the file holds
};

// `count` bytes at `position`; false on a refused seek or a short read.
bool ReadFileAt(BFileBase& file, int64_t position, void* buffer, uint64_t count);

// The form at `headerOffset`: its content after the form type lies in
// [begin, end). A form size beyond the file is limited to the file: writers
// that stream often leave it wrong.
bool FindSampleForm(BFileBase& file, int64_t headerOffset, const char (&form)[5], const char (&type)[5],
                    bool bigEndian, int64_t& begin, int64_t& end);

// Finds a chunk inside [begin, end): first with the pad bytes that RIFF and
// IFF put after odd-sized chunks (common editors write them), then, unless
// the form demands them (`align2`), by the sizes alone for files written without.
bool FindSampleChunk(BFileBase& file, int64_t begin, int64_t end, const char (&id)[5], bool bigEndian, bool align2,
                     SampleChunk& out);
