// Patch headers read without loading: the 36-, 170- and 222-byte forms and a
// sound container's header item, as the browser's info bar and the library
// search read them. The first input byte picks the file's extension, the rest
// is the file. A header either reads, with counts a header can hold, or
// gives "???"; the library search answers the same twice.

#include "FuzzHarness.h"
#include "PatchLoadFixture.h"

#include "formats/files/BPath.h"
#include "formats/files/BinPatchHeader.h"
#include "formats/files/LibraryFolders.h"
#include "formats/files/PatchFileInfo.h"

#include <fstream>

namespace {

// Puts the input on disk under one of these names and asks two readers about it: the patch
// information reader and the library id lookup. The lookup runs whether or not the header could be
// read. The first byte modulo 3 is an index into this list, so 4 picks the second name; the seeds'
// prefixes rely on the order. Prepare must have set the folder before a file is written.
const char* const kNames[] = {"input.qzi", "input.qzm", "input.kt2"};
std::filesystem::path gFolder;

// Fills a whole header and returns a copy of its first bytes, so one routine serves all three
// forms. The size must not exceed the header's own, and a field beyond it is simply cut off.
std::vector<uint8_t> Header(uint32_t magic, uint16_t version, size_t size)
{
    BinPatchHeader header;
    header.Init();
    header.SetU32(BinPatchHeader::kOffsetMagic, magic);
    header.SetU16(BinPatchHeader::kOffsetHeaderVersion, version);
    header.SetU16(BinPatchHeader::kOffsetZoneCount, 12);
    header.SetU16(BinPatchHeader::kOffsetGroupCount, 3);
    return {header.Data(), header.Data() + size};
}

} // namespace

void fuzz::Prepare()
{
    Patches();
    gFolder = ScratchFolder("patchinfo");
}

std::vector<fuzz::Seed> fuzz::Seeds()
{
    std::vector<Seed> seeds;
    // The engine is given its content before the two saves below take their files from it.
    fuzz::Patches().SeedEngine();
    seeds.push_back({"instrument", Prefixed(0, fuzz::Patches().Save("seed.qzi", 0, 1))});
    seeds.push_back({"multi", Prefixed(1, fuzz::Patches().Save("seed.qzm", -1, -1))});
    seeds.push_back({"oldest", Prefixed(2, Header(0x7FA89012, 0x0F, BinPatchHeader::kSizeForm1))});
    // Shares its magic with the oldest form; the version and the length set the two apart.
    seeds.push_back({"second", Prefixed(0, Header(0x7FA89012, 0x10F, BinPatchHeader::kSizeForm2))});
    seeds.push_back({"current", Prefixed(0, Header(0x10874353, 0x110, BinPatchHeader::kSize))});
    for (const Seed& seed : seeds)
        Require(seed.bytes.size() > 1, "every seed is written");
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::filesystem::path file = gFolder / kNames[data[0] % 3];
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the readers open the file. An input of one byte gives an empty file.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    const BPath path = BPath::FromFileSystemPath(file);
    BPatchFileInfo info;
    bool read = false;
    {
        fuzz::AllocationBound bound(size, 64, 1 << 20);
        read = ReadPatchFileInfo(info, path);
    }
    fuzz::Require(info.infoState == 3, "the record is patch information");
    if (!read) {
        fuzz::Require(info.kindText == "???" && info.creatorText == "???", "an unread header says so");
        // -1 keeps "not known" apart from a header that really counts 0.
        fuzz::Require(info.groupCount == -1 && info.zoneCount == -1, "an unread header gives no counts");
    } else {
        fuzz::Require(info.headerVersionClass >= 1 && info.headerVersionClass <= 4, "a read header has a class");
        // The header stores these counts in 16 bits, so 65535 is the largest it can give.
        fuzz::Require(info.groupCount <= 0xFFFF && info.zoneCount <= 0xFFFF, "counts fit the header's fields");
        fuzz::Require(info.totalSampleSize >= 0.0, "a read header gives a size");
        fuzz::Require(info.headerText.size() <= 85, "the header text stays in its field");
    }
    // Both rounds start from the same values, so a lookup that leaves its outputs alone still
    // compares equal.
    uint32_t library[2] = {1, 1};
    uint32_t product[2] = {1, 1};
    for (int i = 0; i < 2; ++i)
        GetLibraryIdsOfFile(path, library[i], product[i]);
    fuzz::Require(library[0] == library[1] && product[0] == product[1], "the library search answers alike twice");
    return 0;
}
