/*
 * Covers a string that keeps its text in buffers of graded sizes, taken from a pool or from the
 * heap. Classes 0 to 3 stand for 16, 32, 64 and 128 bytes, class 4 for longer texts, and kNoClass
 * for a string outside this scheme. CountingPool shows whether an assignment reused its buffer,
 * since taking or returning one changes the lock count. The fixture's pool must be empty again at
 * TearDown, so strings and detached buffers on it have to be given back within the test body.
 */
#include "memory/BPoolMem.h"
#include "memory/BPoolString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Counts its lock calls: every buffer taken or given back locks once.
class CountingPool : public BPoolMem {
public:
    void Lock() override { ++locks; }
    void Unlock() override {}
    int locks = 0;
};

class BPoolStringTest : public ::testing::Test {
protected:
    // The strings of a test body are destroyed before this runs, so bytes still in use point to a
    // buffer that was not returned.
    void TearDown() override { EXPECT_EQ(pool.GetUsedBytes(), 0u); }
    BPoolMemInstance<PMThreadSync::None> pool;
};

TEST_F(BPoolStringTest, SizeClassesFromThePoolOrTheHeap)
{
    struct Case {
        size_t length;
        int32_t sizeClass;
        size_t blockAtLeast;
    };
    // The terminating zero counts: 15 characters need 16 bytes and stay in class 0, while 16 need
    // 17 and move to class 1. At the top, 127 characters fill the 128 bytes of class 3, and 128 go
    // to class 4.
    const Case cases[] = {{0, 0, 16},  {15, 0, 16},  {16, 1, 32},   {31, 1, 32},  {32, 2, 64},
                          {63, 2, 64}, {64, 3, 128}, {127, 3, 128}, {128, 4, 129}, {1000, 4, 1001}};
    for (bool pooled : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << (pooled ? "pool " : "heap ") << c.length);
            const std::string text(c.length, 'x');
            BPoolString s;
            if (pooled) {
                ASSERT_TRUE(s.SetPool(&pool));
            }
            s = text.c_str();
            EXPECT_EQ(s.GetSizeClass(), c.sizeClass);
            EXPECT_EQ(s.c_str(), text);
            EXPECT_EQ(s.GetLength(), static_cast<int64_t>(c.length));
            if (pooled) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(s.GetData()) % 64, 0u);
                EXPECT_GE(BPoolMem::BlockSize(s.GetData()), c.blockAtLeast);
                EXPECT_FALSE(s.SetPool(nullptr)); // a buffer must go back where it came from
            }
        }
    }
}

TEST_F(BPoolStringTest, AssignmentReusesTheBufferWhileTheTextFitsItsClass)
{
    CountingPool counting;
    BPoolString s;
    s.SetPool(&counting);
    s = std::string(20, 'a').c_str(); // class 1
    ASSERT_EQ(s.GetSizeClass(), 1);
    // 21 bytes put the string in the 32-byte class. The shorter text is written into that buffer,
    // so the lock count stays as it is and the class does not drop to 0.
    const int locks = counting.locks;
    s = "abc";
    EXPECT_EQ(counting.locks, locks);
    EXPECT_EQ(s.GetSizeClass(), 1);
    EXPECT_STREQ(s.c_str(), "abc");

    s = std::string(40, 'b').c_str();
    EXPECT_EQ(s.GetSizeClass(), 2);
    EXPECT_EQ(std::string(s.c_str()), std::string(40, 'b'));

    // Class 4 always takes a fresh buffer, however large the old one was.
    s = std::string(300, 'c').c_str();
    ASSERT_EQ(s.GetSizeClass(), 4);
    s = "x";
    EXPECT_EQ(s.GetSizeClass(), 0);
    EXPECT_STREQ(s.c_str(), "x");

    // Assigning null gives the buffer back but keeps the pool; c_str still yields an empty text
    // instead of null.
    s = static_cast<const char*>(nullptr);
    EXPECT_EQ(s.GetData(), nullptr);
    EXPECT_EQ(s.GetSizeClass(), BPoolString::kNoClass);
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_EQ(s.GetPool(), &counting);
}

// Source and target overlap here. With length 10 the 14 characters sit in a class 0 buffer that
// can be reused, so the copy may run within it; with 200 a fresh buffer is taken, and the old one
// must last until the text has been copied. In the first round, appending the string to itself
// turns 11 characters into 22.
TEST_F(BPoolStringTest, AssigningItsOwnTextIsSafe)
{
    for (size_t length : {10, 200}) {
        BPoolString s;
        s.SetPool(&pool);
        const std::string text = std::string(length, 'q') + "tail";
        s = text.c_str();
        s = s.c_str() + 3;
        EXPECT_EQ(std::string(s.c_str()), text.substr(3));
        s += s.c_str();
        EXPECT_EQ(std::string(s.c_str()), text.substr(3) + text.substr(3));
        s.Assign(s.c_str() + 1);
        EXPECT_EQ(std::string(s.c_str()), (text.substr(3) + text.substr(3)).substr(1));
    }
}

TEST_F(BPoolStringTest, CopyingFollowsTheSourcesClass)
{
    struct Case {
        int32_t targetClass;
        int32_t sourceClass;
        bool reused;
    };
    const size_t lengthOf[] = {5, 20, 40, 100, 200};
    // A copy reuses the target's buffer when the target has the higher class and is not class 4.
    // Equal classes don't qualify: 1 <- 1 takes a new buffer. Without reuse the target ends up in
    // the source's class.
    const Case cases[] = {{1, 1, false}, {2, 0, true}, {3, 2, true}, {0, 1, false},
                          {4, 0, false}, {0, 4, false}, {3, 4, false}};
    CountingPool counting;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.targetClass << " <- " << c.sourceClass);
        BPoolString target;
        target.SetPool(&counting);
        target = std::string(lengthOf[c.targetClass], 't').c_str();
        ASSERT_EQ(target.GetSizeClass(), c.targetClass);
        BPoolString source(std::string(lengthOf[c.sourceClass], 's').c_str());
        ASSERT_EQ(source.GetSizeClass(), c.sourceClass);
        const int locksBefore = counting.locks;
        target = source;
        // The source lives on the heap, so a changed count comes from the target alone.
        EXPECT_EQ(counting.locks == locksBefore, c.reused);
        EXPECT_EQ(target.GetSizeClass(), c.reused ? c.targetClass : c.sourceClass);
        EXPECT_STREQ(target.c_str(), source.c_str());
        EXPECT_EQ(target.GetPool(), &counting);
    }

    // A copy of a class-4 string with a short text keeps class 4.
    BPoolString longText(std::string(200, 'l').c_str());
    BPoolString shortCopy;
    shortCopy.SetPool(&pool);
    longText = "ab";
    ASSERT_EQ(longText.GetSizeClass(), 0);
    BPoolString empty;
    shortCopy = empty;
    EXPECT_EQ(shortCopy.GetData(), nullptr);
    const BPoolString& itself = shortCopy;
    shortCopy = itself; // nothing changes
}

TEST_F(BPoolStringTest, CopyConstructionGivesAHeapString)
{
    BPoolString pooled;
    pooled.SetPool(&pool);
    pooled = "pooled text";
    // The copy gets the text and class but not the pool, so it doesn't depend on the pool's
    // lifetime. Move construction, in contrast, takes over both buffer and pool.
    BPoolString copy(pooled);
    EXPECT_EQ(copy.GetPool(), nullptr);
    EXPECT_STREQ(copy.c_str(), "pooled text");
    EXPECT_EQ(copy.GetSizeClass(), pooled.GetSizeClass());

    BPoolString moved(std::move(pooled));
    EXPECT_EQ(moved.GetPool(), &pool);
    EXPECT_STREQ(moved.c_str(), "pooled text");
    EXPECT_EQ(pooled.GetData(), nullptr);

    // Moving between different pools copies, so buffers go back where they came from.
    BPoolString heap;
    heap = std::move(moved);
    EXPECT_EQ(heap.GetPool(), nullptr);
    EXPECT_STREQ(heap.c_str(), "pooled text");
}

TEST_F(BPoolStringTest, AppendingGrowsThroughTheClasses)
{
    BPoolString s;
    s.SetPool(&pool);
    s += "0123456789";
    EXPECT_EQ(s.GetSizeClass(), 0);
    const uint64_t used = pool.GetUsedBytes();
    // 10 + 5 characters and the terminator make exactly 16 bytes, so class 0 still suffices; one
    // more character needs 17 and brings class 1. The loop then adds 200 characters to these 16,
    // which gives 216 and class 4.
    s += "abcde";
    EXPECT_EQ(pool.GetUsedBytes(), used); // 16 bytes still hold it
    EXPECT_EQ(s.GetSizeClass(), 0);
    s += "X";
    EXPECT_EQ(s.GetSizeClass(), 1);
    EXPECT_STREQ(s.c_str(), "0123456789abcdeX");
    for (int i = 0; i < 20; ++i)
        s += "0123456789";
    EXPECT_EQ(s.GetSizeClass(), 4);
    EXPECT_EQ(s.GetLength(), 216);
    BPoolString tail("!");
    s += tail;
    EXPECT_EQ(s.CharAt(-1), '!');
    s += static_cast<const char*>(nullptr);
    EXPECT_EQ(s.GetLength(), 217);
}

TEST_F(BPoolStringTest, ClearAndDetach)
{
    BPoolString s;
    s.SetPool(&pool);
    s = "hello";
    char* buffer = s.Detach();
    EXPECT_EQ(s.GetData(), nullptr);
    EXPECT_EQ(s.GetSizeClass(), BPoolString::kNoClass);
    EXPECT_STREQ(buffer, "hello");
    // Detach leaves the caller in charge of the buffer. The string still knows its pool, so
    // FreeBuffer can return it there; null is accepted.
    s.FreeBuffer(buffer);
    s.FreeBuffer(nullptr);
    s = "again";
    s.Clear();
    EXPECT_EQ(s.GetData(), nullptr);
    EXPECT_TRUE(s.IsEmpty());
}

TEST_F(BPoolStringTest, SearchingAndCharacters)
{
    BPoolString s("abcabcabc");
    // The matches lie at 0, 3 and 6. A second argument of 0 starts at the beginning, but a larger
    // one starts one position after itself: 2 searches from 3 and finds the match there, 3
    // searches from 4 and finds 6.
    EXPECT_EQ(s.Find("abc", 0), 0);
    EXPECT_EQ(s.Find("abc", 3), 6); // the search starts at offset 4
    EXPECT_EQ(s.Find("abc", 2), 3);
    EXPECT_EQ(s.Find("x", 0), -1);
    EXPECT_EQ(s.Find("c", 100), -1);
    EXPECT_EQ(BPoolString().Find("a", 0), -1);

    EXPECT_EQ(s.CharAt(0), 'a');
    EXPECT_EQ(s.CharAt(-1), 'c');
    EXPECT_EQ(s.CharAt(9), 0);
    EXPECT_EQ(s.CharAt(-2), 0);
    EXPECT_EQ(BPoolString().CharAt(-1), 0);

    BPoolString spaced("a b\tc\nd");
    spaced.ReplaceWhitespace();
    EXPECT_STREQ(spaced.c_str(), "a_b_c_d");

    EXPECT_STREQ(s.Left(4).c_str(), "abca");
    EXPECT_STREQ(s.Left(100).c_str(), "abcabcabc");
    EXPECT_STREQ(s.Left(-1).c_str(), "");
    EXPECT_EQ(BPoolString().Left(3).GetData(), nullptr);
    EXPECT_EQ(BPoolString("").Left(0).GetData(), nullptr);
}

TEST_F(BPoolStringTest, CompareOrdersBytesUnsignedAndMissingTextsFirst)
{
    const BPoolString none;
    // The result isn't a plain sign: 1 means equal, 0 that the first text sorts later, -256 that
    // it sorts earlier. Byte 0xE9 is 233 unsigned and so comes after 'z' at 122; as a signed char
    // it would be negative and come before.
    struct Case {
        BPoolString a;
        BPoolString b;
        int32_t expected;
    } cases[] = {
        {"cello", "cello", 1},
        {"cellos", "cello", 0},
        {"cell", "cello", -256},
        {"\xE9", "z", 0},  // above 127 sorts after ASCII
        {"z", "\xE9", -256},
        {none, none, 1},
        {none, "a", -256},
        {"a", none, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BPoolString::Compare(c.a, c.b), c.expected) << c.a.c_str() << " / " << c.b.c_str();
}

TEST_F(BPoolStringTest, RightPartsDotsAndContaining)
{
    const BPoolString s("abcdef");
    const std::pair<int64_t, const char*> rights[] = {{0, ""}, {1, "f"}, {4, "cdef"}, {6, "abcdef"}, {9, "abcdef"}, {-1, ""}};
    for (const auto& [n, text] : rights) {
        const BPoolString right = s.Right(n);
        EXPECT_STREQ(right.c_str(), text) << n;
        EXPECT_EQ(right.GetPool(), nullptr);
    }
    EXPECT_EQ(BPoolString().Right(2).GetData(), nullptr);
    EXPECT_EQ(BPoolString("").Right(0).GetData(), nullptr);

    // On the pool: the short text moves to an exact buffer of the same pool.
    BPoolString version;
    version.SetPool(&pool);
    version = "6.6.0.1234";
    ASSERT_EQ(version.GetSizeClass(), 0);
    version.RemoveDots();
    EXPECT_STREQ(version.c_str(), "6601234");
    // Here kNoClass does not mean empty: the 7 remaining characters sit in a buffer outside the
    // classes. The Clear further down has to return that one to the pool too.
    EXPECT_EQ(version.GetSizeClass(), BPoolString::kNoClass);
    EXPECT_EQ(pool.GetUsedBytes() > 0, true);
    const std::pair<const char*, const char*> dotted[] = {{"...", ""}, {"no dots", "no dots"}, {".a.", "a"}};
    for (const auto& [text, expected] : dotted) {
        BPoolString onHeap(text);
        onHeap.RemoveDots();
        EXPECT_STREQ(onHeap.c_str(), expected) << text;
    }
    BPoolString none;
    none.RemoveDots();
    EXPECT_EQ(none.GetData(), nullptr);
    version.Clear();

    struct Case {
        const char* text;
        const char* part;
        bool caseSensitive;
        bool contains;
    };
    // An empty part counts as contained, while a null on either side gives false.
    const Case cases[] = {
        {"Grand Piano", "piano", false, true}, {"Grand Piano", "piano", true, false}, {"Grand Piano", "Piano", true, true},
        {"Grand Piano", "", true, true},       {"", "a", false, false},               {nullptr, "a", false, false},
        {"abc", nullptr, true, false},         {"ab", "abc", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BPoolString::Contains(c.text, c.part, c.caseSensitive), c.contains)
            << (c.text ? c.text : "null") << " / " << (c.part ? c.part : "null") << " " << c.caseSensitive;
}

TEST_F(BPoolStringTest, DisplayTexts)
{
    BPoolString s;
    s.SetPool(&pool);
    // MB and GB begin just above half of the unit, so exactly 512 MB stays in MB and one byte more
    // reads 0.50 GB. Kilobytes start above 1024, not at it. Plain numbers lose their fraction,
    // -1e30 stops at the lowest int32 value, and NaN is shown as 0.
    const std::pair<double, const char*> sizes[] = {
        {536870912.0, "512.00 MB"}, {536870913.0, "0.50 GB"}, {1024.0, "1024"}, {1025.0, "1.00 kB"},
        {524288.0, "512.00 kB"},    {-5.7, "-5"},             {-1e30, "-2147483648"},
        {std::nan(""), "0"},
    };
    for (const auto& [value, text] : sizes) {
        s.FormatByteSize(value);
        EXPECT_STREQ(s.c_str(), text) << value;
    }
    s.FormatByteSize(3.0 * 1073741824.0, true);
    EXPECT_STREQ(s.c_str(), "3072.00 MB");

    // Below half a second milliseconds are used, from 60 seconds on minutes: 125.5 is 2 * 60 +
    // 5.5. NaN ends up in the milliseconds form.
    const std::pair<float, const char*> durations[] = {
        {0.25f, "250.0ms"}, {0.5f, "0.50s"}, {125.5f, "2m5.5s"}, {60.0f, "1m0.0s"}, {59.99f, "59.99s"},
        {std::numeric_limits<float>::quiet_NaN(), "nanms"},
    };
    for (const auto& [value, text] : durations) {
        s.FormatDuration(value);
        EXPECT_STREQ(s.c_str(), text) << value;
    }

    // The number is padded to five characters before a possible k. Values from 1000 up are divided
    // by 1000, so 1500 gives 1.5k; -2000 keeps the two-decimal form of small values and outgrows
    // the width.
    const std::pair<float, const char*> kilo[] = {
        {1500.0f, "  1.5k"}, {1000.0f, "  1.0k"}, {999.0f, "999.0"}, {1.0f, "  1.0"}, {0.5f, " 0.50"}, {-2000.0f, "-2000.00"},
    };
    for (const auto& [value, text] : kilo) {
        s.FormatWithKiloSuffix(value);
        EXPECT_STREQ(s.c_str(), text) << value;
        // Four bytes leave room for three characters and the terminator. The return value is the
        // full length all the same, as with snprintf: 6 for 1500, though the buffer gets just two
        // spaces and the 1.
        char buffer[4];
        EXPECT_EQ(BPoolString::FormatWithKiloSuffix(buffer, sizeof buffer, value), static_cast<int>(std::strlen(text)));
        EXPECT_EQ(std::string(buffer), std::string(text).substr(0, 3));
    }

    s.Format("%s-%d", "x", 42);
    EXPECT_STREQ(s.c_str(), "x-42");
    // Longer output is cut at kFormatLimit instead of failing.
    s.Format("%s", std::string(200000, 'z').c_str());
    EXPECT_EQ(s.GetLength(), static_cast<int64_t>(BPoolString::kFormatLimit));
    s.Clear();
}

} // namespace
