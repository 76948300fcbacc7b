// The second generation's load drivers: the 170-byte header is checked, the zlib
// body is read into memory and parsed, and whatever a failed parse built is
// removed again.

#include "formats/patch/LegacyPatchReader.h"

#include "engine/core/BEngine.h"
#include "engine/patch/BBank.h"
#include "formats/files/BFileCompressed.h"
#include "formats/files/BinPatchHeader.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kTs2SecondMagic = 0x3E012A72;
// Application versions packed one byte per component.
constexpr uint32_t kTs2ChecksumSince = 0x0201090C; // 2.1.9.12
constexpr uint32_t kTs2OldestReadable = 0x0109091D; // 1.9.9.29

uint32_t Ts2HeaderU32(const uint8_t* header, size_t offset)
{
    return uint32_t(header[offset]) | uint32_t(header[offset + 1]) << 8 | uint32_t(header[offset + 2]) << 16 |
           uint32_t(header[offset + 3]) << 24;
}

uint16_t Ts2HeaderU16(const uint8_t* header, size_t offset)
{
    return static_cast<uint16_t>(header[offset] | header[offset + 1] << 8);
}

// The content kind each load kind requires.
int32_t Ts2ContentKindOfLoad(int32_t loadKind)
{
    switch (loadKind) {
    case 1: return 0;
    case 2: return 2;
    case 3: return 1;
    case 4:
    case 5: return 4;
    case 6: return 5;
    case 7: return 3;
    default: return -1;
    }
}

// Every program of the rack, to tell afterwards which ones the load created.
std::vector<BProgram*> Ts2ProgramsOf(BBank* rack)
{
    std::vector<BProgram*> programs(BBank::kProgramIndexCount, nullptr);
    if (rack != nullptr)
        for (int32_t p = 0; p < BBank::kProgramIndexCount; ++p)
            programs[static_cast<size_t>(p)] = rack->GetProgram(p);
    return programs;
}

} // namespace

int32_t ReadTs2Patch(BTs2PatchParser& parser)
{
    auto* file = dynamic_cast<BFileCompressed*>(parser.GetInput());
    if (file == nullptr || !file->IsOpen())
        return 2;
    std::array<uint8_t, BinPatchHeader::kSizeForm2> header{};
    if (file->ReadRaw(header.data(), header.size()) != header.size())
        return 2;
    if (!IsPatchHeaderMagic(Ts2HeaderU32(header.data(), 0))) {
        SwapPatchHeaderForm2(header.data());
        if (!IsPatchHeaderMagic(Ts2HeaderU32(header.data(), 0)))
            return 2;
    }
    if (Ts2HeaderU32(header.data(), BinPatchHeader::kOffsetFormatConstant) != kTs2SecondMagic)
        return 2;
    const uint32_t writer = Ts2HeaderU32(header.data(), BinPatchHeader::kOffsetAppVersion);
    if (writer >= kTs2ChecksumSince &&
        Ts2HeaderU32(header.data(), BinPatchHeader::kOffsetChecksum) != PatchHeaderChecksum(header.data()))
        return 3;
    if (writer < kTs2OldestReadable)
        return 12;
    if (Ts2HeaderU32(header.data(), BinPatchHeader::kOffsetNeededVersion) > GetAppVersionPacked())
        return 5;
    if (Ts2HeaderU16(header.data(), BinPatchHeader::kOffsetKind) != Ts2ContentKindOfLoad(parser.loadMode))
        return 4;

    // With a body length the body is read whole first: a short file fails before
    // anything is built, and the length never sizes memory beyond the file.
    const uint32_t bodyLength = Ts2HeaderU32(header.data(), BinPatchHeader::kOffsetBodyLength);
    if (bodyLength != 0) {
        const uint64_t size = file->GetSize();
        if (size < header.size() || size - header.size() < bodyLength)
            return 11;
        std::vector<uint8_t> body(bodyLength);
        if (file->ReadRawIfOpen(body.data(), bodyLength) != bodyLength)
            return 11;
        auto memory = std::make_unique<BFileCompressedMem>();
        if (memory->OpenMemory(body.data(), bodyLength, false) != 0)
            return 11;
        parser.SetInput(std::move(memory));
    }

    BBank* rack = parser.engine != nullptr ? parser.engine->GetRack() : nullptr;
    const std::vector<BProgram*> before = Ts2ProgramsOf(rack);
    const int32_t result = parser.Parse();
    if (result == 0 && !parser.errorMark)
        return 0;
    // Only what this load added goes; the caller restores what it replaced.
    if (rack != nullptr && parser.loadMode >= 1 && parser.loadMode <= 3) {
        for (int32_t p = 0; p < BBank::kProgramIndexCount; ++p) {
            BProgram* now = rack->GetProgram(p);
            if (now != nullptr && now != before[static_cast<size_t>(p)])
                rack->RemoveProgram(p);
        }
    }
    return 11;
}

int32_t LoadTs2PatchFile(BTs2PatchParser& parser, const BPath& path, int32_t loadKind, int32_t target, int32_t group)
{
    parser.Reset();
    parser.loadMode = loadKind;
    parser.targetSlot = target;
    parser.targetGroup = group;
    parser.patchPath = path;
    auto file = std::make_unique<BFileCompressed>();
    if (file->Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr) != 0)
        return 2;
    parser.SetInput(std::move(file));
    const int32_t result = ReadTs2Patch(parser);
    parser.ReleaseParseState();
    if (parser.tooMany)
        return 13;
    return result;
}
