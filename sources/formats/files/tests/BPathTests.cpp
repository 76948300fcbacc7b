/*
 * Pins down how BPath stores, hashes, compares, cuts and resolves its elements, and how it owns a
 * converter object in their place. Most tests build paths with makePath and compare them either
 * with ==, which looks at names alone, or with IsEqual, which also looks at kinds and can ignore
 * letter case. FakeItem plays the converter object and counts its living instances, which shows
 * when a path clones or destroys one. The last test changes the working folder of the whole
 * process and puts it back at its end.
 */
#include "formats/files/BPath.h"

#include "gp/CityHash.h"
#include "memory/BPoolString.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// Leaves the third argument of AddElement at its default; tests that need that value call
// AddElement themselves.
BPath makePath(std::initializer_list<std::pair<const char*, uint16_t>> elements)
{
    BPath path;
    for (const auto& [name, kind] : elements)
        path.AddElement(name, kind);
    return path;
}

// True when the element array lies within the bytes of the path object itself, which tells inline
// storage from a heap block without access to private members.
bool storedInline(const BPath& path)
{
    const auto* object = reinterpret_cast<const char*>(&path);
    const auto* data = reinterpret_cast<const char*>(path.GetElements());
    return data >= object && data < object + sizeof(BPath);
}

// A stand-in for an item inside another sampler's file.
class FakeItem : public TConvertWrapper {
public:
    explicit FakeItem(std::string id, bool folder = false) : id_(std::move(id)), folder_(folder) { ++live; }
    // Written out because a generated copy constructor would not raise the count while the
    // destructor still lowered it, and live would end below zero.
    FakeItem(const FakeItem& other) : TConvertWrapper(), id_(other.id_), folder_(other.folder_) { ++live; }
    ~FakeItem() override { --live; }
    // Goes through the copy constructor, so a clone counts as one more living item.
    std::unique_ptr<TConvertWrapper> Clone() const override { return std::make_unique<FakeItem>(*this); }
    bool IsFolder() const override { return folder_; }
    // Compares the ids alone; the folder flag and the second argument are ignored. An item of
    // another class fails the cast and is unequal.
    bool IsEqual(const TConvertWrapper& other, bool) const override
    {
        const auto* item = dynamic_cast<const FakeItem*>(&other);
        return item != nullptr && item->id_ == id_;
    }
    // Shared by all instances, so a test that checks it sets it to zero first.
    static inline int live = 0;

private:
    std::string id_;
    bool folder_;
};

TEST(BPath, Construction)
{
    const BPath empty;
    EXPECT_TRUE(empty.IsEmpty());
    // An empty path counts as hashed from the start, with the value 0, while a path with elements
    // gets its hash on demand.
    EXPECT_TRUE(empty.IsHashValid());
    EXPECT_EQ(empty.GetHash(), 0u);
    EXPECT_EQ(empty.GetType(), BPath::kTypeEmpty);

    const BPath file("a.wav", false);
    EXPECT_FALSE(file.IsHashValid());
    ASSERT_EQ(file.GetElementCount(), 1);
    EXPECT_EQ(file.GetElement(0)->GetKind(), kPathFile);
    EXPECT_EQ(file.GetElementName(0), "a.wav");
    EXPECT_TRUE(file.IsFile());

    const BPath folder("Samples", true);
    EXPECT_EQ(folder.GetElement(0)->GetKind(), kPathFolder);
    EXPECT_FALSE(folder.IsFile());

    // A null name gives no element at all, whereas an empty text gives one element with the shared
    // empty name. The cast selects the const char* constructor.
    EXPECT_TRUE(BPath(static_cast<const char*>(nullptr), false).IsEmpty());
    const BPath blank("", false);
    ASSERT_EQ(blank.GetElementCount(), 1);
    EXPECT_EQ(blank.GetElement(0)->GetInterned(), BPathElement::EmptyName());

    // Unlike the const char* form, an empty pool string gives an empty path, whether file or
    // folder.
    EXPECT_TRUE(BPath(BPoolString(), false).IsEmpty());
    EXPECT_TRUE(BPath(BPoolString(""), true).IsEmpty());
    // The ANSI name is read in the Western code page.
    const BPath ansi(BPoolString("Caf\xE9.wav"), false);
    ASSERT_EQ(ansi.GetElementCount(), 1);
    // The single byte E9 becomes the two UTF-8 bytes C3 A9, so the path equals one built from
    // UTF-8 text.
    EXPECT_EQ(ansi.GetElementName(0), "Caf\xC3\xA9.wav");
    EXPECT_EQ(ansi, BPath("Caf\xC3\xA9.wav", false));
}

TEST(BPath, NamesAreInternedAndHashedBySum)
{
    const BPath a = makePath({{"C", kPathRoot}, {"Samples", kPathFolder}, {"a.wav", kPathFile}});
    const BPath b = makePath({{"C", kPathRoot}, {"Samples", kPathFolder}, {"a.wav", kPathFile}});
    // Compares addresses, not text: separately built paths share one stored copy of each name.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a.GetElement(i)->GetInterned(), b.GetElement(i)->GetInterned());

    // Each 64-bit hash is cut to its low 32 bits before it is added, and the unsigned sum may wrap
    // around.
    uint32_t expected = 0;
    for (const char* name : {"C", "Samples", "a.wav"})
        expected += static_cast<uint32_t>(OV::GP::CityHash64(name));
    EXPECT_FALSE(a.IsHashValid());
    // Asking for the hash also stores it, even on a const path, as the next check shows.
    EXPECT_EQ(a.GetHash(), expected);
    EXPECT_TRUE(a.IsHashValid());

    // The sum does not see the order or the kinds.
    const BPath shuffled = makePath({{"a.wav", kPathFolder}, {"C", kPathFile}, {"Samples", kPathRoot}});
    // Equal hashes therefore do not prove equal paths; the elements still have to be compared.
    EXPECT_EQ(shuffled.GetHash(), expected);

    BPath changed = a;
    EXPECT_TRUE(changed.IsHashValid()); // the copy takes the cached hash
    // Adding an element drops the cached hash that came with the copy, or the old sum would be
    // returned for four elements.
    changed.AddElement("b.wav", kPathFile);
    EXPECT_FALSE(changed.IsHashValid());
    EXPECT_EQ(changed.GetHash(), expected + static_cast<uint32_t>(OV::GP::CityHash64("b.wav")));
    EXPECT_FALSE(changed.InvalidateHash());
    EXPECT_FALSE(changed.IsHashValid());
}

TEST(BPath, Comparison)
{
    const BPath folder = makePath({{"C", kPathRoot}, {"x", kPathFolder}});
    const BPath file = makePath({{"C", kPathRoot}, {"x", kPathFile}});
    EXPECT_TRUE(folder == file); // kinds take no part
    EXPECT_FALSE(folder.IsEqual(file, false));
    // Ignoring letter case does not make IsEqual ignore kinds as well.
    EXPECT_FALSE(folder.IsEqual(file, true));

    const BPath upper = makePath({{"C", kPathRoot}, {"Samples", kPathFolder}, {"\xC3\x84.wav", kPathFile}});
    const BPath lower = makePath({{"C", kPathRoot}, {"samples", kPathFolder}, {"\xC3\xA4.WAV", kPathFile}});
    EXPECT_FALSE(upper == lower);
    EXPECT_FALSE(upper.IsEqual(lower, false));
    // Case folding reaches beyond ASCII: the last names differ in an accented capital and its
    // small letter as well as in the extension.
    EXPECT_TRUE(upper.IsEqual(lower, true));
    EXPECT_TRUE(upper.IsEqual(upper, false));

    const BPath longer = makePath({{"C", kPathRoot}, {"x", kPathFolder}, {"y", kPathFile}});
    EXPECT_FALSE(folder == longer);
    EXPECT_FALSE(folder.IsEqual(longer, true));
    // A trailing space is part of the name.
    EXPECT_FALSE(makePath({{"ab", kPathFile}}).IsEqual(makePath({{"AB ", kPathFile}}), true));

    BPath withExtra = folder;
    // The two paths differ in the third argument alone, 0 against 3: == does not see it, IsEqual
    // does.
    withExtra.AddElement("lib", kPathFolder, 0);
    BPath otherExtra = folder;
    otherExtra.AddElement("lib", kPathFolder, 3);
    EXPECT_TRUE(withExtra == otherExtra);
    EXPECT_FALSE(withExtra.IsEqual(otherExtra, false));
}

TEST(BPath, ElementsBeyondSixteenMoveToTheHeap)
{
    BPath path;
    // Sixteen elements fill the inline room exactly; the seventeenth, at index 16, forces the move
    // to the heap.
    for (int i = 0; i < 16; ++i)
        path.AddElement("folder" + std::to_string(i), kPathFolder);
    EXPECT_TRUE(storedInline(path));
    path.AddElement("file.wav", kPathFile);
    EXPECT_FALSE(storedInline(path));
    EXPECT_EQ(path.GetElementCount(), 17);

    BPath copy(path);
    EXPECT_EQ(copy, path);
    EXPECT_EQ(copy.GetElementName(16), "file.wav");
    // Clearing the copy must leave the original's heap elements intact, since the original is
    // moved from next and must still have all 17.
    copy.Clear();
    EXPECT_TRUE(copy.IsEmpty());
    BPath moved(std::move(path));
    EXPECT_EQ(moved.GetElementCount(), 17);
    // The moved-from path is expected to be empty, not merely in some valid state.
    EXPECT_TRUE(path.IsEmpty());
}

TEST(BPath, SubPathsTakeTheElementsBetweenBothPositions)
{
    const BPath path = makePath({{"C", kPathRoot}, {"a", kPathFolder}, {"b", kPathFolder}, {"c.wav", kPathFile}});
    struct Case {
        int32_t first;
        int32_t last;
        std::vector<std::string> names;
    };
    // Both positions are inclusive and are cut to the elements there are: 2 to 99 ends at index 3,
    // and -5 to 0 starts at index 0. A reversed range or one past the end gives no elements.
    const Case cases[] = {{0, 3, {"C", "a", "b", "c.wav"}}, {1, 2, {"a", "b"}}, {2, 99, {"b", "c.wav"}},
                          {-5, 0, {"C"}},                   {3, 1, {}},         {9, 12, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.first << ".." << c.last);
        const BPath part(path, c.first, c.last);
        // Holds for the parts without elements too, unlike a path built empty, whose hash is valid
        // at once.
        EXPECT_FALSE(part.IsHashValid());
        ASSERT_EQ(part.GetElementCount(), static_cast<int32_t>(c.names.size()));
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(part.GetElementName(static_cast<int32_t>(i)), c.names[i]);
    }
}

TEST(BPath, TypesFollowTheFirstAndTheContainerElements)
{
    struct Case {
        BPath path;
        int32_t type;
    };
    // The first element is decisive before any container is: a library path stays a library path
    // even with a monolith behind it.
    const Case cases[] = {
        {BPath(), BPath::kTypeEmpty},
        {makePath({{"C", kPathRoot}, {"a.wav", kPathFile}}), BPath::kTypePlain},
        {makePath({{"C", kPathRoot}, {"x.qzm", kPathMonolith}, {"a.wav", kPathFile}}), BPath::kTypeMonolith},
        {makePath({{"C", kPathRoot}, {"x.qzc", kPathContainer}, {"a.wav", kPathFile}}), BPath::kTypeContainer},
        {makePath({{"", kPathLibrary}, {"x.qzm", kPathMonolith}}), BPath::kTypeLibrary},
        {makePath({{"", kPathLibraryCoded}}), BPath::kTypeLibrary},
        {makePath({{"", kPathLibraryUnnumbered}}), BPath::kTypeLibrary},
        {makePath({{"", kPathFactory}, {"a.wav", kPathFile}}), BPath::kTypeFactory},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.path.GetType(), c.type) << c.path.GetElementCount();

    EXPECT_TRUE(makePath({{"C", kPathRoot}, {"x.qzm", kPathMonolith}}).LastIsContainer());
    EXPECT_FALSE(makePath({{"C", kPathRoot}}).LastIsContainer());
    EXPECT_TRUE(makePath({{"C", kPathRoot}}).IsAbsolute());
    EXPECT_FALSE(makePath({{"a", kPathFolder}}).IsAbsolute());
    EXPECT_FALSE(BPath().IsAbsolute());
}

TEST(BPath, ConverterObjectsAreClonedWithThePath)
{
    FakeItem::live = 0;
    {
        BPath path = makePath({{"C", kPathRoot}});
        path.SetConverter(std::make_unique<FakeItem>("program 1"));
        // Setting a converter object throws away the root element the path had.
        EXPECT_EQ(path.GetElementCount(), 0);
        EXPECT_EQ(path.GetType(), BPath::kTypeConverter);
        EXPECT_TRUE(path.IsAbsolute());
        EXPECT_TRUE(path.IsFile());
        EXPECT_FALSE(path.IsEmpty());
        // With no elements, index 0 is out of range and yields an empty name.
        EXPECT_EQ(path.GetElementName(0), "");

        BPath copy = path;
        EXPECT_EQ(FakeItem::live, 2);
        EXPECT_NE(copy.GetConverter(), path.GetConverter());
        EXPECT_TRUE(copy.IsEqual(path, false));
        // A part of a converter path takes a clone of the whole object, whatever the range, and
        // brings the count to three.
        const BPath part(path, 0, 5);
        EXPECT_EQ(FakeItem::live, 3);

        BPath other;
        other.SetConverter(std::make_unique<FakeItem>("program 2", true));
        EXPECT_FALSE(other.IsEqual(path, false));
        EXPECT_FALSE(other.IsFile());
        EXPECT_FALSE(other.IsEqual(BPath(), false));

        // The assignment destroys the clone held so far and makes one of the new object, so four
        // items are alive both before and after.
        copy = other;
        EXPECT_TRUE(copy.IsEqual(other, false));
        copy.AddElement("a", kPathFolder); // elements replace the object
        EXPECT_EQ(copy.GetConverter(), nullptr);
        // The items of path, part and other remain; the one in copy went when the element was
        // added.
        EXPECT_EQ(FakeItem::live, 3);
    }
    // With all four paths out of scope, a count other than zero would mean a leaked or twice
    // destroyed object.
    EXPECT_EQ(FakeItem::live, 0);
}

// What a relative path names is fixed when it is given: the working folder
// of that moment goes in front. Rooted paths, placeholders and converter
// paths are no working folder's.
TEST(BPath, RelativePathsResolveInTheWorkingFolder)
{
    const testing_support::TempFolder folder;
    std::filesystem::create_directories(folder.path() / "work");
    // The working folder belongs to the process, so the old one is kept and restored for the tests
    // that follow.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path() / "work");
    // Read back instead of reusing the path it was set from, because the system may report it with
    // symbolic links resolved, and the expected paths are built from it.
    const std::filesystem::path work = std::filesystem::current_path();
    BPath converter;
    converter.SetConverter(std::make_unique<FakeItem>("program 1"));
    struct Case {
        const char* name;
        BPath given;
        BPath expected;
    };
    // The first three cases have no root and gain the working folder, with ".." taken up into its
    // parent. The others must come back unchanged, including the empty path, which does not turn
    // into the working folder.
    const Case cases[] = {
        {"below", BPath::FromFileSystemPath("takes/a.wav"), BPath::FromFileSystemPath(work / "takes/a.wav")},
        {"above", BPath::FromFileSystemPath("../a.wav"), BPath::FromFileSystemPath(work.parent_path() / "a.wav")},
        {"into a monolith", makePath({{"x.qzm", kPathMonolith}, {"a.wav", kPathFile}}),
         [&] {
             // The expected value is put together by hand because the monolith and the file inside
             // it need their own kinds, and the comparison below checks kinds.
             BPath path = BPath::FromFileSystemPath(work, true);
             path.AddElement("x.qzm", kPathMonolith);
             path.AddElement("a.wav", kPathFile);
             return path;
         }()},
        {"rooted", BPath::FromFileSystemPath("/elsewhere/a.wav"), BPath::FromFileSystemPath("/elsewhere/a.wav")},
        {"library", makePath({{"", kPathLibrary}, {"a.wav", kPathFile}}),
         makePath({{"", kPathLibrary}, {"a.wav", kPathFile}})},
        {"factory", makePath({{"", kPathFactory}, {"a.wav", kPathFile}}),
         makePath({{"", kPathFactory}, {"a.wav", kPathFile}})},
        {"converter", converter, converter},
        {"empty", BPath(), BPath()},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.given.ResolveAgainstWorkingFolder().IsEqual(c.expected, false)) << c.name;
    std::filesystem::current_path(previous);
}

} // namespace
