// The converter's listing of an object, counted as the patch loader needs it.

#include "formats/patch/ConverterObjectCount.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace converter_object_count_test {

// Feeds lists of typed records to the two converter functions and checks what they leave in the
// object passed by reference. The first test checks counting and optional collecting, the second
// the picking out of the converted file's path. Both walk a table of cases with a fresh collector
// or context for each row, so no row depends on another. This helper gives each record a text made
// from its type, which lets a collected record be matched by text as well as by code.
ConverterResultRecord Record(int32_t type) { return {type, {"item " + std::to_string(type)}}; }

TEST(ConverterObjectCount, LoadableCodesAreCountedApartFromContainedOnes)
{
    struct Case {
        const char* what;
        std::vector<int32_t> types;
        bool collect;
        int32_t loadable;
        int32_t contained;
    };
    // The second and third rows pin the exact codes from both sides: 36 and 37 are loadable while
    // 35 and 38 are not, so a test for a range wider than the codes would fail.
    const Case cases[] = {
        {"nothing listed", {}, true, 0, 0},
        {"the six loadable codes", {0, 36, 37, 198, 199, 226}, true, 6, 0},
        {"their neighbours are contained", {1, 35, 38, 197, 200, 225, 227}, true, 0, 7},
        {"negative codes are contained", {-1, -36}, true, 0, 2},
        {"mixed, not collecting", {36, 5, 226, 271}, false, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ConverterResultRecord> records;
        for (int32_t type : c.types)
            records.push_back(Record(type));
        // A count from an earlier call goes on from where it stood.
        ConverterObjectCount collector;
        // Two different starting values also tell the counters apart: the mixed row must end at 12
        // and 22.
        collector.loadable = 10;
        collector.contained = 20;
        collector.collect = c.collect;
        EXPECT_TRUE(CountConverterObjects(records.data(), int32_t(records.size()), collector));
        EXPECT_EQ(collector.loadable, 10 + c.loadable);
        EXPECT_EQ(collector.contained, 20 + c.contained);
        // Without collecting, contained records are still counted but none is stored.
        if (!c.collect) {
            EXPECT_TRUE(collector.records.empty());
            continue;
        }
        ASSERT_EQ(collector.records.size(), size_t(c.contained));
        // Collected records must keep the order of the list, so this index moves on only past a
        // contained record.
        size_t next = 0;
        for (const ConverterResultRecord& record : records)
            if (!IsLoadableConverterType(record.type)) {
                EXPECT_EQ(collector.records[next].type, record.type);
                EXPECT_EQ(collector.records[next].texts, record.texts);
                ++next;
            }
    }
}

// As the converter reports the outcome of a conversion: the converted file
// comes in a record of type 271 or 272, the others are the objects it made.
TEST(ConverterObjectCount, TheResultCallbackTakesTheConvertedFileAndKeepsTheOtherObjects)
{
    struct Case {
        const char* what;
        std::vector<ConverterResultRecord> records;
        bool suppress;
        std::string file;
        std::vector<int32_t> kept;
    };
    // A record of type 271 is never kept as an object, even when it has no text to give as a path.
    // Suppressing affects only the other records; the file is still taken.
    const Case cases[] = {
        {"a file and an object", {{271, {"/tmp/conv/a.qzi"}}, {5, {"x"}}}, false, "/tmp/conv/a.qzi", {5}},
        {"collecting suppressed", {{271, {"/tmp/conv/a.qzi"}}, {5, {"x"}}}, true, "/tmp/conv/a.qzi", {}},
        {"type 272, objects around it", {{7, {}}, {272, {"/tmp/conv/m.qzm"}}, {9, {}}}, false, "/tmp/conv/m.qzm",
         {7, 9}},
        {"a file record without its text", {{271, {}}, {3, {}}}, false, "", {3}},
        {"nothing reported", {}, false, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConverterLoadContext context;
        context.suppressCollect = c.suppress;
        EXPECT_TRUE(ConverterResultCallback(c.records.data(), int32_t(c.records.size()), context));
        EXPECT_EQ(context.convertedFile.IsEmpty() ? std::string() : context.convertedFile.ToString(), c.file);
        std::vector<int32_t> kept;
        for (const ConverterResultRecord& record : context.objects) kept.push_back(record.type);
        EXPECT_EQ(kept, c.kept);
    }
    // A negative count or no records change nothing; later calls add on.
    ConverterLoadContext context;
    // The same record passed twice must give two objects, so repeats are not merged.
    const ConverterResultRecord one{4, {}};
    EXPECT_TRUE(ConverterResultCallback(&one, -1, context));
    EXPECT_TRUE(ConverterResultCallback(nullptr, 3, context));
    EXPECT_TRUE(context.objects.empty());
    EXPECT_TRUE(ConverterResultCallback(&one, 1, context));
    EXPECT_TRUE(ConverterResultCallback(&one, 1, context));
    EXPECT_EQ(context.objects.size(), 2u);
}

} // namespace converter_object_count_test
