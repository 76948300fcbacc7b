#pragma once
// Preset files: an effect, a modulator, a script or a chain of an
// instrument, a group or the output section saved on its own, and applied
// to another place of the same kind. UI thread.

#include <cstdint>

class BEngineOperations;
class BPath;
namespace OV::SOUND {
class SoundInfo;
}

// The preset of `kind` at the addressed place into `path`: 0 (also when the
// place holds nothing to save), -1 on a failure, which leaves an earlier
// file as it was. `saveMode` (0 the preset alone) and `absolutePaths` choose
// what is saved with it and how its file paths are stored.
int32_t SavePreset(BEngineOperations& engine, const BPath& path, int32_t programIndex, int32_t groupIndex,
                   int32_t slotIndex, int32_t subIndex, int32_t kind, int32_t saveMode, bool absolutePaths,
                   bool compressSamples, const OV::SOUND::SoundInfo* soundInfo);
// The preset file onto the addressed place (a program index from
// Preset::kOutputBase on names an output channel); 0, or -1.
int32_t ApplyPreset(BEngineOperations& engine, const BPath& path, int32_t programIndex, int32_t groupIndex,
                    int32_t slotIndex, int32_t subIndex, int32_t kind);
