/*
 * Decodes a JPEG stream into the picture's 32-bit pixels, with libjpeg unpacking the rows and
 * lcms2 converting them to BGRA. The source callbacks feed libjpeg from the storage through a
 * small buffer, and a fatal libjpeg error jumps back into loadJPEG, which then returns false. A
 * session object declared ahead of the jump point owns the handles and buffers. Header, colour
 * space, profile and transform are settled before the picture is resized, so a refusal up to then
 * leaves it as it was. The stream position is not restored on failure; Picture::load rewinds
 * before it tries the next format.
 */
#include "uia/Picture.h"

#include "gp/IStorage.h"
#include "gp/Stream.h"

#include <cstdio> // jpeglib.h needs FILE and size_t first
#include <jerror.h>
#include <jpeglib.h>
#include <lcms2.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace OV::UIA {

namespace {

constexpr int kJpegIccMarker = JPEG_APP0 + 2;
constexpr size_t kJpegIccHeader = 14; // "ICC_PROFILE", 0, sequence number, chunk count
constexpr size_t kJpegSourceBuffer = 512;
// Bounds what the library allocates for itself (the coefficients of progressive images):
// a header alone cannot make it reserve more.
constexpr long kJpegLibraryMemory = 1L << 30;

// The manager must stay the first member: libjpeg hands back a pointer to it, and jpegSessionExit
// casts that to the whole struct.
struct JpegSessionError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// The manager comes first here too, since the fill and skip callbacks cast decompressor->src back
// to this struct.
struct JpegSessionSource {
    jpeg_source_mgr manager;
    GP::IStorage* storage;
    JOCTET buffer[kJpegSourceBuffer];
};

// Everything a JPEG read owns, built before the jump point (see loadPNG); freed on every path.
struct JpegReadSession {
    jpeg_decompress_struct decompressor{};
    JpegSessionError error{};
    JpegSessionSource source{};
    // Set once jpeg_create_decompress has returned, so the destructor does not destroy a
    // decompressor that was never set up.
    bool created = false;
    cmsHPROFILE inputProfile = nullptr;
    cmsHPROFILE outputProfile = nullptr;
    cmsHTRANSFORM transform = nullptr;
    std::vector<uint8_t> profile;
    std::vector<uint8_t> row;

    ~JpegReadSession()
    {
        if (transform != nullptr) cmsDeleteTransform(transform);
        if (inputProfile != nullptr) cmsCloseProfile(inputProfile);
        if (outputProfile != nullptr) cmsCloseProfile(outputProfile);
        if (created) jpeg_destroy_decompress(&decompressor);
    }
};

// libjpeg requires that its error_exit does not return. The jump skips destructors of objects
// created between setjmp and the failing call, so such objects belong in the session.
[[noreturn]] void jpegSessionExit(j_common_ptr common)
{
    std::longjmp(reinterpret_cast<JpegSessionError*>(common->err)->jump, 1);
}

// Replaces the libjpeg default, which prints messages to stderr.
void jpegSessionMessage(j_common_ptr) {}

void jpegSessionInit(j_decompress_ptr) {}

void jpegSessionTerm(j_decompress_ptr) {}

// The end of the data fails the reader: no made-up end marker, so a cut file is refused.
boolean jpegSessionFill(j_decompress_ptr decompressor)
{
    auto* source = reinterpret_cast<JpegSessionSource*>(decompressor->src);
    const uint64_t got = source->storage->read(source->buffer, kJpegSourceBuffer);
    // ERREXIT ends in jpegSessionExit, so the lines below run only when there is data. A short
    // read is fine, as the byte count is passed on.
    if (got == 0) ERREXIT(decompressor, JERR_INPUT_EOF);
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = size_t(got);
    return TRUE;
}

void jpegSessionSkip(j_decompress_ptr decompressor, long count)
{
    if (count <= 0) return;
    auto* source = reinterpret_cast<JpegSessionSource*>(decompressor->src);
    // Uses up the buffer first and seeks over the rest: skipping 700 bytes with 200 buffered
    // empties the buffer and moves the storage on by 500, where the next fill reads.
    const size_t buffered = std::min(size_t(count), source->manager.bytes_in_buffer);
    source->manager.next_input_byte += buffered;
    source->manager.bytes_in_buffer -= buffered;
    if (size_t(count) > buffered) source->storage->seekImpl(int64_t(size_t(count) - buffered), GP::kSeekCurrent);
}

} // namespace

// Joins a profile that is split over several APP2 markers, which may come in any order. False
// covers both a missing and an inconsistent profile, and loadJPEG then goes on without one. No
// libjpeg call that can fail belongs in here, because its jump would skip the destructor of
// chunks.
bool Picture::readICCProfile(jpeg_decompress_struct* decompressor, std::vector<uint8_t>& profile)
{
    profile.clear();
    std::vector<jpeg_saved_marker_ptr> chunks; // by sequence number, from 1
    int chunkCount = 0;
    for (jpeg_saved_marker_ptr marker = decompressor->marker_list; marker != nullptr; marker = marker->next) {
        // Comparing 12 bytes includes the zero that ends the name; the length test before it also
        // makes bytes 12 and 13 readable.
        if (marker->marker != kJpegIccMarker || marker->data_length < kJpegIccHeader ||
            std::memcmp(marker->data, "ICC_PROFILE", 12) != 0)
            continue;
        const int sequence = marker->data[12];
        const int count = marker->data[13];
        if (chunkCount == 0) {
            chunkCount = count;
            // One entry more than the count lets the sequence numbers, which start at 1, serve as
            // indexes.
            chunks.assign(size_t(count) + 1, nullptr);
        } else if (count != chunkCount) {
            return false;
        }
        // Refuses numbers out of range and duplicates. A stated count of 0 ends here too, since no
        // sequence number fits it.
        if (sequence == 0 || sequence > chunkCount || chunks[size_t(sequence)] != nullptr) return false;
        chunks[size_t(sequence)] = marker;
    }
    if (chunkCount == 0) return false;
    for (int sequence = 1; sequence <= chunkCount; ++sequence) {
        const jpeg_saved_marker_ptr chunk = chunks[size_t(sequence)];
        if (chunk == nullptr) {
            // Drops the chunks already joined, so the caller does not see half a profile.
            profile.clear();
            return false;
        }
        profile.insert(profile.end(), chunk->data + kJpegIccHeader, chunk->data + chunk->data_length);
    }
    return !profile.empty();
}

bool Picture::loadJPEG(GP::Stream& stream, bool detectAlpha)
{
    GP::IStorage* storage = stream.storage();
    if (storage == nullptr) return false;
    JpegReadSession session;
    jpeg_decompress_struct& decompressor = session.decompressor;
    decompressor.err = jpeg_std_error(&session.error.manager);
    // Has to follow jpeg_std_error, which fills in the default handlers, and precede the first
    // libjpeg call that can fail.
    session.error.manager.error_exit = jpegSessionExit;
    session.error.manager.output_message = jpegSessionMessage;
    if (setjmp(session.error.jump)) return false;

    jpeg_create_decompress(&decompressor);
    session.created = true;
    decompressor.mem->max_memory_to_use = kJpegLibraryMemory;
    // Markers are kept only if this is requested before the header is read; 0xFFFF keeps them at
    // full length.
    jpeg_save_markers(&decompressor, kJpegIccMarker, 0xFFFF);
    session.source.storage = storage;
    session.source.manager.init_source = jpegSessionInit;
    session.source.manager.fill_input_buffer = jpegSessionFill;
    session.source.manager.skip_input_data = jpegSessionSkip;
    session.source.manager.resync_to_restart = jpeg_resync_to_restart;
    session.source.manager.term_source = jpegSessionTerm;
    decompressor.src = &session.source.manager;

    if (jpeg_read_header(&decompressor, TRUE) != JPEG_HEADER_OK) return false;
    // Headers past the picture's limits are refused before anything is sized for them.
    if (decompressor.image_width > uint32_t(kMaxDimension) || decompressor.image_height > uint32_t(kMaxDimension))
        return false;

    // Only RGB, CMYK and YCCK files set profileUsed; a profile embedded in a grey or YCbCr file is
    // not read.
    int lcmsSpace = 0;
    bool profileUsed = false;
    switch (decompressor.jpeg_color_space) {
    case JCS_GRAYSCALE:
        decompressor.out_color_space = JCS_GRAYSCALE;
        lcmsSpace = PT_GRAY;
        break;
    case JCS_RGB:
        decompressor.out_color_space = JCS_RGB;
        lcmsSpace = PT_RGB;
        profileUsed = true;
        break;
    case JCS_YCbCr:
        decompressor.out_color_space = JCS_RGB;
        lcmsSpace = PT_RGB;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        decompressor.out_color_space = JCS_CMYK;
        lcmsSpace = PT_CMYK;
        profileUsed = true;
        break;
    default: return false;
    }
    cmsUInt32Number inputFormat = COLORSPACE_SH(cmsUInt32Number(lcmsSpace)) |
                                  CHANNELS_SH(cmsUInt32Number(decompressor.num_components)) | BYTES_SH(1);
    // CMYK files with an Adobe marker store their inks inverted, which this flag tells lcms2.
    if (lcmsSpace == PT_CMYK && decompressor.saw_Adobe_marker) inputFormat |= FLAVOR_SH(1);

    if (profileUsed && readICCProfile(&decompressor, session.profile)) {
        session.inputProfile =
            cmsOpenProfileFromMem(session.profile.data(), cmsUInt32Number(session.profile.size()));
        if (session.inputProfile == nullptr) return false;
        const cmsColorSpaceSignature expected = lcmsSpace == PT_RGB ? cmsSigRgbData : cmsSigCmykData;
        // Running a transform on samples from another colour space would misread the channels, so
        // a profile that does not match fails the load.
        if (cmsGetColorSpace(session.inputProfile) != expected) return false;
        session.outputProfile = cmsCreate_sRGBProfile();
        if (session.outputProfile == nullptr) return false;
    }
    const bool managed = session.inputProfile != nullptr;
    // Without a profile both handles are null, and the null transform flag makes lcms2 rearrange
    // the samples without managing their colours.
    session.transform = cmsCreateTransform(session.inputProfile, inputFormat, session.outputProfile, TYPE_BGRA_8,
                                           INTENT_PERCEPTUAL, managed ? 0 : cmsFLAGS_NULLTRANSFORM);
    if (session.transform == nullptr) return false;

    if (!jpeg_start_decompress(&decompressor)) return false;
    const int32_t width = int32_t(decompressor.output_width);
    const int32_t height = int32_t(decompressor.output_height);
    if (!setSize(width, height, true)) return false;
    // Holds one scanline and is reused for each row; 640 pixels of 3 components take 1920 bytes.
    session.row.resize(size_t(decompressor.output_components) * size_t(width));
    for (int32_t y = 0; y < height; ++y) {
        JSAMPROW rowPointer = session.row.data();
        if (jpeg_read_scanlines(&decompressor, &rowPointer, 1) != 1) return false;
        // The transform leaves the alpha byte alone: each row starts opaque white. Row by row,
        // so that a cut file with a big header never touches the rows it does not reach.
        uint32_t* target = pixels() + size_t(y) * size_t(width);
        std::fill_n(target, size_t(width), 0xFFFFFFFFu);
        cmsDoTransform(session.transform, session.row.data(), target, cmsUInt32Number(width));
    }
    // Reads on to the end marker, so a file cut after its last row still fails here through the
    // jump.
    jpeg_finish_decompress(&decompressor);
    // Every alpha byte was set to 0xFF above, so there is no need to scan the pixels.
    if (detectAlpha) setHasAlpha(false);
    return true;
}

} // namespace OV::UIA
