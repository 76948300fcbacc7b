/*
 * Checks that several text spellings of a UUID read as the same value, that text with the wrong
 * number of hex digits is refused with a fixed message, and that generated ids are distinct and
 * carry version 4. Generation is exercised from four threads at once, through both the shared and
 * the plain generator.
 */
#include "productregistry/Uuid.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace OV::VT3;

TEST(RegistryUuid, TextFormsReadAndWrite)
{
    const Uuid expected = uuidFromText("01234567-89ab-cdef-0123-456789abcdef");
    for (const char* text : {"0123456789ABCDEF0123456789abcdef", "{01234567-89ab-cdef-0123-456789abcdef}",
                             "01234567 89ab cdef 0123 456789abcdef"})
        EXPECT_EQ(uuidFromText(text), expected) << text;
    EXPECT_EQ(uuidToText(expected), "01234567-89ab-cdef-0123-456789abcdef");
    // The word is six valid hex letters, so with 26 zeros it makes exactly 32 digits.
    EXPECT_NO_THROW(uuidFromText("decade" + std::string(26, '0')));
    for (const std::string& bad : {std::string(31, 'a'), std::string(33, 'a'), std::string(), std::string(100000, 'x')}) {
        try {
            uuidFromText(bad);
            ADD_FAILURE() << bad.size();
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "input string cannot be interpreted as UUID (must contain exactly 32 hex digits)");
        }
    }
}

TEST(RegistryUuid, NewIdsAreVersionFourAndDistinct)
{
    std::vector<Uuid> made(400);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&made, t] {
            // Thread t writes slots t * 100 to t * 100 + 99 of a vector sized beforehand, so the
            // threads need no lock.
            for (int i = 0; i < 50; ++i)
                made[t * 100 + i] = newSharedRandomUuid();
            for (int i = 50; i < 100; ++i)
                made[t * 100 + i] = newRandomUuid();
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<Uuid> distinct(made.begin(), made.end());
    EXPECT_EQ(distinct.size(), made.size());
    for (const Uuid& uuid : made) {
        const std::string text = uuidToText(uuid);
        // Counting hyphens, index 14 opens the third group (8 + 1 + 4 + 1) and index 19 the
        // fourth, where version and variant digits stand.
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
    }
}
