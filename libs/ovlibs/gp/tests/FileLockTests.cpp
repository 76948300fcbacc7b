/*
 * Checks which handles on one file may hold its lock at the same time, all within a single
 * process. The tests open several handles through the fixture and take turns locking and unlocking
 * them. The lock stays with the open handle and not with the FileLock object: many calls go
 * through a temporary FileLock, and the lock is still held after that temporary is gone. The
 * fixture keeps each handle it opened and closes them after the test body.
 */
#include "gp/FileLock.h"

#include "TempFolder.h"
#include "platform/FileLock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using OV::GP::FileLock;

namespace {

class FileLockTest : public ::testing::Test {
protected:
    void SetUp() override { temp.write("locked.bin", "content"); }
    // Runs before the fixture's members are destroyed, so the handles are closed while the temp
    // folder object still exists. Closing also ends locks that a test still holds.
    void TearDown() override
    {
        for (std::FILE* f : open)
            std::fclose(f);
    }

    std::FILE* openFile(const char* mode)
    {
        std::FILE* f = std::fopen(temp.file("locked.bin").c_str(), mode);
        EXPECT_NE(f, nullptr);
        open.push_back(f);
        return f;
    }

    testing_support::TempFolder temp;
    std::vector<std::FILE*> open;
};

TEST_F(FileLockTest, SecondHandleIsRefusedWhileTheFirstHoldsTheFile)
{
    std::FILE* first = openFile("r+b");
    std::FILE* second = openFile("r+b");
    FileLock a(first);
    FileLock b(second);
    ASSERT_TRUE(a.tryLock());
    EXPECT_FALSE(b.tryLock()); // another handle of the same process
    // A lock can be built from a descriptor alone, and it meets the same refusal as one built from
    // the FILE.
    EXPECT_FALSE(FileLock(nullptr, platform::descriptorOf(second)).tryLock());
    EXPECT_TRUE(a.unlock());
    EXPECT_TRUE(b.tryLock());
    EXPECT_FALSE(a.tryLock());
    EXPECT_TRUE(b.unlock());
}

TEST_F(FileLockTest, ReadOnlyHandlesExcludeWriters)
{
    std::FILE* writer = openFile("r+b");
    std::FILE* reader = openFile("rb");
    std::FILE* otherReader = openFile("rb");
    ASSERT_TRUE(FileLock(writer).tryLock());
    EXPECT_FALSE(FileLock(reader).tryLock());
    ASSERT_TRUE(FileLock(writer).unlock());

    // A handle opened only for reading can take the lock too. It keeps the writer out but lets
    // another reader in.
    ASSERT_TRUE(FileLock(reader).tryLock());
    EXPECT_FALSE(FileLock(writer).tryLock());
    EXPECT_TRUE(FileLock(otherReader).tryLock()); // readers share
}

TEST_F(FileLockTest, LockWaitsForTheHolder)
{
    std::FILE* first = openFile("r+b");
    std::FILE* second = openFile("r+b");
    ASSERT_TRUE(FileLock(first).lock());

    // Guards events, which both threads append to.
    std::mutex mutex;
    std::vector<std::string> events;
    const auto note = [&](const char* event) {
        std::lock_guard lock(mutex);
        events.push_back(event);
    };
    std::thread waiter([&] {
        // lock() blocks this thread until the first handle gives up the file, so the note below it
        // cannot come earlier.
        const bool locked = FileLock(second).lock();
        note(locked ? "second locked" : "second failed");
    });
    // Give the waiter a chance to block; the order below holds however long it takes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Noted before the unlock on purpose: the other way round, the waiter could get the lock and
    // add its note first.
    note("first unlocking");
    ASSERT_TRUE(FileLock(first).unlock());
    // After the join only this thread is left, so events can be read without the mutex.
    waiter.join();
    EXPECT_EQ(events, (std::vector<std::string>{"first unlocking", "second locked"}));
}

TEST_F(FileLockTest, NothingToLock)
{
    // With neither a FILE nor a descriptor, each call reports failure, unlock() included.
    FileLock none(nullptr, -1);
    EXPECT_FALSE(none.lock());
    EXPECT_FALSE(none.tryLock());
    EXPECT_FALSE(none.unlock());
}

} // namespace
