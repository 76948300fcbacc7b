#pragma once
// The REX loop decoder is an outside shared library, loaded at run time from
// the program's folder under the common files folder and never linked. It
// exists for no Linux system this program knows of; without it every wrapper
// answers 200 ("not loaded") and REX files are reported unreadable, so each
// caller tests one availability flag. A library that offers the entry points
// below (a test builds one) is found, checked and used as the real one would be.

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

// The results of the library's calls: 1 is success; 200 means not loaded.
inline constexpr int32_t kRexOk = 1;
inline constexpr int32_t kRexNotLoaded = 200;
// Positions count this many per quarter note.
inline constexpr int32_t kRexPpqPerQuarter = 15360;

struct RexLoopInfo {
    int32_t channels = 0;
    int32_t sampleRate = 0;
    int32_t sliceCount = 0;
    int32_t exportTempo = 0; // BPM x 1000
    int32_t loopTempo = 0;   // BPM x 1000
    int32_t ppqLength = 0;
    int32_t timeSignatureNumerator = 0;
    int32_t timeSignatureDenominator = 0;
    int32_t bitDepth = 0;
};
static_assert(sizeof(RexLoopInfo) == 36);

struct RexSliceInfo {
    int32_t ppqPosition = 0;
    int32_t frameLength = 0;
};
static_assert(sizeof(RexSliceInfo) == 8);

using RexHandle = void*;

// The candidates in the order they are tried, inside the folder.
std::filesystem::path GetRexLibraryPathDebug(const std::filesystem::path& folder);
std::filesystem::path GetRexLibraryPathBeta(const std::filesystem::path& folder);
std::filesystem::path GetRexLibraryPath(const std::filesystem::path& folder);

// 1 when this call loaded and initialised the library. A library already
// loaded counts one more load and answers 0 (only a fresh load sets the
// engine's flag); none found, a version other than 1.7 or later below 2, a
// missing entry point or a failed initialisation answer 0 with the library freed.
int32_t LoadRexLibrary(const std::filesystem::path& folder);
// Releases one load; the last one uninitialises and frees the library.
void UnloadRexLibrary();
bool isRexLibraryLoaded();
// The file the binding loaded and its version ("1.7.3.0"); empty when none.
std::filesystem::path loadedRexLibraryFile();
std::string loadedRexLibraryVersion();
// Why REX loops cannot be read, for messages and logs (empty while loaded).
std::string rexLibraryUnavailableReason();

int32_t RexCreate(RexHandle* handle, const void* image, int32_t size);
void RexDelete(RexHandle* handle);
int32_t RexGetInfo(RexHandle handle, RexLoopInfo& info);
int32_t RexGetSliceInfo(RexHandle handle, int32_t slice, RexSliceInfo& info);
int32_t RexSetOutputSampleRate(RexHandle handle, int32_t rate);
// Writes `frames` floats into each buffer; `right` is null for mono loops.
int32_t RexRenderSlice(RexHandle handle, int32_t slice, int32_t frames, float* left, float* right);

} // namespace platform
