// The deferred deletion list acted on: what the program made goes, what the
// user owns stays whatever the list says, and a second running process keeps
// the list untouched.

#include "FolderTestEnvironment.h"

#include "formats/files/DeferredDeletions.h"
#include "platform/FileLock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace deferred_deletions_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void AppendU32(Bytes& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

Bytes Record(uint16_t kind, const std::string& text, uint32_t storedLength)
{
    Bytes out = {static_cast<uint8_t>(kind), static_cast<uint8_t>(kind >> 8), 0, 0};
    AppendU32(out, storedLength);
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

Bytes Record(uint16_t kind, const fs::path& path)
{
    return Record(kind, path.string(), uint32_t(path.string().size()));
}

Bytes Header(uint32_t magic = 0x60F6A4E3)
{
    Bytes out;
    AppendU32(out, magic);
    AppendU32(out, 256);
    return out;
}

fs::path ListFile() { return BPath::GetAutoListPath().ToFileSystemPath(); }

void WriteList(std::initializer_list<Bytes> parts)
{
    Bytes bytes;
    for (const Bytes& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    fs::create_directories(ListFile().parent_path());
    std::ofstream(ListFile(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The texts the list still names; empty when it is gone.
std::vector<std::string> Listed()
{
    std::ifstream in(ListFile(), std::ios::binary);
    const Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> texts;
    for (size_t at = 8; at + 8 <= b.size();) {
        const uint32_t n = uint32_t(b[at + 4]) | uint32_t(b[at + 5]) << 8;
        texts.emplace_back(reinterpret_cast<const char*>(&b[at + 8]), n);
        at += 8 + n;
    }
    return texts;
}

class DeferredDeletions : public testing::Test {
protected:
    void SetUp() override
    {
        env_.Set("XDG_CACHE_HOME", (env_.Root() / "cache").string());
        own_ = GetProgramTemporaryFolder();
        ASSERT_EQ(own_, env_.Root() / "cache" / "Tessaro");
        fs::create_directories(own_ / "MIDI");
        fs::create_directories(env_.Root() / "user");
    }
    fs::path File(const fs::path& path)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        return path;
    }
    fs::path User(const std::string& name) { return env_.Root() / "user" / name; }

    FolderTestEnvironment env_;
    fs::path own_;
};

// Dragged MIDI files and edited WAV copies go wherever they lie; a file of
// any other kind, and a folder outside the program's own, stay, and their
// records leave the list with the rest.
TEST_F(DeferredDeletions, WhatTheProgramMadeGoesAndTheUsersFilesStay)
{
    const fs::path dragged = File(own_ / "MIDI" / "groove.mid");
    const fs::path edited = File(User("kick-[1].wav"));
    const fs::path document = File(User("notes.txt"));
    const fs::path userFolder = User("project");
    File(userFolder / "song.qzi");
    const fs::path ownFolder = own_ / "scratch";
    File(ownFolder / "part.tmp");
    const fs::path link = User("linked.wav");
    fs::create_symlink(document, link);
    WriteList({Header(), Record(0, dragged), Record(0, edited), Record(0, document), Record(1, userFolder),
               Record(2, User("")), Record(1, ownFolder), Record(0, link), Record(7, User("notes.txt")),
               Record(0, User("never-made.wav"))});

    ProcessDeferredDeletions(false);

    EXPECT_FALSE(fs::exists(dragged));
    EXPECT_FALSE(fs::exists(edited));
    EXPECT_FALSE(fs::exists(ownFolder));
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the link went";
    EXPECT_TRUE(fs::exists(document)) << "and not what it named";
    EXPECT_TRUE(fs::exists(userFolder / "song.qzi"));
    EXPECT_TRUE(fs::is_directory(User("")));
    EXPECT_FALSE(fs::exists(ListFile())) << "nothing failed";
}

// An empty-folder record of a folder that still holds a file fails: at exit
// the list keeps that record alone for the next start; the start, asked to,
// drops the list anyway. The later of two records of one file goes first and
// takes the earlier with it.
TEST_F(DeferredDeletions, AFailureKeepsTheListAtExitButNotAtStart)
{
    const fs::path busy = own_ / "busy";
    const fs::path inside = File(busy / "left.mid");
    const fs::path dragged = File(own_ / "MIDI" / "a.mid");
    WriteList({Header(), Record(0, dragged), Record(2, busy), Record(0, dragged)});

    ProcessDeferredDeletions(false);
    EXPECT_FALSE(fs::exists(dragged));
    EXPECT_TRUE(fs::exists(inside));
    EXPECT_EQ(Listed(), std::vector<std::string>{busy.string()});

    ProcessDeferredDeletions(true);
    EXPECT_TRUE(fs::exists(inside));
    EXPECT_FALSE(fs::exists(ListFile()));
    ProcessDeferredDeletions(false); // the exit's call ends this process's mark
}

// A list with another header is dropped unread; a record of 512 bytes of text
// or more ends the reading, so that its text is never read as records.
TEST_F(DeferredDeletions, ADamagedListIsNeverReadPastTheDamage)
{
    const fs::path first = File(own_ / "MIDI" / "first.mid");
    const fs::path hidden = File(User("hidden.wav"));
    WriteList({Header(0x12345678), Record(0, first)});
    ProcessDeferredDeletions(false);
    EXPECT_TRUE(fs::exists(first));
    EXPECT_FALSE(fs::exists(ListFile()));

    const Bytes inner = Record(0, hidden);
    std::string text(inner.begin(), inner.end());
    text.resize(600, ' ');
    WriteList({Header(), Record(0, first), Record(0, text, uint32_t(text.size()))});
    ProcessDeferredDeletions(false);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::exists(hidden));
}

// Another process of the program holds its mark: its files are in use, so
// neither call deletes anything or touches the list.
TEST_F(DeferredDeletions, NothingGoesWhileAnotherProcessRuns)
{
    const fs::path dragged = File(own_ / "MIDI" / "live.mid");
    WriteList({Header(), Record(0, dragged)});
    fs::path lock = ListFile();
    lock += ".lock";
    std::ofstream(lock).close();
    // Locks belong to the open file, so a second one here stands for the other process.
    std::FILE* other = std::fopen(lock.c_str(), "r");
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(platform::lockWholeFile(platform::descriptorOf(other), false));

    ProcessDeferredDeletions(true);
    ProcessDeferredDeletions(false);
    EXPECT_TRUE(fs::exists(dragged));
    EXPECT_EQ(Listed(), std::vector<std::string>{dragged.string()});

    std::fclose(other);
    ProcessDeferredDeletions(false);
    EXPECT_FALSE(fs::exists(dragged));
}

} // namespace deferred_deletions_test
