#pragma once
// The engine's constants, codes and installable tables, apart from the engine
// itself so that a file needing only these does not see the whole engine.
// BEngine derives from it, so each name reads as BEngine::name as well.

#include "engine/patch/SliceTable.h"
#include "engine/patch/ZoneSampleLoad.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class BEngine;
class BFormManager;
class BLoopArray;
class BOVSRepository;
class BPath;
class BSample;
namespace OV::GP {
class Stream;
}

struct BEngineTypes {
    // --- Capacities fixed when the engine is built.
    static constexpr int32_t kInitialVoiceCapacity = 16;
    static constexpr int32_t kInitialOutputChannelCapacity = 64;
    static constexpr int32_t kOutputChannelRecordBytes = 2112;

    static constexpr uint32_t kSpectralAreaBytes = 871488;
    static constexpr uint64_t kEnginePoolChunkSize = 16 * 1024 * 1024;

    static constexpr int32_t kLibraryPackerLimit = 2000;
    static constexpr uint32_t kMessageStreamBytes = 16384;
    static constexpr float kMessageStreamGrowth = 1.7f;

    // The application's question whether edited samples are stored, asked
    // before they would be discarded; null asks nothing.
    using FormNotifyHook = void (*)(BFormManager* manager);
    using MultiNameListener = std::function<void(const std::string&)>;

    // --- Results of LoadZoneSample.
    using ZoneSampleResult = ZoneSampleLoad::Result;
    static constexpr ZoneSampleResult kZoneSampleLoaded = ZoneSampleLoad::kZoneSampleLoaded;
    static constexpr ZoneSampleResult kZoneSampleNone = ZoneSampleLoad::kZoneSampleNone;
    static constexpr ZoneSampleResult kZoneSampleNoMemory = ZoneSampleLoad::kZoneSampleNoMemory;
    static constexpr ZoneSampleResult kZoneSampleWrongChannels = ZoneSampleLoad::kZoneSampleWrongChannels;
    static constexpr ZoneSampleResult kZoneSampleFailed = ZoneSampleLoad::kZoneSampleFailed;
    static constexpr ZoneSampleResult kZoneSampleUserAbort = ZoneSampleLoad::kZoneSampleUserAbort;

    // --- The multi and single instruments as the audio host keeps them. The
    // patch layer, above the engine, installs the readers and writers; until
    // it has, those operations fail.
    struct HostStateIO {
        bool (*writeSoundContainer)(BEngine& engine, OV::GP::Stream& stream);
        bool (*recallProjectRepository)(BEngine& engine, OV::GP::Stream& stream, bool quiet);
        bool (*loadMultiFromMemory)(BEngine& engine, const void* data, size_t length);
        bool (*loadMulti)(BEngine& engine, OV::GP::Stream& stream);
        bool (*buildInstrumentRepository)(BEngine& engine, int32_t programIndex, BOVSRepository& repository);
        int32_t (*loadFromRepository)(BEngine& engine, const BOVSRepository& repository);
        void (*loadDefaultMulti)(BEngine& engine);
        // A version-2 text output file into the rack's outputs.
        bool (*readTextOutputConfiguration)(BEngine& engine, const BPath& path);
        bool (*saveOutputConfiguration)(BEngine& engine, const BPath& path);
    };
    static constexpr const char* kOutputFileNotFoundMessage = "output configuration file not found";
    static constexpr const char* kOutputFileFailedMessage = "loading of output configuration failed. rewinding to default";
    struct OutputBusInfo {
        int32_t channels = 0; // 0: there is no such bus
        bool active = false;
        std::string name;
    };

    // --- Slices.
    using SliceFlags = SliceTable::SliceFlags;
    static constexpr SliceFlags kSliceMuted = SliceTable::kSliceMuted;
    static constexpr SliceFlags kSliceSelected = SliceTable::kSliceSelected;
    static constexpr SliceFlags kSliceFromGrid = SliceTable::kSliceFromGrid;
    static constexpr int32_t kMinSliceGap = SliceTable::kMinSliceGap;

    // --- The zone values SetZoneRangeValue sets.
    enum eZonePar : int32_t {
        kZoneHighKey = 1,
        kZoneLowKey = 2,
        kZoneHighVelocity = 3,
        kZoneLowVelocity = 4,
        kZoneRootKey = 5,
        kZoneLowKeyFade = 6,
        kZoneHighKeyFade = 7,
        kZoneLowVelocityFade = 8,
        kZoneHighVelocityFade = 9,
        kZoneVolume = 10,
        kZonePan = 11,
        kZoneTune = 12,
        kZoneGroup = 13,
        kZoneSampleStart = 14,
        kZoneSampleEnd = 15,
        kZoneStartModRange = 16,
    };
    using ZoneRangeCallback = std::function<void(int16_t&, int16_t&, int16_t&, int16_t&, eZonePar)>;
    // One zone's new key or velocity range for SetZoneRanges.
    struct ZoneRange {
        int32_t zoneIndex;
        int32_t low;
        int32_t high;
    };

    // --- Undo step kinds. Codes 0 to 9 are continuous: a step merges into an
    // equal newest step (BUndoBufferStore::kCoalescingActionLimit).
    enum UndoAction : int32_t {
        kUndoValueChanged = 0,
        kUndoLoopStart = 1,
        kUndoLoopEnd = 2,
        kUndoLoopCount = 3,
        kUndoLoopXfade = 4,
        kUndoLoopTune = 5,
        kUndoSlices = 6,
        kUndoSlicerSensitivity = 7,
        kUndoSampleStart = 8,
        kUndoSampleEnd = 9,
        kUndoNoText = 10,
        kUndoLoopType = 11,
        kUndoLoop = 12,
        kUndoZonesModified = 13,
        kUndoZonesDeleted = 14,
        kUndoZonesPasted = 15,
        kUndoGroupsDeleted = 16,
        kUndoGroupsPasted = 17,
        kUndoZonesMovedToNewGroup = 18,
        kUndoGroupsAdded = 19,
        kUndoBeatMachineActivated = 20,
        kUndoScriptApplied = 21,
        kUndoModulatorsAdded = 22,
        kUndoModulatorTargetsAdded = 23,
        kUndoGroupEffectsAdded = 24,
        kUndoInsertEffectsAdded = 25,
        kUndoSendEffectsAdded = 26,
        kUndoGroupEffectsRemoved = 27,
        kUndoInsertEffectsRemoved = 28,
        kUndoSendEffectsRemoved = 29,
        kUndoMasterEffectsAdded = 30,
        kUndoMasterEffectsRemoved = 31,
        kUndoModulatorsRemoved = 32,
        kUndoModulatorTargetsRemoved = 33,
        kUndoZonesAutoMapped = 34,
        kUndoZonesAutoSpread = 35,
        kUndoUnspecified = 36,
    };
    // A group (with its zones) or some zones in the patch chunks the copy and
    // paste of groups and zones use, and back into a group; the patch layer
    // installs them. Writers answer the image's size (0 on failure), readers 0
    // or the reader's error.
    struct GroupImageIO {
        uint32_t (*writeGroup)(BEngine* engine, int32_t programIndex, int32_t groupIndex, std::vector<uint8_t>& out,
                               bool copyLibraryFields);
        uint32_t (*writeZones)(BEngine* engine, int32_t programIndex, const std::vector<int32_t>& zoneIndexes,
                               std::vector<uint8_t>& out, bool copyLibraryFields);
        int32_t (*readGroup)(BEngine* engine, int32_t programIndex, int32_t groupIndex, const void* image,
                             size_t length);
        int32_t (*readZones)(BEngine* engine, int32_t programIndex, int32_t groupIndex, const void* image,
                             size_t length);
    };
    // The instrument's whole state to a file and back; the patch layer installs them.
    struct UndoStateIO {
        int32_t (*save)(BEngine& engine, int32_t programIndex, const BPath& path);
        int32_t (*restore)(BEngine& engine, int32_t programIndex, const BPath& path);
    };

    // --- What the slot operations ask of the patch layer above the engine (it
    // installs this through BEngineStateIO::SetSlotFileIO with the host-state
    // readers). Until it has, loads and saves fail with -1.
    struct SlotSaveRequest {
        int32_t containerIndex = -1; // -1: the whole multi
        int32_t groupIndex = -1;     // >= 0: a group file of that group
        int32_t programEntry = -1;   // entry in the container; -1: the whole container
        const BPath* file = nullptr;
        const BPath* sampleFolder = nullptr;
        int32_t sampleMode = 0; // 0 patch only, 1 with samples, 2 monolith
        bool absoluteSamplePaths = false;
        bool compressSamples = false;
        bool keepFolderStructure = false;
    };
    // LoadInstrument's quietOption: the load asks (replace, missing files),
    // asks nothing, or asks and runs as a progress job, whose window's cancel
    // button stops an older text patch's read.
    static constexpr int32_t kLoadAsking = 0;
    static constexpr int32_t kLoadQuiet = 1;
    static constexpr int32_t kLoadAskingWithProgress = 2;
    struct SlotFileIO {
        int32_t (*loadPatch)(BEngine& engine, int32_t programIndex, const BPath& path, bool quiet,
                             bool withProgress, bool adoptFileNames, bool merge);
        int32_t (*savePatch)(BEngine& engine, const SlotSaveRequest& request);
    };

    // --- Sample files of the sample editor are read and written by the file
    // layer, which installs these (BEngineStateIO::SetSampleEditIO); until it
    // has, edits do not open.
    struct SampleEditIO {
        // The file whole into `copy` as plain frames in memory; `fileLoops`
        // (may be null) gets the loops the file holds, `keptChunks` (may be
        // null) the file's chunks that the writer does not make itself.
        bool (*readSampleFile)(const BPath& path, BSample& copy, BLoopArray* fileLoops,
                               std::vector<uint8_t>* keptChunks);
        // A WAV image (the clipboard's) likewise.
        bool (*readSampleImage)(const uint8_t* bytes, size_t size, BSample& copy);
        // The frames of `copy` with its root key, the loops and the kept
        // chunks (either may be null) as a WAV file at `path`, which appears
        // only once it is whole; false (nothing written) when `path` exists.
        bool (*writeSampleFile)(const BPath& path, const BSample& copy, const BLoopArray* loops,
                                const std::vector<uint8_t>* keptChunks);
        // Frames first .. first + count - 1 of `copy` as a WAV image.
        bool (*writeSampleImage)(const BSample& copy, int64_t first, int64_t count, std::vector<uint8_t>& out);
    };
    // The clipboard format of a sample: a WAV image.
    static constexpr const char* kSampleClipboardFormat = "tessaro.sample";
    static constexpr const char* kSampleEditFailedText = "Could not perform editing. Write protected?";
    // The name of a new multi, the default one read or not.
    static constexpr const char* kNewMultiName = "New (default)";
    enum SampleEditOperation : int32_t {
        kSampleFadeIn = 0,
        kSampleFadeOut = 1,
        kSampleSilence = 2,
        kSampleNormalize = 3,
        kSampleRemoveDC = 4,
        kSampleReverse = 5,
    };
};
