/*
 * Checks the functions that sort a path by its file extension into samples, patches, library
 * containers, drum kits and pictures. A table gives one file name per row with the expected answer
 * of each question, and FileNamed wraps the name in a short path before it is asked. The later
 * tests cover what the table leaves out: folders, paths that start at a library or factory
 * element, the flag arguments, and the extension check that takes bare text instead of a path.
 */
#include "formats/files/BPathFileTypes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds three elements: the first of the given kind, a folder, then the file. A root gets an
// empty name, any other first kind the name "lib".
BPath FileNamed(const std::string& name, uint16_t firstKind = kPathRoot)
{
    BPath path;
    path.AddElement(firstKind == kPathRoot ? "" : "lib", firstKind);
    path.AddElement("content", kPathFolder);
    path.AddElement(name, kPathFile);
    return path;
}

// The rows fill these fields by position, and ten of them are bool, so a swapped or newly inserted
// field still compiles and silently shifts the expectations.
struct TypeCase {
    const char* name;
    bool sample;
    // Asked with the second argument true, which turns away rex, rx2, rcy and zgr while wav and
    // sd2 stay samples.
    bool sampleNoSlices;
    // Narrower than sample: sd2 and snd are samples but not native ones.
    bool native;
    // Not the same as being a sliced sample: zgr drops out without slices, yet is no rex file.
    bool rex;
    bool patch;
    bool patchOrGroup;
    bool libraryContainer;
    bool kit;
    // Differs from kit in the third argument alone; in the table that matters for "kit.kit", which
    // is false there and true here.
    bool kitPlain;
    bool picture;
};

// name, sample, sample without slices, native, rex, patch, patch with groups,
// library container (also patches), drum kit (cells), drum kit (cells, plain kit), picture
const TypeCase kCases[] = {
    {"take1.wav", true, true, true, false, false, false, false, false, false, false},
    {"take1.WAVE", false, false, false, false, false, false, false, false, false, false},
    {"loop.Aif", true, true, true, false, false, false, false, false, false, false},
    {"loop.aiff", true, true, true, false, false, false, false, false, false, false},
    {"x.qcw", true, true, true, false, false, false, false, false, false, false},
    {"beat.rex", true, false, false, true, false, false, false, false, false, false},
    {"beat.rx2", true, false, false, true, false, false, false, false, false, false},
    {"beat.rcy", true, false, false, true, false, false, false, false, false, false},
    {"beat.zgr", true, false, false, false, false, false, false, false, false, false},
    {"old.sd2", true, true, false, false, false, false, false, false, false, false},
    {"old.snd", true, true, false, false, false, false, false, false, false, false},
    {"piano.qzi", false, false, false, false, true, true, true, false, false, false},
    {"set.qzm", false, false, false, false, true, true, true, false, false, false},
    {"bank.QZB", false, false, false, false, true, true, true, false, false, false},
    {"group.qzg", false, false, false, false, false, true, false, false, false, false},
    {"library.qzx", false, false, false, false, false, false, true, false, false, false},
    {"library.qzs", false, false, false, false, false, false, true, false, false, false},
    {"library.qzr", false, false, false, false, false, false, true, false, false, false},
    {"drums.kt3", false, false, false, false, false, false, false, true, true, false},
    {"drums.qjkt", false, false, false, false, false, false, false, true, true, false},
    {"kit.kit", false, false, false, false, false, false, false, false, true, false},
    {"cell.cl3", false, false, false, false, false, false, false, true, true, false},
    {"cover.png", false, false, false, false, false, false, false, false, false, true},
    {"cover.TGA", false, false, false, false, false, false, false, false, false, true},
    {"noextension", false, false, false, false, false, false, false, false, false, false},
    {"trailingdot.", false, false, false, false, false, false, false, false, false, false},
};

} // namespace

// Letter case is ignored but the extension must match as a whole: "loop.Aif" is a sample,
// "take1.WAVE" is not.
TEST(BPathFileTypes, ExtensionTestsAnswerByTheTable)
{
    for (const TypeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const BPath path = FileNamed(c.name);
        EXPECT_EQ(IsSampleFile(path, false), c.sample);
        EXPECT_EQ(IsSampleFile(path, true), c.sampleNoSlices);
        EXPECT_EQ(IsNativeSampleFile(path), c.native);
        EXPECT_EQ(IsRexFile(path), c.rex);
        EXPECT_EQ(IsPatchFile(path, false), c.patch);
        EXPECT_EQ(IsPatchFile(path, true), c.patchOrGroup);
        EXPECT_EQ(IsLibraryContainerFile(path, true), c.libraryContainer);
        EXPECT_EQ(IsDrumKitFile(path, true, false), c.kit);
        EXPECT_EQ(IsDrumKitFile(path, true, true), c.kitPlain);
        EXPECT_EQ(IsPictureFile(path), c.picture);
    }
}

TEST(BPathFileTypes, FoldersPlaceholdersAndFlags)
{
    BPath folder = FileNamed("samples.wav");
    // The name still ends in .wav, so the extension alone must not make a folder a sample.
    folder.MakeFolder();
    EXPECT_FALSE(IsSampleFile(folder, false));
    EXPECT_FALSE(IsPatchFile(folder, true));

    // Native sample files are plain, monolith or container paths only.
    EXPECT_TRUE(IsSampleFile(FileNamed("a.wav", kPathLibrary), false));
    EXPECT_FALSE(IsNativeSampleFile(FileNamed("a.wav", kPathLibrary)));
    EXPECT_FALSE(IsNativeSampleFile(FileNamed("a.wav", kPathFactory)));
    // The first element is a plain root here, and the monolith further down does not stop the file
    // from being native.
    BPath inMonolith;
    inMonolith.AddElement("", kPathRoot);
    inMonolith.AddElement("lib.qzx", kPathMonolith);
    inMonolith.AddElement("a.wav", kPathFile);
    EXPECT_TRUE(IsNativeSampleFile(inMonolith));

    // The table asks with true, where patches count as well and "piano.qzi" passes; with false the
    // same name is refused.
    EXPECT_FALSE(IsLibraryContainerFile(FileNamed("piano.qzi"), false));
    // Cells depend on the second argument: without it "cell.cel" is refused even though plain kits
    // are allowed, and with it the third argument is not needed.
    EXPECT_FALSE(IsDrumKitFile(FileNamed("cell.cel"), false, true));
    EXPECT_TRUE(IsDrumKitFile(FileNamed("cell.cel"), true, false));
}

TEST(BPathFileTypes, ConverterExtensions)
{
    // Takes the extension without its dot and in capitals: "GIG" is known, "gig" is not. Nor does
    // a prefix count, since "E3" passes and "E" fails.
    for (const char* extension : {"50K", "E3", "E3X", "EXS", "GIG", "KIT", "P", "S", "SD2", "SFZ", "X0W"})
        EXPECT_TRUE(IsConverterExtension(extension)) << extension;
    for (const char* extension : {"", "WAV", "QZI", "E", "gig", "X0X"})
        EXPECT_FALSE(IsConverterExtension(extension)) << extension;
}
