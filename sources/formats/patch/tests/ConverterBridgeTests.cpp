/*
 * Checks the descriptor object behind converter paths: its stored text, equality, relocation
 * against a base folder, and its use as a key in sets and maps. Most tests start from the
 * descriptor made by Sample() and change one field, so a differing result can be traced to that
 * field. The bridge is also exercised with no converter available, where a conversion is refused
 * but a path that carries a descriptor can still be queried.
 */
#include "formats/patch/ConverterBridge.h"

#include "formats/files/BPathSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// The values are chosen to show up in the stored text: -2 must appear as fffffffe, 0x7fffffff is
// the largest signed 32-bit value, and 202 becomes 000000ca.
TConvertDescriptor Sample()
{
    TConvertDescriptor d;
    d.p = 1;
    d.v = -2;
    d.l = 0x7fffffff;
    d.s = 4;
    d.t = 202;
    d.f = 9;
    d.h = 1;
    d.c = 1;
    d.texts[0] = "/disks/a.img";
    d.texts[1] = "Grand Piano";
    return d;
}

TEST(ConverterBridge, PersistentTextReadsBack)
{
    const TConvertWrapperImpl object(Sample());
    const std::string text = object.GetPersistentText();
    // rfind with position 0 tests for a prefix. Numbers are stored as eight hex digits, while the
    // text lengths are decimal: "/disks/a.img" has 12 characters and gives P0012, "Grand Piano"
    // has 11 and gives N0011.
    EXPECT_EQ(text.rfind("#p00000001vfffffffel7fffffffs00000004t000000caf00000009h1c1r0P0012/disks/a.imgN0011Grand "
                         "Piano",
                         0),
              0u)
        << text;
    // The parser expects the text without its leading #, so that character is skipped.
    auto back = TConvertWrapperImpl::FromPersistentText(std::string_view(text).substr(1));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsEqual(object, false));
    // Unknown letters and lengths past the end give no object.
    EXPECT_EQ(TConvertWrapperImpl::FromPersistentText("p1x2"), nullptr);
    // The length claims 9999 characters where three follow.
    EXPECT_EQ(TConvertWrapperImpl::FromPersistentText("P9999abc"), nullptr);
}

TEST(ConverterBridge, EqualityCoversTheReservedByte)
{
    TConvertDescriptor a = Sample();
    TConvertDescriptor b = a;
    b.reserved = 1;
    EXPECT_FALSE(TConvertWrapperImpl(a).IsEqual(TConvertWrapperImpl(b), false));
    EXPECT_TRUE(TConvertWrapperImpl(a).IsEqual(*TConvertWrapperImpl(a).Clone(), false));
}

TEST(ConverterBridge, OnlyRelocatableItemsMoveWithTheBase)
{
    BPath base;
    base.SetFromString("/disks/", BPath::kStyleNative);
    base.MakeFolder();
    TConvertDescriptor relocatable = Sample();
    TConvertWrapperImpl moved(relocatable);
    moved.MakeRelative(base);
    BPath expected;
    expected.SetFromString("/disks/a.img", BPath::kStyleNative);
    expected.MakeRelative(base);
    EXPECT_STREQ(moved.GetSourceFilePath(), expected.ToString().c_str());

    TConvertDescriptor fixed = Sample();
    // The sole difference from the case above is 203 in place of 202, and that is enough to keep
    // the path absolute.
    fixed.t = 203;
    TConvertWrapperImpl kept(fixed);
    kept.MakeRelative(base);
    EXPECT_STREQ(kept.GetSourceFilePath(), "/disks/a.img");
}

TEST(ConverterBridge, WithoutConverterNothingConverts)
{
    EXPECT_FALSE(IsConverterAvailable());
    int calls = 0;
    ConverterCallbacks callbacks;
    callbacks.onResult = [&calls](int32_t, const ConverterResultRecord&) { ++calls; };
    EXPECT_FALSE(ConvertWithLibrary(Sample(), 0, callbacks));
    // A refused conversion reports through its return value; the result callback is not called.
    EXPECT_EQ(calls, 0);

    // A converter path answers with its own descriptor; a foreign file cannot be asked.
    BPath path;
    SetConverterItem(path, Sample());
    TConvertDescriptor out;
    ASSERT_TRUE(QueryConverterFormat(path, out));
    EXPECT_EQ(out, Sample());
    BPath gig;
    gig.SetFromString("/x/piano.gig", BPath::kStyleNative);
    EXPECT_FALSE(QueryConverterFormat(gig, out));
}

} // namespace

namespace {

TEST(ConverterBridge, TheStoredFormOfAFolderNodeIsExactAndReadsBack)
{
    TConvertDescriptor d;
    d.p = 1;
    d.v = 0x10;
    d.c = 1;
    const TConvertWrapperImpl object(d);
    const std::string text = object.GetPersistentText();
    // Both texts are empty, so no P or N part is written and the form ends with r0. 0x10 appears
    // as 00000010.
    EXPECT_EQ(text, "#p00000001v00000010l00000000s00000000t00000000f00000000h0c1r0");
    auto back = TConvertWrapperImpl::FromPersistentText(std::string_view(text).substr(1));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsEqual(object, false));
    // The long example is the valid text from above plus a part that announces five characters and
    // has three, so a good beginning does not save it.
    EXPECT_TRUE(back->IsFolder());
    // Damaged texts give no object: an x anywhere, a text length past the end.
    for (const char* damaged : {"x", "p00000001x", "p00000001v00000010l00000000s00000000t00000000f00000000h0c1r0P0005abc"})
        EXPECT_EQ(TConvertWrapperImpl::FromPersistentText(damaged), nullptr) << damaged;
}

// Zero is a further value, besides 203, for which the path stays as it was.
TEST(ConverterBridge, MakeRelativeLeavesFormatZeroAlone)
{
    TConvertDescriptor d = Sample();
    d.t = 0;
    TConvertWrapperImpl object(d);
    BPath base;
    base.SetFromString("/disks/", BPath::kStyleNative);
    base.MakeFolder();
    object.MakeRelative(base);
    EXPECT_STREQ(object.GetSourceFilePath(), "/disks/a.img");
}

} // namespace

namespace {

// Converter paths have no elements; as keys they must still stay apart.
TEST(ConverterBridge, ConverterPathsAreKeysOfTheirOwnBeforePlainPaths)
{
    TConvertDescriptor other = Sample();
    other.texts[1] = "Strings";
    BPath piano, strings, pianoAgain, plain;
    SetConverterItem(piano, Sample());
    SetConverterItem(strings, other);
    SetConverterItem(pianoAgain, Sample());
    plain.SetFromString("/x/piano.gig", BPath::kStyleNative);

    // Five inserts leave three paths: plain is inserted twice, and pianoAgain is a separate object
    // with the same descriptor as piano.
    BPathSet set;
    for (const BPath* path : {&plain, &piano, &strings, &pianoAgain, &plain})
        set.Insert(*path);
    const std::vector<BPath>& paths = set.GetPaths();
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
    EXPECT_NE(paths[0].GetConverter(), nullptr);
    EXPECT_NE(paths[1].GetConverter(), nullptr);
    EXPECT_EQ(paths[2].GetConverter(), nullptr);
    // Neither is less than the other, which is how ordered containers recognise equal keys. The
    // next check demands that exactly one direction holds for piano and strings, although they
    // differ in one text alone.
    EXPECT_FALSE(piano < pianoAgain || pianoAgain < piano);
    EXPECT_NE(piano < strings, strings < piano);

    std::map<BPath, int> pool;
    pool[piano] = 1;
    pool[strings] = 2;
    pool[plain] = 3;
    ASSERT_EQ(pool.size(), 3u);
    // The lookup uses a path that was never inserted and finds piano's entry, so keys match by
    // descriptor and not by object.
    EXPECT_EQ(pool.at(pianoAgain), 1);
    EXPECT_EQ(pool.at(strings), 2);
}

} // namespace
