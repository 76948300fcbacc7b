#pragma once
// Patch images: a stored patch held in memory, the 222-byte binary patch
// header followed by the FastLZ-compressed chunk stream. Groups and zones are
// copied through them (duplication, copy and paste, the authoring-tool link):
// a group image holds the same chunks as a group file.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class BEngine;
class PatchStreamContext;

namespace OV::GP {
class Stream;
}

// Results of the image readers; the serializer's own error codes (1, 3, 4, 5,
// 8 of SER::BSerError) pass through, anything else thrown is 11.
enum PatchImageResult : int32_t {
    kImageOk = 0,
    kImageWrongFormat = 2,
    kImageInconsistent = 3,
    kImageCannotOpen = 4,
    kImageShort = 5,
    kImageNeedsNewerApp = 8,
    kImageOtherError = 11,
};

// Writes the chunks of the body into a context and stream it prepares.
using PatchImageBodyWriter = std::function<void(OV::GP::Stream& stream, PatchStreamContext& context)>;
// Reads the body's object; the file-reference table was read already.
using PatchImageBodyReader = std::function<void(OV::GP::Stream& stream, PatchStreamContext& context)>;

struct PatchImageWriteOptions {
    uint16_t kind = 4;           // header object kind: 4 group image, 5 zone image
    int32_t programIndex = -1;   // whose library fields are copied
    bool copyLibraryFields = false;
};

// Header, then the compressed body written by `writeBody` followed by the
// file-reference table. The image size, 0 on failure (the output is then
// empty). Serialization errors are caught; `error` receives the code.
uint32_t WritePatchImage(BEngine* engine, const PatchImageWriteOptions& options, const PatchImageBodyWriter& writeBody,
                         std::vector<uint8_t>& out, int32_t* error = nullptr);

// Checks and decompresses the image, reads its file-reference table (every
// sample counted present and unchanged: an image is never checked for missing
// files) and hands the stream to `readBody`. A PatchImageResult or an error
// code of the serializer.
int32_t ReadPatchImage(BEngine* engine, const void* image, size_t length, int32_t programIndex, int32_t groupIndex,
                       const PatchImageBodyReader& readBody);

// One group of the program at `programIndex` with its zones. Image size, 0 on
// failure (no program there, the group does not exist, a write error).
uint32_t WriteGroupImage(BEngine* engine, int32_t programIndex, int32_t groupIndex, std::vector<uint8_t>& out,
                         bool copyLibraryFields);
// The listed zones of one program.
uint32_t WriteZoneImage(BEngine* engine, int32_t programIndex, const std::vector<int32_t>& zoneIndexes,
                        std::vector<uint8_t>& out, bool copyLibraryFields);
// The group at `groupIndex` receives the stored group and its zones; the rack
// slot is held for the whole read. 0, or the reader's result.
int32_t ReadGroupImage(BEngine* engine, int32_t programIndex, int32_t groupIndex, const void* image, size_t length);
// The stored zones are added to the group at `groupIndex`.
int32_t ReadZoneImage(BEngine* engine, int32_t programIndex, int32_t groupIndex, const void* image, size_t length);
