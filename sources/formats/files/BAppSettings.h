/*
 * Declares the settings object and the functions that fill and save it, all driven by three
 * X-macro tables for flags, numbers and paths. A row's key becomes a public field of the class
 * and, as text, the name of the stored value, so one row gives declaration, default, reading and,
 * where marked, writing. Control runs from opening the store through LoadApplicationSettings into
 * the single object, and at exit from there through WriteApplicationSettings to the file. In
 * between, code uses the raw fields or the getters that turn stored steps into gains, ratios and
 * octaves.
 */
#pragma once
// The application settings: process-wide values read once at start-up from the
// settings registry (the user's key first, then the machine's keys), changed while
// the program runs and written back to the user's key at exit. Engine code reads
// them through BAppSettings::Get(); tests set them directly.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A forward declaration is enough here, since BPath appears only as a return type and a reference
// in declarations. Code that calls those functions has to include the full BPath header.
class BPath;

// Flags: X(key, default, written back at exit)
#define TESSARO_APP_SETTING_FLAGS(X)                                                                                   \
    X(showVolatileSamplesDialog, true, false)                                                                          \
    X(saveVolatileSamples, true, true)                                                                                 \
    X(batchCollectDoCompress, true, true)                                                                              \
    X(batchCollectMirrorFolders, true, true)                                                                           \
    X(ts2PMiniView, false, true)                                                                                       \
    X(localOff, false, true)                                                                                           \
    X(useStdCC_7_10, false, true)                                                                                      \
    X(useStdCC_120_123, false, true)                                                                                   \
    X(skipBypassedModules, true, true)                                                                                 \
    X(keepTs1MIDIChannel, false, true)                                                                                 \
    X(syncToExtTempo, false, true)                                                                                     \
    X(useKBForMIDI, false, true)                                                                                       \
    X(latchMidiMode, false, true)                                                                                      \
    X(midiClockOut, false, true)                                                                                       \
    X(midiClockIn, false, true)                                                                                        \
    X(keyFollow, true, true)                                                                                           \
    X(disableOSDiskCache, false, false)                                                                                \
    X(disableMemMap, false, false)                                                                                     \
    X(multiProcessorSupport, true, false)                                                                              \
    X(overrideInstDFD, false, true)                                                                                    \
    X(disableOVKM, true, true)                                                                                         \
    X(activateDFDOnLoad_Tessaro, true, true)                                                                           \
    X(activateDFDOnLoad_Jembalo, false, true)                                                                          \
    X(activateDFDOnLoad_AKAI, false, true)                                                                             \
    X(activateDFDOnLoad_Giga, true, true)                                                                              \
    X(activateDFDOnLoad_SF2, false, true)                                                                              \
    X(activateDFDOnLoad_LM4, false, true)                                                                              \
    X(activateDFDOnLoad_EXS, false, true)                                                                              \
    X(activateDFDOnLoad_Halion, true, true)                                                                            \
    X(loadSamplesInBackground, true, true)                                                                             \
    X(disableUndo, true, true)                                                                                         \
    X(memoryUsageDebug, false, false)                                                                                  \
    X(unwindAutomationIDs, true, true)                                                                                 \
    X(reWriteWAV, true, true)                                                                                          \
    X(saveChunkPathsRelative, false, true)                                                                             \
    X(saveDlgAbsolutePaths, true, true)                                                                                \
    X(SnapshotDeveloperMode, false, false)                                                                             \
    X(enableResourceAutoUpdate, true, true)                                                                            \
    X(enableQDBExport, false, true)                                                                                    \
    X(showSampleNames, true, true)                                                                                     \
    X(autoSelectGroups, true, true)                                                                                    \
    X(showCrossfades, true, true)                                                                                      \
    X(lockEditor, false, true)                                                                                         \
    X(showMappingOnMasterKB, true, true)                                                                               \
    X(onlyDrawSelectedGroupsInMapEditor, true, true)                                                                   \
    X(useMetaRootKey, false, true)                                                                                     \
    X(autoFill, true, true)                                                                                            \
    X(enableDefaultClick, true, true)                                                                                  \
    X(useLog2Zoom, false, true)                                                                                        \
    X(sliceDlgCreateEnv, true, true)                                                                                   \
    X(sliceDlgSaveMIDI, true, true)                                                                                    \
    X(sliceDlgSetStartCtit, false, true)                                                                               \
    X(sliceDlgSetIntOnly, false, true)                                                                                 \
    X(autoMoveRootKey, true, true)                                                                                     \
    X(cloneNewGroup, true, true)                                                                                       \
    X(mapEditAutoSelectGroups, true, true)                                                                             \
    X(autoCombineImportedSamples, true, true)                                                                          \
    X(doubleClickOnSampleCreatesInstrument, true, true)                                                                \
    X(bypassFilterGiga, true, true)                                                                                    \
    X(autoMuteNewInstrument, false, true)                                                                              \
    X(autoEnableFX, true, true)                                                                                        \
    X(showReplaceMultiDialog, true, true)                                                                              \
    X(playbackAutoScroll, false, true)                                                                                 \
    X(quickloadLocked, false, true)                                                                                    \
    X(browserLibsAZSort, false, true)                                                                                  \
    X(browserAutoPreviewEnabled, false, true)                                                                          \
    X(useLargeBrowserFont, false, true)                                                                                \
    X(autoRefreshBrowserX, false, true)                                                                                \
    X(showNetworkDrivesInBrowser, true, true)                                                                          \
    X(addFilesToDB, true, true)                                                                                        \
    X(showFilesBeforeFoldersInBrowser, true, true)                                                                     \
    X(showRemovableDrivesInBrowser, false, true)                                                                       \
    X(showForeignFormatsInBrowser, true, true)                                                                         \
    X(startWithStructureView, false, true)                                                                             \
    X(seekRemovableMedia, false, true)                                                                                 \
    X(dbSearchSamples, false, true)                                                                                    \
    X(searchScopeInitializedX, false, true)                                                                            \
    X(browserViewFiles_InfoVisible, true, true)                                                                        \
    X(browserViewDB_InfoVisible, true, true)                                                                           \
    X(browserViewModules_InfoVisible, true, true)                                                                      \
    X(browserViewLibs_InfoVisible, true, true)                                                                         \
    X(sampleSearchFav, true, true)                                                                                     \
    X(sampleSearchFiles1, true, true)                                                                                  \
    X(sampleSearchFiles2, false, true)                                                                                 \
    X(sampleSearchFiles3, true, true)                                                                                  \
    X(sampleSearchManual, false, true)                                                                                 \
    X(sampleSearchInteractive, false, true)

// Numbers: X(key, default, lowest, highest, written back at exit as they are);
// the limits are applied after reading (kNoLimitLow/High: none). The level and
// tuning values are written from their gains instead.
#define TESSARO_APP_SETTING_NUMBERS(X)                                                                                 \
    X(lockStateLastBrowserPathFiles, 0, kNoLimitLow, kNoLimitHigh, true)                                               \
    X(recentFileCount, 0, 0, 20, true)                                                                                 \
    X(midiChannelAssignment, 0, 0, 1, true)                                                                            \
    X(kbForMIDIVelo, 100, kNoLimitLow, kNoLimitHigh, true)                                                             \
    X(pedalMode, 4, kNoLimitLow, kNoLimitHigh, true)                                                                   \
    X(soloMode, 0, kNoLimitLow, kNoLimitHigh, true)                                                                    \
    X(kbOffsetOct, 2, 0, 3, true)                                                                                      \
    X(refTone, 69, 24, 120, true)                                                                                      \
    X(masterTempo, 120000, 20000, 400000, true)                                                                        \
    X(numAutomatableParameters, 64, kNoLimitLow, kNoLimitHigh, true)                                                   \
    X(masterTune, 2000, kNoLimitLow, kNoLimitHigh, false)                                                               \
    X(masterVolume, 3600, kNoLimitLow, kNoLimitHigh, false)                                                             \
    X(pitchBendRange, 2, kNoLimitLow, kNoLimitHigh, false)                                                              \
    X(refToneVolume, 2400, kNoLimitLow, kNoLimitHigh, false)                                                            \
    X(metronomeVolume, 2400, kNoLimitLow, kNoLimitHigh, false)                                                          \
    X(previewVolume, 0, kNoLimitLow, kNoLimitHigh, true)                                                               \
    X(defaultVolume, 600, kNoLimitLow, kNoLimitHigh, true)                                                             \
    X(dfdBlockSize, 307200, kNoLimitLow, kNoLimitHigh, false)                                                          \
    X(overrideInstPreloadSize, 61440, kNoLimitLow, kNoLimitHigh, true)                                                 \
    X(overloadVoiceKillMode, 0, 0, 3, true)                                                                            \
    X(numVoicesDFD, 32, kNoLimitLow, kNoLimitHigh, true)                                                               \
    X(bufferSizeDFD, 196608, kNoLimitLow, kNoLimitHigh, true)                                                          \
    X(bufferSizeVoiceDFD, 0, kNoLimitLow, kNoLimitHigh, true)                                                          \
    X(interpQualityOffline, 3, 0, 3, true)                                                                             \
    X(undoHistorySteps, 1000, 1, 1000000, true)                                                                        \
    X(undoHistoryMegabytes, 2048, 1, 1048576, true)                                                                    \
    X(crashDumpMode, 0, kNoLimitLow, kNoLimitHigh, false)                                                              \
    X(saveDlgMode, 1, kNoLimitLow, kNoLimitHigh, true)                                                                 \
    X(defaultMinSliceDuration, 50, kNoLimitLow, kNoLimitHigh, true)                                                    \
    X(tabIdxInstProperties, 0, 0, 3, true)                                                                             \
    X(defMapBaseKey, 12, 0, 127, true)                                                                                 \
    X(defMapFadeTime, 4000, 0, 20000, true)                                                                            \
    X(sliceDlgMappingBaseKey, 36, kNoLimitLow, kNoLimitHigh, true)                                                     \
    X(sliceDlgMeasureNom, 4, kNoLimitLow, kNoLimitHigh, true)                                                          \
    X(sliceDlgMeasureDenom, 4, kNoLimitLow, kNoLimitHigh, true)                                                        \
    X(defaultRootKey, 60, kNoLimitLow, kNoLimitHigh, true)                                                             \
    X(mapEditMapMode, 0, kNoLimitLow, kNoLimitHigh, true)                                                              \
    X(DefaultColor, 9, 0, 15, true)                                                                                    \
    X(quickloadHeight, 0, kNoLimitLow, kNoLimitHigh, true)                                                             \
    X(flatViewBrowserFav, 0, kNoLimitLow, kNoLimitHigh, true)                                                          \
    X(browserAuto_widthInst, 70, kNoLimitLow, kNoLimitHigh, true)                                                      \
    X(browserAuto_widthGroup, 70, kNoLimitLow, kNoLimitHigh, true)                                                     \
    X(browserViewFiles_Sep1PosY, 50, kNoLimitLow, kNoLimitHigh, true)                                                  \
    X(browserViewFiles_Sep2PosY, 80, kNoLimitLow, kNoLimitHigh, true)                                                  \
    X(browserViewLibs_Sep1PosY, 84, kNoLimitLow, kNoLimitHigh, true)                                                   \
    X(browserViewDB_Sep1PosY, 50, kNoLimitLow, kNoLimitHigh, true)                                                     \
    X(browserViewDB_Sep2PosY, 80, kNoLimitLow, kNoLimitHigh, true)                                                     \
    X(browserViewMonitor_Sep1PosY, 80, kNoLimitLow, kNoLimitHigh, true)                                                \
    X(browserViewModules_Sep1PosY, 60, kNoLimitLow, kNoLimitHigh, true)                                                \
    X(browserViewAuto_Sep1PosY, 80, kNoLimitLow, kNoLimitHigh, true)                                                   \
    X(idxCurOptionPane, 1, kNoLimitLow, kNoLimitHigh, true)                                                            \
    X(lastViewSizeMapPopup, 0, 0, 2, true)                                                                             \
    X(lastViewSizeSamplePopup, 0, 0, 2, true)                                                                          \
    X(lastBrowserView, 0, 0, 5, true)                                                                                  \
    X(lastBrowserView3SubItem, 1, 0, 2, true)                                                                          \
    X(lastBrowserView3SubSubItem_1, 0, 0, 3, true)                                                                     \
    X(lastBrowserView3SubSubItem_2, 0, 0, 3, true)                                                                     \
    X(windowPos_X, -100000, kNoLimitLow, kNoLimitHigh, true)                                                           \
    X(windowPos_Y, -100000, kNoLimitLow, kNoLimitHigh, true)                                                           \
    X(widthFBColumn1, 93, kNoLimitLow, kNoLimitHigh, true)                                                             \
    X(widthFBColumn2, 52, kNoLimitLow, kNoLimitHigh, true)                                                             \
    X(widthFBColumn3, 36, kNoLimitLow, kNoLimitHigh, true)                                                             \
    X(widthFBColumn4, 46, kNoLimitLow, kNoLimitHigh, true)                                                             \
    X(widthGLColumn1, 113, kNoLimitLow, kNoLimitHigh, true)                                                            \
    X(widthGLColumn2, 52, kNoLimitLow, kNoLimitHigh, true)                                                             \
    X(widthZLColumn1, 95, kNoLimitLow, kNoLimitHigh, true)                                                             \
    X(widthZLColumn2, 36, kNoLimitLow, kNoLimitHigh, true)                                                             \
    X(widthZLColumn3, 36, kNoLimitLow, kNoLimitHigh, true)                                                             \
    X(widthZLColumn4, 36, kNoLimitLow, kNoLimitHigh, true)                                                             \
    X(widthMLColumn1, 100, kNoLimitLow, kNoLimitHigh, true)                                                            \
    X(widthMLColumn2, 50, kNoLimitLow, kNoLimitHigh, true)                                                             \
    X(widthMLColumn3, 40, kNoLimitLow, kNoLimitHigh, true)                                                             \
    X(widthVLColumn1, 80, kNoLimitLow, kNoLimitHigh, true)                                                             \
    X(widthVLColumn2, 40, kNoLimitLow, kNoLimitHigh, true)                                                             \
    X(widthVLColumn3, 40, kNoLimitLow, kNoLimitHigh, true)                                                             \
    X(widthVLColumn4, 40, kNoLimitLow, kNoLimitHigh, true)                                                             \
    X(widthVLColumn5, 40, kNoLimitLow, kNoLimitHigh, true)                                                             \
    X(widthVLColumn6, 40, kNoLimitLow, kNoLimitHigh, true)                                                             \
    X(mapPopupWidth_A, 633, 619, 1600, true)                                                                           \
    X(mapPopupHeight_A, 353, 353, 1200, true)                                                                          \
    X(mapPopupWidth_B, 800, 619, 1600, true)                                                                           \
    X(mapPopupHeight_B, 600, 353, 1200, true)                                                                          \
    X(mapPopupWidth_C, 1024, 619, 1600, true)                                                                          \
    X(mapPopupHeight_C, 700, 353, 1200, true)                                                                          \
    X(samplePopupWidth_A, 619, 619, 1600, true)                                                                        \
    X(samplePopupHeight_A, 364, 364, 1200, true)                                                                       \
    X(samplePopupWidth_B, 800, 619, 1600, true)                                                                        \
    X(samplePopupHeight_B, 600, 364, 1200, true)                                                                       \
    X(samplePopupWidth_C, 1024, 619, 1600, true)                                                                       \
    X(samplePopupHeight_C, 700, 364, 1200, true)                                                                       \
    X(sampleSearchFiles1Location, 0, kNoLimitLow, kNoLimitHigh, true)                                                  \
    X(sampleSearchFiles2Location, 3, kNoLimitLow, kNoLimitHigh, true)                                                  \
    X(sampleSearchFiles3Location, 4, kNoLimitLow, kNoLimitHigh, true)

// Paths, kept in their persistent text form ("@" for the empty path): X(key)
#define TESSARO_APP_SETTING_PATHS(X)                                                                                   \
    X(lastLoadPath)                                                                                                    \
    X(lastSavePath)                                                                                                    \
    X(tcDestProgramPath)                                                                                               \
    X(tcDestSamplePath)                                                                                                \
    X(volatileSamplesPath)                                                                                             \
    X(defaultSampleBasePath)                                                                                           \
    X(batchCollectSrcPath)                                                                                             \
    X(batchCollectDstPath)                                                                                             \
    X(lastMissingSamplesFolder)                                                                                        \
    X(ts2pMiniViewLastLoadedPatch)                                                                                     \
    X(autoMappingFN)

// Holds the stored values as plain public fields, with methods only where a value has to be
// converted, limited or shared between threads. Assigning a field checks nothing and saves
// nothing: limits are applied when the store is read, and the store is written at exit. A new
// setting normally needs just a table row; fields declared by hand below need their own lines in
// the load and save functions.
class BAppSettings {
public:
    // As a lower limit this makes the clamp after reading do nothing, because no int32_t is
    // smaller. The table rows use the name without a prefix, so it has to be known wherever they
    // are expanded with their limits.
    static constexpr int32_t kNoLimitLow = INT32_MIN;
    // The matching upper limit. Rows that use both names accept any stored 32-bit number, so code
    // that uses such a field as an index or a size has to check it itself.
    static constexpr int32_t kNoLimitHigh = INT32_MAX;
    // Sets the length at which InstallDir, installFolderSlashText and waveEditorAppPath are cut
    // when they are stored through the functions below. Assigning these fields directly skips the
    // cut.
    static constexpr size_t kTextBufferBytes = 320; // terminator included
    // Has to agree with the upper limit of 20 in the recentFileCount row. A higher limit there
    // would let the count passed to SetRecentFiles exceed the array that LoadApplicationSettings
    // fills.
    static constexpr int32_t kRecentFiles = 20;
    // The entries are stored with three digits, lastBrowserPathFiles_000 to
    // lastBrowserPathFiles_009. Raising the number is compatible with an existing store: the added
    // entries are missing there and read as "@".
    static constexpr int32_t kBrowserHistory = 10;
    // Stored with two digits, lastBrowserPathFav_00 to lastBrowserPathFav_31. The digits are part
    // of the stored name, so changing the format would lose the saved favourites.
    static constexpr int32_t kBrowserFavourites = 32;
    // Stored without padding as automapToken0 to automapToken5, each read with default 0 and no
    // limits.
    static constexpr int32_t kAutomapTokens = 6;

    // Returns the same object on each call, so a reference may be kept. Before
    // LoadApplicationSettings has run it holds the defaults, which is what tests start from.
    static BAppSettings& Get();

// Turns a table row into a field with its default as initialiser; the "saved" column matters only
// when writing. The initialisers run before the constructor body, which already uses
// multiProcessorSupport.
#define TESSARO_DECLARE_FLAG(key, def, saved) bool key = def;
// The limits are dropped here, so they do not guard the field itself. Setting kbOffsetOct to 9 in
// code leaves 9 in it until the value has been saved and read again, which gives 3.
#define TESSARO_DECLARE_NUMBER(key, def, low, high, saved) int32_t key = def;
// Path fields start as "@", the persistent form of the empty path, and not as an empty string. A
// test for "no path" has to compare with "@", as the load does for defaultSampleBasePath.
#define TESSARO_DECLARE_PATH(key) std::string key = "@";
    // Each key is used twice, as the field's name here and as the stored name in the load and save
    // functions. Renaming a row therefore also renames the stored value, and users fall back to
    // the default. Two rows with the same key would not compile.
    TESSARO_APP_SETTING_FLAGS(TESSARO_DECLARE_FLAG)
    TESSARO_APP_SETTING_NUMBERS(TESSARO_DECLARE_NUMBER)
    TESSARO_APP_SETTING_PATHS(TESSARO_DECLARE_PATH)
#undef TESSARO_DECLARE_FLAG
#undef TESSARO_DECLARE_NUMBER
#undef TESSARO_DECLARE_PATH

    // Read at start-up with the processor count as default ("multiProcessorSupport"
    // set) or 1; a value below 1 means as many as there are processors.
    int32_t numCPUs = 0;
    // Pages kept free of sample memory; the default depends on physical memory.
    int32_t sampleMemoryBarrier = 0;
    // Current position in the file browser history.
    int32_t idxLastBrowserPathFiles = 0;
    // Only the low five bits are kept.
    int32_t midiOutMode = 1;
    // The automation browser's two lists share one stored first-column width:
    // both read it, both write it at exit (the second list's last).
    int32_t browserAuto_widthParameter = 70;
    // Has no stored name of its own: loading copies the first list's width into it. If the lists
    // end at 70 and 90, the 90 is what remains in the store, and both lists start with 90 the next
    // time.
    int32_t browserAuto_widthParameterList2 = 70;

    // Texts (UTF-8). The two fixed-buffer texts hold at most 319 bytes.
    std::string InstallDir;
    // Derived from InstallDir and not saved. Whoever changes InstallDir has to call
    // StoreInstallFolderText afterwards, or this text still names the old folder.
    std::string installFolderSlashText;
    // Kept in the platform's native path style, unlike the path table's persistent form, so "not
    // set" is an empty string here and not "@". SetWaveEditorAppPath and GetWaveEditorPath convert
    // it in both directions.
    std::string waveEditorAppPath;
    // LoadApplicationSettings repeats this text as the default for a missing value. The two have
    // to stay the same, or a reset and an empty store would give different authors.
    std::string defInstAuthor = "Tessaro";

    // Persistent path texts, "@" where unused. All 20 are read and written whatever
    // recentFileCount says; the count only tells SetRecentFiles how many to take. The save writes
    // this array, so a change to the list has to arrive here to last.
    std::array<std::string, kRecentFiles> recentFileNameNr;
    // Browser history, with "@" in unused entries and idxLastBrowserPathFiles as the position in
    // it. When the store has no index, entry 0 is taken from the single value that older settings
    // kept.
    std::array<std::string, kBrowserHistory> lastBrowserPathFiles;
    // Favourite folders by fixed position. An unused place holds "@" and is saved too, so gaps
    // between favourites survive a restart.
    std::array<std::string, kBrowserFavourites> lastBrowserPathFav;
    // The braces set all six to 0, the same value that a missing entry gets when read, so a new
    // object and an empty store agree.
    std::array<int32_t, kAutomapTokens> automapToken{};
    // Custom sound-database folders as configured (written back); the sound
    // database works with the active copy (ApplyDatabaseFolders).
    std::vector<std::string> searchDbCustomFolders;

    // Derived values.
    float GetPreviewGain() const;
    // Uses the scale on which 3600 is unity, so the default metronomeVolume of 2400 gives 0.25.
    // The save takes this gain and not the field, which keeps the stored number within 0 to 7200.
    float GetMetronomeGain() const;
    // Same scale and same default as the metronome level. It covers the loudness only; the key of
    // the tone is the separate refTone setting.
    float GetReferenceToneGain() const;
    // The middle, 2000, gives a ratio of 1.0, and 12000 steps are an octave. A value of 3000 is
    // one semitone up, about 1.0595, and 0 is two semitones down, about 0.891.
    float GetMasterTuneRatio() const;
    // Unity at the default of 3600; 3000 gives 0.5. It loads the field atomically by itself, so
    // callers need no separate load as they do for the raw tune.
    float GetMasterVolumeGain() const;
    // The master tune and volume are also written by scripts on the audio
    // thread while the interface reads them: these go through atomics.
    int32_t LoadMasterTune() const;
    // Takes the raw stored steps, with 2000 as the middle, and not cents or a ratio. No limit is
    // applied: 5000 takes effect as two and a half semitones up... and is cut to 4000 only when
    // the settings are saved.
    void StoreMasterTune(int32_t steps);
    // Takes raw steps with 3600 as unity, also without a limit. While other threads may be
    // running, use this instead of assigning masterVolume, because mixing plain writes with the
    // atomic reads would be a data race.
    void StoreMasterVolume(int32_t steps);
    // pitchBendRange counts semitones, so the default of 2 gives 2 / 12, about 0.167 octaves. The
    // division is by 12.0, which keeps the fraction that an integer division would lose.
    float GetPitchBendOctaves() const;
    // Counts attenuation, so a larger number is quieter: the default of 600 gives 0.5 and 0 gives
    // 1.0. The free function of the same name returns this value for the shared object.
    float GetDefaultVolumeGain() const;
    // Applies the table's limits of 20000 and 400000 again at the time of use, since the field can
    // also be set directly. A field of 0 gives 20000, so a caller can divide by the result.
    int32_t GetMasterTempo() const;

    // The processing-thread count (1 to 16) is fixed at start-up from "numCPUs";
    // engines built later use it.
    int32_t GetProcessingThreadCount() const { return processingThreadCount_; }
    // Works from the current numCPUs, so it has to be called again after that field changes; the
    // constructor and LoadApplicationSettings both do this. The processor count is a parameter,
    // which lets a test try a machine size other than its own.
    void ApplyProcessingThreadCount(int32_t processorCount);
    // Sets the count directly (clamped to 1..16), for tests and tools.
    void SetProcessingThreadCount(int32_t count);

    // min(numCPUs, processors, 16); numCPUs below 1 means all processors.
    static int32_t ProcessingThreadCountFor(int32_t numCPUs, int32_t processorCount);
    // Limited to 1024 while still unsigned, so the conversion to int32_t cannot turn negative.
    // This is the count before the limit of 16 threads, and numCPUs may therefore hold more than
    // 16.
    static int32_t ProcessorCount();
    // The default of "sampleMemoryBarrier" in pages for that much physical memory.
    static int32_t DefaultSampleMemoryBarrier(uint64_t physicalBytes, uint64_t pageSize);

    // Every value to its default (as for an empty registry).
    void ResetToDefaults();

private:
    // Private, so new objects come only from Get() and ResetToDefaults. Copying and assignment
    // stay available, and ResetToDefaults depends on the assignment.
    BAppSettings();

    // Not stored; it is derived from numCPUs. The 1 lasts only until the constructor body applies
    // the real count. It is kept apart from numCPUs so that changing that setting in a running
    // program does not alter the count in use.
    int32_t processingThreadCount_ = 1;
};

// Reads every setting through the registry back end (initRegistry first) with the
// user's key before the machine's. A settings store that could not be loaded (or
// is missing) is reported through the message box; its values take defaults.
void LoadApplicationSettings(bool refreshLibraries);
// Opens the application's settings store (LoadApplicationSettings does it
// when nothing has yet), so that settings can be read before the libraries start.
void OpenApplicationSettingsStore();
// Opens the registry back end again with the application's key name.
void ReopenSettingsStore();
// Writes every setting back to the user's key, once at exit. With the flag the
// installed libraries store their state, the library map is emptied and the
// store is opened again with the application's key. Saves the store (beside it,
// then renamed over it); false when it could not be written.
bool WriteApplicationSettings(bool alsoLibraries);
// Tells the user, through the message box, that the settings did not reach
// their file and where they should have gone.
void ReportSettingsNotSaved();
// Part of LoadApplicationSettings, but it can be called alone once the store is open. It replaces
// searchDbCustomFolders and then calls ApplyDatabaseFolders, so folders changed in memory and not
// yet written are lost.
void LoadSearchDbCustomFolders();
// Each custom sound-database folder, then their count.
void WriteSearchDatabaseFolders();
// A missing value leaves the default in the output.
void ReadSettingInt(const char* key, int32_t defaultValue, int32_t& out);
// The text counterpart of ReadSettingInt. A null default is taken as an empty string, so callers
// that want the empty path have to pass "@" themselves.
void ReadSettingText(const char* key, const char* defaultText, std::string& out);
// 2^(-defaultVolume / 600).
float GetDefaultVolumeGain();
// max(512 MiB in pages, physical pages - "sampleMemoryBarrier").
int32_t GetSampleMemoryLimitPages();

// The external wave editor: "waveEditorAppPath" read as a stored path text.
BPath GetWaveEditorPath();
// Keeps the path's text (at most 319 bytes) as "waveEditorAppPath".
void SetWaveEditorAppPath(const BPath& path);
// The installation folder from "InstallDir"; a trailing file name is taken as
// the last folder.
BPath GetInstallFolderPath();
// Keeps that folder's text, with "/" between names, in installFolderSlashText
// (at most 319 bytes; empty for an empty path).
void StoreInstallFolderText();
