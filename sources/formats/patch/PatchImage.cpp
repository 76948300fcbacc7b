#include "formats/patch/PatchImage.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "formats/files/BFileMem.h"
#include "formats/files/BinPatchData.h"
#include "formats/files/BinPatchHeader.h"
#include "formats/files/UserFolders.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"
#include "gp/MemoryStream.h"

#include <cstring>
#include <limits>

namespace {

constexpr uint64_t kInitialBodyBytes = 10240;
constexpr float kBodyGrowth = 1.5f;

// The library code and flags of the rack slot's instrument.
void CopyLibraryFields(BEngine* engine, int32_t programIndex, BinPatchHeader& header)
{
    const BProgram* program = engine != nullptr ? FaceOf(engine)->GetProgram(programIndex) : nullptr;
    if (program == nullptr || program->libraryID == 0)
        return;
    header.SetU16(BinPatchHeader::kOffsetLibraryCode, static_cast<uint16_t>(program->libraryID));
    header.SetU32(BinPatchHeader::kOffsetFlags,
                  header.GetU32(BinPatchHeader::kOffsetFlags) | BinPatchHeader::kFlagProductCode);
}

int32_t LibraryKey1(const BinPatchHeader& header)
{
    return (header.GetU32(BinPatchHeader::kOffsetFlags) & BinPatchHeader::kFlagProductCode) != 0
               ? header.GetU16(BinPatchHeader::kOffsetLibraryCode)
               : 0;
}

int32_t LibraryKey2(const BinPatchHeader& header)
{
    return static_cast<int32_t>(header.GetU32(BinPatchHeader::kOffsetFlags));
}

} // namespace

uint32_t WritePatchImage(BEngine* engine, const PatchImageWriteOptions& options, const PatchImageBodyWriter& writeBody,
                         std::vector<uint8_t>& out, int32_t* error)
{
    out.clear();
    if (error != nullptr)
        *error = 0;
    BFileMem file;
    if (file.OpenMemory(nullptr, 0, true) != 0)
        return 0;

    BinPatchHeader header;
    header.Init();
    header.SetU16(BinPatchHeader::kOffsetKind, options.kind);
    if (options.copyLibraryFields)
        CopyLibraryFields(engine, options.programIndex, header);

    try {
        OV::GP::MemoryStream stream;
        if (!stream.open(3, kInitialBodyBytes, kBodyGrowth))
            return 0;
        auto context = PatchStreamContext::ForWriting(engine, BPath(), LibraryKey1(header), LibraryKey2(header),
                                                      PatchStreamContext::kPathUnchanged);
        context->SetCommonFilesFolder(GetCommonFilesFolder());
        context->zoneOption = 0;
        context->writeSlot = -1;
        writeBody(stream, *context);
        context->WriteFileReferences(stream);
        const uint64_t length = stream.memory().position();
        if (length == 0 || length > std::numeric_limits<uint32_t>::max())
            return 0;
        if (!SER::WritePlainPatch(file, header, stream.memory().data(), length))
            return 0;
    } catch (const SER::BSerError& e) {
        if (error != nullptr)
            *error = e.GetCode();
        return 0;
    } catch (const std::exception&) {
        if (error != nullptr)
            *error = kImageOtherError;
        return 0;
    }
    out.assign(file.GetData(), file.GetData() + file.GetDataSize());
    return static_cast<uint32_t>(out.size());
}

int32_t ReadPatchImage(BEngine* engine, const void* image, size_t length, int32_t programIndex, int32_t groupIndex,
                       const PatchImageBodyReader& readBody)
{
    if (image == nullptr || length > std::numeric_limits<uint32_t>::max())
        return kImageCannotOpen;
    BFileMem file;
    if (file.OpenMemory(image, static_cast<uint32_t>(length), false) != 0)
        return kImageCannotOpen;
    BinPatchHeader header;
    OV::GP::MemoryStream stream;
    const int32_t status = SER::ReadPatchBody(file, header, stream);
    if (status != SER::kPatchReadable)
        return status;

    try {
        auto context = PatchStreamContext::ForReading(engine, BPath(), LibraryKey1(header), LibraryKey2(header),
                                                      header.GetU32(BinPatchHeader::kOffsetAppVersion));
        context->slotRemap.fill(-1);
        context->containerIndex = programIndex >= 0 ? programIndex / BBank::kProgramsPerSlot : -1;
        context->slotIndex = context->containerIndex;
        context->programIndex = programIndex;
        context->groupIndex = groupIndex;
        context->ReadFileReferences(stream);
        // An image is never checked for missing files.
        context->MarkAllSamplesUnchanged();
        readBody(stream, *context);
    } catch (const SER::BSerError& e) {
        return e.GetCode();
    } catch (const std::exception&) {
        return kImageOtherError;
    }
    return kImageOk;
}

// --- Groups and zones

#include "engine/patch/BProgramContainer.h"
#include "formats/patch/BGroupCompleteSer.h"
#include "formats/serialization/SerializeChunks.h"

#include <mutex>

namespace {

BProgram* ProgramAt(BEngine* engine, int32_t programIndex)
{
    return engine != nullptr ? FaceOf(engine)->GetProgram(programIndex) : nullptr;
}

// The rack slot's lock: the audio thread only tries it, so holding it keeps
// the slot out of processing while its objects are replaced.
std::unique_lock<std::recursive_mutex> HoldSlot(BEngine* engine, int32_t programIndex)
{
    BBank* rack = engine != nullptr ? FaceOf(engine)->GetRack() : nullptr;
    BProgramContainer* slot = rack != nullptr ? rack->GetSlot(programIndex / BBank::kProgramsPerSlot) : nullptr;
    return slot != nullptr ? std::unique_lock<std::recursive_mutex>(slot->GetLock())
                           : std::unique_lock<std::recursive_mutex>();
}

} // namespace

// The image of one chunk object, which `make` builds once the context stands.
template <class MakeObject>
uint32_t WriteChunkImage(BEngine* engine, uint16_t kind, int32_t programIndex, bool copyLibraryFields,
                         std::vector<uint8_t>& out, const MakeObject& make)
{
    PatchImageWriteOptions options;
    options.kind = kind;
    options.programIndex = programIndex;
    options.copyLibraryFields = copyLibraryFields;
    return WritePatchImage(
        engine, options,
        [&](OV::GP::Stream& stream, PatchStreamContext& context) {
            auto object = make();
            SER::WriteChunk(stream, object, &context);
        },
        out);
}

// Reads one chunk object into an existing group, the rack slot held throughout.
template <class MakeObject>
int32_t ReadChunkImage(BEngine* engine, int32_t programIndex, int32_t groupIndex, const void* image, size_t length,
                       const MakeObject& make)
{
    BProgram* program = ProgramAt(engine, programIndex);
    if (program == nullptr || program->GetGroup(groupIndex) == nullptr)
        return kImageCannotOpen;
    auto hold = HoldSlot(engine, programIndex);
    return ReadPatchImage(engine, image, length, programIndex, groupIndex,
                          [&](OV::GP::Stream& stream, PatchStreamContext& context) {
                              auto object = make(program);
                              SER::ReadChunk(stream, object, &context);
                          });
}

uint32_t WriteGroupImage(BEngine* engine, int32_t programIndex, int32_t groupIndex, std::vector<uint8_t>& out,
                         bool copyLibraryFields)
{
    out.clear();
    BProgram* program = ProgramAt(engine, programIndex);
    if (program == nullptr || program->GetGroup(groupIndex) == nullptr)
        return 0;
    return WriteChunkImage(engine, kHeaderKindGroup, programIndex, copyLibraryFields, out,
                           [&] { return BGroupCompleteSer(program, groupIndex); });
}

uint32_t WriteZoneImage(BEngine* engine, int32_t programIndex, const std::vector<int32_t>& zoneIndexes,
                        std::vector<uint8_t>& out, bool copyLibraryFields)
{
    out.clear();
    BProgram* program = ProgramAt(engine, programIndex);
    if (program == nullptr)
        return 0;
    return WriteChunkImage(engine, kHeaderKindZones, programIndex, copyLibraryFields, out,
                           [&] { return BZoneArraySer(program, zoneIndexes); });
}

int32_t ReadGroupImage(BEngine* engine, int32_t programIndex, int32_t groupIndex, const void* image, size_t length)
{
    return ReadChunkImage(engine, programIndex, groupIndex, image, length,
                          [&](BProgram* program) { return BGroupCompleteSer(program, groupIndex); });
}

int32_t ReadZoneImage(BEngine* engine, int32_t programIndex, int32_t groupIndex, const void* image, size_t length)
{
    return ReadChunkImage(engine, programIndex, groupIndex, image, length,
                          [&](BProgram* program) { return BZoneArraySer(program, {}, groupIndex); });
}
