#pragma once
// The chunks of a WAV file that the sample writer does not make itself (slice,
// tempo, cue, text and any unknown chunk): an edited version carries them on
// unchanged from the file it was made from.

#include <cstdint>
#include <vector>

class BFileBase;

// The RIFF form at the file's position: each chunk other than the format,
// data, fact and sampler chunks, as it stands in the file (id, size, body and
// the pad byte after an odd size), in file order. A chunk that runs past the
// form ends the walk; what was collected before it stays. Nothing for a file
// that is no WAV. Leaves the file's position undefined.
std::vector<uint8_t> ReadKeptWavChunks(BFileBase& file);
