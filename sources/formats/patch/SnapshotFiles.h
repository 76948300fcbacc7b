#pragma once
// Snapshot files of an instrument: saving, loading, their meta data and
// their removal. UI thread.

#include <cstdint>
#include <string>

class BEngineOperations;
class BOVSRepository;
class BPath;
class BSnapshotMetaData;

// The instrument's snapshot as a sound container into `repository`, named
// `name`; false without the instrument or its saved file.
bool BuildSnapshotContainer(BEngineOperations& engine, int32_t programIndex, BOVSRepository& repository,
                            const std::string& name);
// 0; a failed save says so and leaves an earlier file as it was.
int32_t SaveSnapshot(BEngineOperations& engine, const BPath& path, int32_t programIndex);
// 0, or -1 (what was read before a failure stays in the instrument).
int32_t LoadSnapshot(BEngineOperations& engine, const BPath& path, int32_t programIndex);
// False for a file that is no snapshot; `record` is then untouched.
bool ReadSnapshotMetaData(BEngineOperations& engine, const BPath& path, BSnapshotMetaData& record);
// Removes the file and clears the instrument's current snapshot; 0, or -1
// when the file could not be removed (the name is kept then).
int32_t DeleteSnapshot(BEngineOperations& engine, const BPath& path, int32_t programIndex);
