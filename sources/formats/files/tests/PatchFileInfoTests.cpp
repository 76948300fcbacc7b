/*
 * Writes small patch files, mostly bare headers, into a test folder and checks what the
 * information readers report about them. MakeHeader supplies a header with known defaults, a test
 * overwrites the fields it is about, WriteHeader stores as many bytes as the form has, and Read
 * loads the result. Big-endian files are made by swapping a finished header in place, so the
 * fields must be set before that. The later tests go through GetLibraryIdsOfFile, which keeps its
 * answers in a cache that is checked against the state of the file.
 */
#include "FolderTestEnvironment.h"

#include "formats/files/BMonolith.h"
#include "formats/files/BMonolithWriter.h"
#include "formats/files/BinPatchHeader.h"
#include "formats/files/PatchFileInfo.h"
#include "formats/files/PatchFileInfoCache.h"
#include "gp/ByteOrder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace patch_file_info_tests {

// Packs four characters into a number with the first one on top: "Tes6" becomes 0x54657336. The
// array type counts the closing null, so text of another length doesn't compile.
constexpr uint32_t Tag(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

// A header of the 170-byte (class 2) or 222-byte (class 3) form.
BinPatchHeader MakeHeader(int32_t headerClass, uint16_t kind, uint32_t tag)
{
    BinPatchHeader header;
    header.Init();
    header.SetU16(BinPatchHeader::kOffsetKind, kind);
    // The header version decides which form a reader assumes: 0x10F for the 170-byte one and 0x110
    // for the 222-byte one. It must fit the number of bytes WriteHeader stores.
    header.SetU16(BinPatchHeader::kOffsetHeaderVersion, headerClass == 2 ? 0x10F : 0x110);
    header.SetU32(BinPatchHeader::kOffsetProductTag, tag);
    // The low byte 255 here and the revision 139 below differ on purpose, so the last number of a
    // creator text shows which field it was taken from.
    header.SetU32(BinPatchHeader::kOffsetAppVersion, MakeVersionNumber(6, 6, 1, 255));
    header.SetU32(BinPatchHeader::kOffsetFormatRevision, 139);
    // Zero means no build number, which makes the 170-byte form fall back to the version's low
    // byte.
    header.SetU32(BinPatchHeader::kOffsetForm2Build, 0);
    header.SetU16(BinPatchHeader::kOffsetLibraryCode, 0);
    header.SetU32(BinPatchHeader::kOffsetFlags, 0);
    return header;
}

// The temporary stream closes within the statement, so the file is complete when its path is
// returned. An existing file of that name is overwritten, which lets tests use one name for many
// cases.
BPath WriteFile(const FolderTestEnvironment& env, const std::string& name, const uint8_t* bytes, size_t size)
{
    std::ofstream(env.Root() / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
    return env.Path(name, false);
}

BPath WriteHeader(const FolderTestEnvironment& env, const std::string& name, const BinPatchHeader& header,
                  int32_t headerClass)
{
    // Both forms share one buffer; the older one is simply its first 170 bytes.
    return WriteFile(env, name, header.Data(), headerClass == 2 ? BinPatchHeader::kSizeForm2 : BinPatchHeader::kSize);
}

// Returns the information even if reading failed, so that callers can check what a failure leaves
// in it. A file expected to be unreadable needs false as the second argument.
BPatchFileInfo Read(const BPath& path, bool expectRead = true)
{
    BPatchFileInfo info;
    EXPECT_EQ(ReadPatchFileInfo(info, path), expectRead) << path.ToString();
    return info;
}

// Counts, size, kind, icon and header text of a 222-byte instrument header,
// in either byte order.
TEST(PatchFileInfo, ANewerHeaderGivesCountsSizeKindAndIconInEitherByteOrder)
{
    FolderTestEnvironment env;
    BinPatchHeader header = MakeHeader(3, kHeaderKindInstrument, Tag("Tes6"));
    header.SetU16(BinPatchHeader::kOffsetZoneCount, 40);
    header.SetU16(BinPatchHeader::kOffsetGroupCount, 3);
    header.SetU16(BinPatchHeader::kOffsetInstrumentCount, 1);
    header.SetU32(BinPatchHeader::kOffsetBodyLength, 5000);
    header.SetU32(BinPatchHeader::kOffsetSampleSizeLow, 512);
    header.SetU32(BinPatchHeader::kOffsetSampleSizeHigh, 1);
    header.SetU32(BinPatchHeader::kOffsetIconIndex, 12);
    std::memcpy(header.Data() + BinPatchHeader::kOffsetWebAddress, "www.example.org", 15);
    const BPath little = WriteHeader(env, "a.qzi", header, 3);
    // The swap works in place, so the little-endian file has to be written first. Afterwards the
    // header is fit for writing only.
    SwapPatchHeaderForm3(header.Data());
    const BPath big = WriteHeader(env, "b.qzi", header, 3);

    for (const BPath& path : {little, big}) {
        const BPatchFileInfo info = Read(path);
        EXPECT_EQ(info.headerVersionClass, 3u);
        EXPECT_EQ(info.kindText, "Instrument");
        EXPECT_EQ(info.creatorText, "Tessaro V6.6.1.139");
        EXPECT_EQ(info.libraryText, "none");
        EXPECT_EQ(info.zoneCount, 40);
        EXPECT_EQ(info.groupCount, 3);
        EXPECT_EQ(info.thirdCount, 1);
        EXPECT_EQ(info.patchDataLength, 5000);
        // The size is split into two 32-bit halves: 1 * 4294967296 + 512 = 4294967808 bytes, more
        // than 32 bits can hold.
        EXPECT_DOUBLE_EQ(info.totalSampleSize, 4294967296.0 + 512.0);
        // An instrument's icon code is 1000 plus the index in its header, so 12 gives 1012.
        EXPECT_EQ(info.iconCode, 1012u);
        EXPECT_EQ(info.headerText, "www.example.org");
        EXPECT_EQ(info.infoState, 3u);
    }
    EXPECT_EQ(Read(little).fileName, "a.qzi");
}

// An instrument inside a library container is read where the container
// keeps it.
TEST(PatchFileInfo, AnInstrumentInsideAMonolithIsReadInPlace)
{
    FolderTestEnvironment env;
    BinPatchHeader header = MakeHeader(3, kHeaderKindInstrument, Tag("Tes6"));
    header.SetU16(BinPatchHeader::kOffsetGroupCount, 4);
    header.SetU16(BinPatchHeader::kOffsetZoneCount, 9);
    // The file's name on disk differs from the item's name in the container, so the file name
    // checked below must come from the container's path.
    WriteHeader(env, "inner.qzi", header, 3);
    WriteFile(env, "pad.wav", reinterpret_cast<const uint8_t*>("RIFF----WAVE"), 12);
    BMonolithWriter writer;
    writer.Root().AddItem(BMonolith::kKindSample, "pad.wav", env.Root() / "pad.wav");
    writer.Root().AddFolder("Keys")->AddItem(BMonolith::kKindPatch, "Organ.qzi", env.Root() / "inner.qzi");
    ASSERT_EQ(writer.Write(env.Root() / "lib.qzx", nullptr, 0), BMonolithWriter::kOk);

    BPath inner;
    inner.AddElement("Keys", kPathFolder);
    inner.AddElement("Organ.qzi", kPathFile);
    BPath item;
    // Joins the container's path and the path within it into one that the reader can open like a
    // plain file's.
    ASSERT_TRUE(item.MakeMonolithPath(env.Path("lib.qzx", false), inner));
    const BPatchFileInfo info = Read(item);
    EXPECT_EQ(info.headerVersionClass, 3u);
    EXPECT_EQ(info.groupCount, 4);
    EXPECT_EQ(info.zoneCount, 9);
    EXPECT_EQ(info.fileName, "Organ.qzi");
    BPath missing;
    missing.AddElement("Keys", kPathFolder);
    missing.AddElement("Missing.qzi", kPathFile);
    // The container and the folder exist and just the item doesn't. Reading must then fail, and
    // the kind falls back to question marks.
    ASSERT_TRUE(item.MakeMonolithPath(env.Path("lib.qzx", false), missing));
    EXPECT_EQ(Read(item, false).kindText, "???");
}

// The tool texts by tag and header class; the 170-byte build field falls
// back to the version's low byte.
TEST(PatchFileInfo, TheCreatorTextFollowsTheToolTagAndTheHeaderClass)
{
    FolderTestEnvironment env;
    // The same tag can give different texts by header class: "Tes6", "Jmb4" and "T4PL" are known
    // in the 222-byte form only. The number at the end is 255 from the version's low byte in class
    // 2 and 139 from the revision in class 3.
    const struct {
        uint32_t tag;
        std::string class2;
        std::string class3;
    } cases[] = {
        {Tag("Tes4"), "Tessaro V6.6.1.255", "Tessaro V6.6.1.139"},
        {Tag("Tes6"), "Unknown Tool (unsupported)", "Tessaro V6.6.1.139"},
        {Tag("ODS2"), "Tessaro (DEBUG) V6.6.1.255", "Tessaro (DEBUG) V6.6.1.139"},
        {Tag("Jmb4"), "Unknown Tool (unsupported)", "Jembalo 4"},
        {Tag("T3PL"), "3rd Party Conversion Tool (supported)", "3rd Party Conversion Tool (supported)"},
        {Tag("T4PL"), "Unknown Tool (unsupported)", "3rd Party Conversion Tool (supported)"},
        {Tag("TCVT"), "TConvert", "TConvert"},
        {Tag("XXXX"), "Unknown Tool (unsupported)", "Unknown Tool (unsupported)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.class3);
        EXPECT_EQ(Read(WriteHeader(env, "two.qzi", MakeHeader(2, 1, c.tag), 2)).creatorText, c.class2);
        EXPECT_EQ(Read(WriteHeader(env, "three.qzi", MakeHeader(3, 1, c.tag), 3)).creatorText, c.class3);
    }
    // A non-zero build field of the 170-byte form wins over the low byte.
    BinPatchHeader built = MakeHeader(2, 1, Tag("Tes4"));
    // The build number is padded to three digits, so 7 reads as "007".
    built.SetU32(BinPatchHeader::kOffsetForm2Build, 7);
    EXPECT_EQ(Read(WriteHeader(env, "built.qzi", built, 2)).creatorText, "Tessaro V6.6.1.007");
}

TEST(PatchFileInfo, KindAndIconFollowThePatchType)
{
    FolderTestEnvironment env;
    // Only the instrument kind yields an icon code from 1000 upwards here; the others get 1. A
    // preset is read without failure but has no text for its kind.
    const struct {
        uint16_t kind;
        const char* text;
        uint32_t icon;
    } cases[] = {{kHeaderKindMulti, "Multi", 1}, {kHeaderKindBank, "Instrument Bank", 1},
                 {kHeaderKindInstrument, "Instrument", 1000}, {kHeaderKindPreset, "", 1}};
    for (const auto& c : cases) {
        const BPatchFileInfo info = Read(WriteHeader(env, "k.qzm", MakeHeader(3, c.kind, Tag("Tes6")), 3));
        EXPECT_EQ(info.kindText, c.text);
        EXPECT_EQ(info.iconCode, c.icon) << c.text;
    }
}

// The library number read as decimal digits, as it is (0x20), or as a legacy
// code (0x10); an id of no installed library says so.
TEST(PatchFileInfo, TheLibraryTextComesFromTheInstalledLibraries)
{
    FolderTestEnvironment env;
    RefreshLibraryRegistry(true);
    // The two ids look alike but differ: 0x1234 is 4660 and the plain 1234 is 0x4D2. Without a
    // flag the header's number 1234 is taken by its decimal digits as 0x1234 and finds the first
    // library; with the as-is flag it finds the second.
    AddUserLibrary(0x1234, "", "Coded Library", env.Path("coded", true));
    AddUserLibrary(1234, "", "Plain Library", env.Path("plain", true));
    const uint32_t legacy = 0x0105;
    // The table below builds a string from this name, which must not be done from a null pointer,
    // so the test stops here if the legacy library is unknown.
    ASSERT_NE(GetLegacyLibraryName(legacy << 16), nullptr);
    const struct {
        int32_t headerClass;
        uint16_t number;
        uint32_t flags;
        // With the product code flag the 16-bit number stands for the upper half of the legacy
        // code, so 0x0105 becomes 0x01050000. A number of 0 means no library, with or without that
        // flag.
        std::string text;
    } cases[] = {
        {3, 1234, 0, "Coded Library"},
        {2, 1234, 0, "Coded Library"},
        {3, 1234, BinPatchHeader::kFlagLibraryCodeAsIs, "Plain Library"},
        {3, 4321, 0, "??? (not registered)"},
        {3, uint16_t(legacy), BinPatchHeader::kFlagProductCode, GetLegacyLibraryName(legacy << 16)},
        {3, 0x7777, BinPatchHeader::kFlagProductCode, "??? (not registered)"},
        {3, 0, BinPatchHeader::kFlagProductCode, "none"},
        {3, 0, 0, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        BinPatchHeader header = MakeHeader(c.headerClass, kHeaderKindInstrument, Tag("Tes4"));
        header.SetU16(BinPatchHeader::kOffsetLibraryCode, c.number);
        header.SetU32(BinPatchHeader::kOffsetFlags, c.flags);
        EXPECT_EQ(Read(WriteHeader(env, "lib.qzi", header, c.headerClass)).libraryText, c.text);
    }
}

// The oldest header: instrument or multi by its magic in either byte order,
// its sample size and legacy library, "Jembalo 2" for a KT2 file.
TEST(PatchFileInfo, TheOldestHeaderGivesKindSizeAndTool)
{
    FolderTestEnvironment env;
    const uint32_t legacy = 0x0105;
    // Fills the three fields in little-endian order and swaps the whole header at the end if the
    // other order is wanted. The magic in the table is thus the value before the swap.
    const auto form1 = [&](uint32_t magic, bool bigEndian) {
        std::vector<uint8_t> bytes(BinPatchHeader::kSizeForm1, 0);
        OV::GP::storeLE32(bytes.data(), magic);
        OV::GP::storeLE32(bytes.data() + BinPatchHeader::kOffsetForm1SampleSize, 70000);
        OV::GP::storeLE32(bytes.data() + BinPatchHeader::kOffsetForm1Library, legacy << 16);
        if (bigEndian) SwapPatchHeaderForm1(bytes.data());
        return bytes;
    };
    // The magic alone separates instruments from multis, with two values for each. The extension
    // changes just the tool's name and the icon: "kt2" in either case gives Jembalo 2, while "kt3"
    // is treated like the rest.
    const struct {
        uint32_t magic;
        bool bigEndian;
        const char* name;
        const char* kind;
        const char* creator;
        uint32_t icon;
    } cases[] = {
        {0x7FA89012, false, "x.qzi", "Instrument", "Tessaro 1.x familiy", 1},
        {0xB36EE55E, true, "x.qzi", "Instrument", "Tessaro 1.x familiy", 1},
        {0xA4D6E55A, false, "x.qzm", "Multi", "Tessaro 1.x familiy", 1},
        {0xAB85EF01, true, "x.qzm", "Multi", "Tessaro 1.x familiy", 1},
        {0x7FA89012, false, "x.kt2", "Instrument", "Jembalo 2", 1047},
        {0x7FA89012, false, "x.KT2", "Instrument", "Jembalo 2", 1047},
        {0x7FA89012, false, "x.kt3", "Instrument", "Tessaro 1.x familiy", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.bigEndian ? " big-endian" : ""));
        const std::vector<uint8_t> bytes = form1(c.magic, c.bigEndian);
        const BPatchFileInfo info = Read(WriteFile(env, c.name, bytes.data(), bytes.size()));
        EXPECT_EQ(info.headerVersionClass, 1u);
        EXPECT_EQ(info.kindText, c.kind);
        EXPECT_EQ(info.creatorText, c.creator);
        EXPECT_EQ(info.iconCode, c.icon);
        EXPECT_DOUBLE_EQ(info.totalSampleSize, 70000.0);
        EXPECT_EQ(info.libraryText, GetLegacyLibraryName(legacy << 16));
        // This form yields no counts, and -1 keeps "unknown" apart from a true count of 0.
        EXPECT_EQ(info.groupCount, -1);
        EXPECT_EQ(info.zoneCount, -1);
    }
}

// Nothing read: "???" for kind and tool, the counts unknown, the header
// buffer zeroed.
TEST(PatchFileInfo, AFileWithoutAReadableHeaderGivesQuestionMarks)
{
    FolderTestEnvironment env;
    const BinPatchHeader whole = MakeHeader(3, kHeaderKindInstrument, Tag("Tes6"));
    const uint8_t text[] = "a text file, not a patch at all, long enough for any header check";
    // The short file starts like a valid header but ends after 100 bytes, before even the 170-byte
    // form is complete. The text file is long enough but has no valid start.
    const BPath cases[] = {
        env.Path("missing.qzi", false),
        WriteFile(env, "short.qzi", whole.Data(), 100),
        WriteFile(env, "text.qzi", text, sizeof(text)),
        WriteFile(env, "empty.qzi", text, 0),
    };
    for (const BPath& path : cases) {
        BPatchFileInfo info;
        uint8_t header[BinPatchHeader::kSize];
        // The buffer is filled with 0xAB first, so the zeros found afterwards must have been
        // written by the failed call.
        std::memset(header, 0xAB, sizeof(header));
        EXPECT_FALSE(ReadPatchFileInfo(info, path, header)) << path.ToString();
        EXPECT_EQ(info.kindText, "???");
        EXPECT_EQ(info.creatorText, "???");
        EXPECT_EQ(info.iconCode, 1u);
        EXPECT_EQ(info.groupCount, -1);
        // A negative size stands for unknown, as an empty instrument could truly have a size of 0.
        EXPECT_LT(info.totalSampleSize, 0.0);
        EXPECT_EQ(std::vector<uint8_t>(header, header + sizeof(header)), std::vector<uint8_t>(sizeof(header), 0));
    }
}

// The library search reads the product code of the oldest header and the
// library number of a newer one in the order the file was written.
TEST(PatchFileInfo, LibraryIdsComeFromAHeaderOfEitherByteOrder)
{
    FolderTestEnvironment env;
    const uint32_t legacy = 0x0105;
    std::vector<uint8_t> oldest(BinPatchHeader::kSizeForm1, 0);
    OV::GP::storeLE32(oldest.data(), 0x7FA89012);
    OV::GP::storeLE32(oldest.data() + BinPatchHeader::kOffsetForm1Library, legacy << 16);
    BinPatchHeader newer = MakeHeader(3, kHeaderKindInstrument, Tag("Tes6"));
    newer.SetU16(BinPatchHeader::kOffsetLibraryCode, 0x1234);
    newer.SetU32(BinPatchHeader::kOffsetFlags, BinPatchHeader::kFlagLibraryCodeAsIs);
    std::vector<uint8_t> newest(newer.Data(), newer.Data() + BinPatchHeader::kSize);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        // Null leaves the bytes little-endian. Each form needs its own swap function, because
        // their fields lie at different places.
        void (*swap)(uint8_t*);
        uint32_t library;
        uint32_t product;
    } cases[] = {
        {"old-le.qzi", oldest, nullptr, 7, legacy << 16},
        {"old-be.qzi", oldest, SwapPatchHeaderForm1, 7, legacy << 16},
        {"new-le.qzi", newest, nullptr, 0x1234, 7},
        {"new-be.qzi", newest, SwapPatchHeaderForm3, 0x1234, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.bytes;
        if (c.swap != nullptr) c.swap(bytes.data());
        // 7 marks an id that wasn't set. The oldest header holds just a product code and the newer
        // one just a library number, so the other id must still be 7 after the call.
        uint32_t library = 7;
        uint32_t product = 7;
        GetLibraryIdsOfFile(WriteFile(env, c.name, bytes.data(), bytes.size()), library, product);
        EXPECT_EQ(library, c.library);
        EXPECT_EQ(product, c.product);
    }
}

// The library ids of a file are read once while the file stays as it was;
// rewritten in place or replaced, it is read again.
TEST(PatchFileInfo, LibraryIdsOfAnUnchangedFileComeFromTheCache)
{
    FolderTestEnvironment env;
    const auto withCode = [](uint16_t code) {
        BinPatchHeader header = MakeHeader(3, kHeaderKindInstrument, Tag("Tes6"));
        header.SetU16(BinPatchHeader::kOffsetLibraryCode, code);
        header.SetU32(BinPatchHeader::kOffsetFlags, BinPatchHeader::kFlagLibraryCodeAsIs);
        return header;
    };
    // Both ids start at 7, so a pair of sevens means that the file gave nothing.
    const auto idsOf = [](const BPath& path) {
        uint32_t library = 7;
        uint32_t product = 7;
        GetLibraryIdsOfFile(path, library, product);
        return std::make_pair(library, product);
    };
    const BPath path = WriteHeader(env, "ids.qzi", withCode(0x111), 3);
    const std::filesystem::path file = env.Root() / "ids.qzi";
    EXPECT_EQ(idsOf(path), std::make_pair(0x111u, 7u));
    uint32_t information = 0;
    uint32_t value = 0;
    // The entry is looked up directly, which shows that the call above stored it. Its first value
    // is the library number from the header.
    ASSERT_TRUE(FindCachedPatchFileInfo(path, information, value));
    EXPECT_EQ(information, 0x111u);

    // Other bytes of the same size with the old time: the cache answers.
    const auto written = std::filesystem::last_write_time(file);
    WriteHeader(env, "ids.qzi", withCode(0x222), 3);
    // Size and time are now as they were when the entry was made. The answer 0x111 although the
    // file holds 0x222 shows that the header wasn't read again.
    std::filesystem::last_write_time(file, written);
    EXPECT_EQ(idsOf(path), std::make_pair(0x111u, 7u));
    // A new time, or a file renamed over it: read again.
    std::filesystem::last_write_time(file, written + std::chrono::seconds(1));
    EXPECT_EQ(idsOf(path), std::make_pair(0x222u, 7u));
    WriteHeader(env, "other.qzi", withCode(0x333), 3);
    // The other file gets the same size and time as the one it replaces, so a cache that compared
    // just these two would go on answering 0x222.
    std::filesystem::last_write_time(env.Root() / "other.qzi", written + std::chrono::seconds(1));
    std::filesystem::rename(env.Root() / "other.qzi", file);
    EXPECT_EQ(idsOf(path), std::make_pair(0x333u, 7u));

    // A file that cannot be read changes nothing and is not kept.
    const BPath missing = env.Path("missing.qzi", false);
    EXPECT_EQ(idsOf(missing), std::make_pair(7u, 7u));
    // A failure is not stored, so a file that appears at this path later would be read.
    EXPECT_FALSE(FindCachedPatchFileInfo(missing, information, value));
}

// Library searches on two threads share the cache.
TEST(PatchFileInfo, TwoThreadsReadLibraryIdsThroughTheCache)
{
    FolderTestEnvironment env;
    std::vector<BPath> paths;
    // The codes run from 1 to 8 in the order of the paths, so the file at index i must give i + 1.
    // An answer mixed up between files or threads is therefore noticed.
    for (uint16_t code = 1; code <= 8; ++code) {
        BinPatchHeader header = MakeHeader(3, kHeaderKindInstrument, Tag("Tes6"));
        header.SetU16(BinPatchHeader::kOffsetLibraryCode, code);
        header.SetU32(BinPatchHeader::kOffsetFlags, BinPatchHeader::kFlagLibraryCodeAsIs);
        paths.push_back(WriteHeader(env, "t" + std::to_string(code) + ".qzi", header, 3));
    }
    // Makes 50 rounds over the eight files, 400 look-ups a thread, and returns the number of wrong
    // answers instead of asserting, so that all checks are made on the main thread.
    const auto search = [&paths] {
        int32_t wrong = 0;
        for (int round = 0; round < 50; ++round)
            for (size_t i = 0; i < paths.size(); ++i) {
                uint32_t library = 0;
                uint32_t product = 0;
                GetLibraryIdsOfFile(paths[i], library, product);
                wrong += library != i + 1 ? 1 : 0;
            }
        return wrong;
    };
    // Starts at -1, which the final check would report if the worker never stored its result. The
    // value is read only after the join, so the two threads don't touch it at the same time.
    int32_t other = -1;
    std::thread worker([&] { other = search(); });
    const int32_t here = search();
    worker.join();
    EXPECT_EQ(here, 0);
    EXPECT_EQ(other, 0);
}

} // namespace patch_file_info_tests
