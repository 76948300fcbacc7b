#pragma once
// Writing the samples of a save: one sample's file in the format its target
// asks for, and the sample writer run under the progress window.

#include "engine/patch/BSampleWriteList.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class BEngineDialogs;
class BEngineOperations;
class BPath;
class BProgram;
class BSample;
class BZone;
class VUXProgressDialogFrontend;

// `name` when no name in `taken` equals it (without case), else the first free
// of "stem 1.ext", "stem 2.ext", ...; the result is added to `taken`.
std::string FreeSampleName(const std::string& name, std::set<std::string>& taken);

// Re-encodes the sample's file into `target`: the compressed format with
// `compress`, else WAV at the sample's bit depth. With `useSampleMap` a target
// that exists already is kept. Written beside the target and renamed over it;
// false leaves the target as it was.
bool WriteSampleFile(const BSample& sample, const BPath& target, bool compress, bool useSampleMap);

// Moves the zone from its sample onto the file, streamed as before; with
// `fileTime` the new sample takes the file's last-write time. False leaves the
// zone on its old sample.
bool MoveZoneToFile(BZone& zone, const BPath& file, bool fileTime);

// Writes each listed sample once into `folder` (or the monolith) and moves its
// zones onto the written file: 0 when all were written, 2 on a cancel, 1 on a
// failure or a missing sample.
int32_t WriteSampleFiles(const BPath& folder, bool monolith, BSampleWriteList& samples,
                         std::vector<BSampleWriteList::IrReference*>& irRefs, std::vector<BProgram*>& wallpapers,
                         VUXProgressDialogFrontend* progress, bool compress, bool useSampleMap);

// WriteSampleFiles on the "Progress" worker when there are dialogs and not
// `direct`, else on the calling thread; its result.
int32_t RunWriteSamplesJob(BEngineDialogs* dialogs, const BPath& folder, bool monolith, BSampleWriteList& samples,
                           std::vector<BSampleWriteList::IrReference*>& irRefs, std::vector<BProgram*>& wallpapers,
                           VUXProgressDialogFrontend* progress, bool compress, bool useSampleMap, bool direct);

// The rack's volatile samples (held in memory only) written into the folder
// the settings name (else the edited-samples folder), their zones moved onto
// the files. True when some stay unwritten: the settings keep them in memory,
// or a write failed.
bool SaveVolatileSamples(BEngineOperations& engine);
