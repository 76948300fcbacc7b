/*
 * Checks the shared table of file types and file kinds: lookup by index and by extension,
 * registration of further types, and the filters and kinds that match types or paths. Types and
 * kinds are handed out as pointers and compared by address. New ones can be added only between
 * beginFileTypeRegistration and endFileTypeRegistration; unregisterFileTypes later takes a scope's
 * entries out again, the newest scope first. As the table outlives a test, the fixture clears and
 * rebuilds it before and after each one.
 */
#include "gp/FilePath.h"
#include "gp/FileType.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using OV::GP::FileKind;
using OV::GP::FileType;
using OV::GP::FileTypeFilter;
using OV::GP::FileTypeScope;

namespace {

// Every test starts from a freshly built table and leaves one behind.
class FileTypeTest : public ::testing::Test {
protected:
    // The clearing has to come first: initFileTypeTable changes nothing when the table is already
    // built, so entries of an earlier user would stay.
    void SetUp() override
    {
        OV::GP::clearFileTypeTable();
        OV::GP::initFileTypeTable();
    }
    // Builds the table again as well, because a test may end with it empty, as ExtensionLookup
    // does.
    void TearDown() override
    {
        OV::GP::clearFileTypeTable();
        OV::GP::initFileTypeTable();
    }
};

TEST_F(FileTypeTest, WellKnownTypesAndKinds)
{
    // One expected entry. Extensions and codes are compared as whole vectors, so their order
    // counts; the first extension is also the one firstExtension returns, "jpeg" for the JPEG row.
    struct Row {
        int32_t index;
        const char* name;
        const char* plural;
        std::vector<std::string> extensions;
        std::vector<uint32_t> codes;
    };
    // The first three rows share the extension "*" and the code 0x3F3F3F3F, and XML has that code
    // too, so neither value identifies a type.
    const Row rows[] = {
        {FileType::kUnknown, "Unknown", "All Files", {"*"}, {0x3F3F3F3F}},
        {FileType::kDirectory, "Directory", "Directories", {"*"}, {0x3F3F3F3F}},
        {FileType::kVolume, "Volume", "Volumes", {"*"}, {0x3F3F3F3F}},
        {FileType::kWav, "WAV File", "WAV Files", {"wav"}, {0x57415645, 0x57415620, 0x2E574156}},
        {FileType::kAiff, "AIFF File", "AIFF Files", {"aif", "aiff"}, {0x41494646}},
        {FileType::kDynamicLibrary, "Dynamic Link Library", "Dynamic Link Libraries", {"dll"}, {0x424E444C, 0x61506373}},
        {FileType::kJpeg, "JPEG File", "JPEG Files", {"jpeg", "jpg", "jpe", "jfif", "jif"}, {0x4A504547}},
        {FileType::kXml, "XML File", "XML Files", {"xml"}, {0x3F3F3F3F}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FileType* type = FileType::get(row.index);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->name(), row.name);
        EXPECT_EQ(type->pluralName(), row.plural);
        EXPECT_EQ(type->extensions(), row.extensions);
        EXPECT_EQ(type->typeCodes(), row.codes);
        // Each type has its own kind of the same names, holding just the type.
        const FileKind* kind = FileType::kindOf(type);
        ASSERT_NE(kind, nullptr);
        EXPECT_EQ(kind->name(), row.name);
        EXPECT_EQ(kind->members(), std::vector<const FileType*>{type});
    }
    // An index without a type gives null, not the unknown type that an extension lookup falls back
    // to.
    EXPECT_EQ(FileType::get(16), nullptr);
    EXPECT_EQ(FileType::get(-1), nullptr);

    // Not a separate object: the all-files kind is the very kind that belongs to the unknown type.
    EXPECT_EQ(FileKind::get(FileKind::kAllFiles), FileType::kindOf(FileType::get(FileType::kUnknown)));
    EXPECT_EQ(FileKind::get(FileKind::kAudio)->name(), "Audio File");
    EXPECT_EQ(FileKind::get(FileKind::kAudio)->members(),
              (std::vector<const FileType*>{FileType::get(FileType::kWav), FileType::get(FileType::kAiff)}));
    // This kind starts without members; ScopesCloseInReverseOrder counts on that when it checks
    // that the kind is empty again.
    EXPECT_TRUE(FileKind::get(FileKind::kSample)->members().empty());
    EXPECT_EQ(FileKind::get(FileKind::kBitmap)->pluralName(), "Bitmap Files");
    // Two different objects: the predefined bitmap kind and the kind that belongs to the bitmap
    // type itself.
    EXPECT_NE(FileKind::get(FileKind::kBitmap), FileType::kindOf(FileType::get(FileType::kBitmap)));
    EXPECT_EQ(FileKind::get(FileKind::kMidiSequence)->members(),
              std::vector<const FileType*>{FileType::get(FileType::kMidi)});
    EXPECT_EQ(FileKind::get(5), nullptr);

    EXPECT_EQ(FileType::firstExtension(FileType::get(FileType::kJpeg)), "jpeg");
    // A null type yields the wildcard here, while kindOf answers null with null.
    EXPECT_EQ(FileType::firstExtension(nullptr), "*");
    EXPECT_EQ(FileType::kindOf(nullptr), nullptr);

    EXPECT_TRUE(OV::GP::initFileTypeTable()); // a second build changes nothing
    EXPECT_EQ(FileType::get(FileType::kWav)->extensions(), std::vector<std::string>{"wav"});
}

TEST_F(FileTypeTest, ExtensionLookup)
{
    // The lookup ignores case and has three outcomes: the type that claims the extension, the
    // unknown type when none does, and null when two types claim it or the table is empty.
    EXPECT_EQ(OV::GP::findFileTypeByExtension("WAV"), FileType::get(FileType::kWav));
    EXPECT_EQ(OV::GP::findFileTypeByExtension("Aiff"), FileType::get(FileType::kAiff));
    EXPECT_EQ(OV::GP::findFileTypeByExtension(""), FileType::get(FileType::kUnknown));
    EXPECT_EQ(OV::GP::findFileTypeByExtension("xyz"), FileType::get(FileType::kUnknown));
    // The whole extension has to match; the beginning of "wav" is not enough.
    EXPECT_EQ(OV::GP::findFileTypeByExtension("wa"), FileType::get(FileType::kUnknown));
    EXPECT_TRUE(FileType::matchesExtension(FileType::get(FileType::kJpeg), "JfIf"));
    EXPECT_FALSE(FileType::matchesExtension(FileType::get(FileType::kJpeg), ""));
    EXPECT_FALSE(FileType::matchesExtension(nullptr, "wav"));

    FileTypeScope scope = beginFileTypeRegistration();
    const FileType* other = FileType::add("Other WAV", "Other WAVs", "wav", "OWAV");
    // The type is added although its extension is refused, so its list stays empty until "acc" is
    // added below.
    const FileType* accented = FileType::add("Accented", "Accented", "\xC3\xA9t\xC3\xA9", "ACCT");
    addFileTypeExtension(accented, "acc");
    endFileTypeRegistration(scope);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(OV::GP::findFileTypeByExtension("wav"), nullptr); // claimed twice
    // Non-ASCII extensions are not registered.
    EXPECT_EQ(accented->extensions(), std::vector<std::string>{"acc"});
    EXPECT_EQ(OV::GP::findFileTypeByExtension("\xC3\xA9t\xC3\xA9"), FileType::get(FileType::kUnknown));

    unregisterFileTypes(scope);
    // With the second claimant gone the extension is unambiguous again, and the lookup returns the
    // same WAV type as before.
    EXPECT_EQ(OV::GP::findFileTypeByExtension("wav"), FileType::get(FileType::kWav));

    OV::GP::clearFileTypeTable();
    EXPECT_EQ(FileType::get(FileType::kWav), nullptr);
    // In an empty table there is no unknown type to fall back to, so the result is null.
    EXPECT_EQ(OV::GP::findFileTypeByExtension("wav"), nullptr);
}

TEST_F(FileTypeTest, RegistrationNeedsAnOpenScope)
{
    EXPECT_EQ(FileType::add("QZI File", "QZI Files", "qzi", "QZI "), nullptr);
    EXPECT_EQ(createFileKind("Instrument", "Instruments"), nullptr);
    EXPECT_EQ(OV::GP::findFileTypeByExtension("qzi"), FileType::get(FileType::kUnknown));

    FileTypeScope scope = beginFileTypeRegistration();
    ASSERT_TRUE(scope.isValid());
    EXPECT_FALSE(beginFileTypeRegistration().isValid()); // one registration at a time
    // Made before the QZM type, which is handed this kind as its last argument and so joins it at
    // once.
    const FileKind* instrument = createFileKind("Instrument", "Instruments");
    const FileType* qzi = FileType::add("QZI File", "QZI Files", "qzi", "ABCD");
    const FileType* qzm = FileType::add("QZM File", "QZM Files", "qzm", "QZM ", instrument);
    endFileTypeRegistration(scope);
    ASSERT_NE(qzi, nullptr);
    ASSERT_NE(qzm, nullptr);

    // The text is packed with its first character highest: A is 0x41, so "ABCD" gives 0x41424344.
    // Shorter text is filled up with blanks, 0x20, on the right.
    EXPECT_EQ(qzi->typeCodes(), std::vector<uint32_t>{0x41424344});
    EXPECT_EQ(FileType::codeFromText("AB"), 0x41422020u);
    const FileKind* own = FileType::kindOf(qzi);
    EXPECT_EQ(own->name(), "QZI File");
    EXPECT_EQ(own->pluralName(), "QZI Files");
    EXPECT_EQ(own->members(), std::vector<const FileType*>{qzi});
    addTypeToKind(qzi, instrument); // after the scope ended
    // Members stand in the order they joined: QZM when it was added, QZI only by the call above.
    EXPECT_EQ(instrument->members(), (std::vector<const FileType*>{qzm, qzi}));
    EXPECT_TRUE(FileKind::contains(qzi, own));
    EXPECT_TRUE(FileKind::contains(qzi, instrument));
    addFileTypeCode(qzi, 0x51505051);
    EXPECT_EQ(qzi->typeCodes(), (std::vector<uint32_t>{0x41424344, 0x51505051}));

    // Joining kinds and adding codes still work after the scope has ended, but adding a type does
    // not.
    EXPECT_EQ(FileType::add("Late", "Late", "late", "LATE"), nullptr);
    unregisterFileTypes(scope);
    EXPECT_FALSE(scope.isValid());
    EXPECT_EQ(OV::GP::findFileTypeByExtension("qzi"), FileType::get(FileType::kUnknown));
}

TEST_F(FileTypeTest, ScopesCloseInReverseOrder)
{
    FileTypeScope outer = beginFileTypeRegistration();
    const FileType* first = FileType::add("First", "Firsts", "one", "ONE ");
    endFileTypeRegistration(outer);
    FileTypeScope inner = beginFileTypeRegistration();
    const FileType* second = FileType::add("Second", "Seconds", "two", "TWO ");
    // Types of the inner scope join kinds of earlier scopes.
    addTypeToKind(second, FileKind::get(FileKind::kSample));
    addTypeToKind(second, FileType::kindOf(first));

    // Closing while a registration is open, or out of order, does nothing.
    FileTypeScope copy = inner;
    unregisterFileTypes(copy);
    EXPECT_TRUE(copy.isValid());
    endFileTypeRegistration(outer); // not the open one
    // No new registration can begin, which shows that inner is still open after the call with the
    // wrong scope.
    EXPECT_FALSE(beginFileTypeRegistration().isValid());
    endFileTypeRegistration(inner);
    // Neither scope is open for registration now, but inner is newer and still has its entries, so
    // outer has to wait.
    unregisterFileTypes(outer);
    EXPECT_TRUE(outer.isValid());
    EXPECT_EQ(OV::GP::findFileTypeByExtension("one"), first);

    unregisterFileTypes(inner);
    EXPECT_FALSE(inner.isValid());
    EXPECT_EQ(OV::GP::findFileTypeByExtension("two"), FileType::get(FileType::kUnknown));
    // Kinds that stay no longer list the removed type.
    EXPECT_TRUE(FileKind::get(FileKind::kSample)->members().empty());
    // The second type had joined this kind of the outer scope; only the kind's own type is left.
    EXPECT_EQ(FileType::kindOf(first)->members(), std::vector<const FileType*>{first});

    unregisterFileTypes(outer);
    EXPECT_EQ(OV::GP::findFileTypeByExtension("one"), FileType::get(FileType::kUnknown));
    EXPECT_NE(FileType::get(FileType::kWav), nullptr); // the library's own entries stay
}

TEST_F(FileTypeTest, FiltersAndKindsMatchPaths)
{
    const FileType* wav = FileType::get(FileType::kWav);
    // A filter is built from a type or from a kind; the two all-files filters must behave alike.
    const FileTypeFilter all(FileType::get(FileType::kUnknown));
    const FileTypeFilter allByKind(FileKind::get(FileKind::kAllFiles));
    const FileTypeFilter folders(FileType::get(FileType::kDirectory));
    const FileTypeFilter wavs(wav);
    const FileTypeFilter audio(FileKind::get(FileKind::kAudio));

    EXPECT_TRUE(FileTypeFilter::acceptsAll(all));
    EXPECT_TRUE(FileTypeFilter::acceptsAll(allByKind));
    EXPECT_FALSE(FileTypeFilter::acceptsAll(wavs));
    EXPECT_TRUE(FileTypeFilter::isDirectoryFilter(folders));
    EXPECT_FALSE(FileTypeFilter::isDirectoryFilter(all));

    // A null type stands for a file of no known type, which only a filter that accepts all lets
    // through.
    EXPECT_TRUE(FileTypeFilter::accepts(all, nullptr));
    EXPECT_FALSE(FileTypeFilter::accepts(wavs, nullptr));
    EXPECT_TRUE(FileTypeFilter::accepts(wavs, wav));
    EXPECT_FALSE(FileTypeFilter::accepts(wavs, FileType::get(FileType::kAiff)));
    EXPECT_TRUE(FileTypeFilter::accepts(audio, FileType::get(FileType::kAiff)));
    EXPECT_FALSE(FileTypeFilter::accepts(audio, FileType::get(FileType::kMidi)));

    const FileKind* audioKind = FileKind::get(FileKind::kAudio);
    EXPECT_TRUE(FileKind::matchesPath(audioKind, OV::GP::FilePath("/a/b.aiff"))); // typed by its extension
    EXPECT_FALSE(FileKind::matchesPath(audioKind, OV::GP::FilePath("/a/b.mid")));
    OV::GP::FilePath typed("/a/b.txt");
    // A type set on the path goes before its extension: ".txt" alone would not make this an audio
    // file.
    typed.setFileType(wav);
    EXPECT_TRUE(FileKind::matchesPath(audioKind, typed));
    EXPECT_FALSE(FileKind::matchesPath(nullptr, typed));
    EXPECT_TRUE(FileKind::matchesPath(audioKind, OV::GP::FilePath("/a/KICK.WAV")));
    // Here "wav" is the whole file name and not an extension, so nothing matches.
    EXPECT_FALSE(FileKind::matchesPath(audioKind, OV::GP::FilePath("/a/wav")));
}

// An extension that a type outside the kind claims too is no known type;
// the kind still takes it by its own types' extensions.
TEST_F(FileTypeTest, AKindTakesAnExtensionAnotherTypeClaimsToo)
{
    FileTypeScope scope = beginFileTypeRegistration();
    ASSERT_TRUE(scope.isValid());
    const FileKind* loops = createFileKind("Loop", "Loops");
    // Puts the second claimant of "wav" into the new kind only; the audio kind keeps just the
    // library's own WAV and AIFF types.
    ASSERT_NE(FileType::add("Other WAV", "Other WAVs", "wav", "OWAV", loops), nullptr);
    endFileTypeRegistration(scope);
    ASSERT_EQ(OV::GP::findFileTypeByExtension("wav"), nullptr) << "claimed by two types";

    const FileKind* audio = FileKind::get(FileKind::kAudio);
    // The lookup gives null for "wav" now, so the match can only come from comparing the extension
    // with those of the kind's members.
    EXPECT_TRUE(FileKind::matchesPath(audio, OV::GP::FilePath("/a/Kick 01.wav")));
    EXPECT_TRUE(FileKind::matchesPath(loops, OV::GP::FilePath("/a/KICK.Wav")));
    // This extension has a single claimant, the AIFF type, which is not a member of the new kind.
    EXPECT_FALSE(FileKind::matchesPath(loops, OV::GP::FilePath("/a/b.aiff")));
    unregisterFileTypes(scope);
}

} // namespace
