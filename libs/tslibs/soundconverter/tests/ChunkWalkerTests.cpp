// Sound-pack files written byte for byte (document header, chunk headers,
// stored payloads) into a temporary folder and walked from disk.

#include "tslibs/soundconverter/ChunkWalker.h"

#include "TempFolder.h"
#include "gp/FilePath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using OV::SND::ChunkWalker;
using OV::SND::ISoundFileReader;

namespace chunk_walker_test {

// An aggregate whose trailing members have defaults, so the tables can write {"info", 1} for a
// chunk with a value and {"slot", 0, true} for one without a payload.
struct PackChunk {
    // Exactly four characters plus the terminator, because PackWriter::tag views it as an array of
    // five chars.
    const char* tag;
    uint32_t value = 0;   // the payload: one u32 in the file's byte order
    bool empty = false;   // a chunk without payload
};

// Collects a pack's bytes in memory. Everything numeric, tags included, goes through value(), so
// the one flag given to the constructor sets the byte order of the whole file, whatever the order
// of the machine running the test.
class PackWriter {
public:
    explicit PackWriter(bool bigEndian) : bigEndian_(bigEndian) {}

    void value(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            // Picks which byte goes out at step i. For 0x01020304 the big-endian shifts 24, 16, 8,
            // 0 give 01 02 03 04, and the little-endian shifts 0, 8, 16, 24 give 04 03 02 01.
            const int shift = bigEndian_ ? 24 - 8 * i : 8 * i;
            bytes_.push_back(char((v >> shift) & 0xFF));
        }
    }
    // A tag is stored as a number, so a little-endian file holds its letters reversed: "clbd" lies
    // on disk as "dblc". The cast gives fourCharCode the five-char array it takes for a literal.
    void tag(const char* text) { value(OV::GP::fourCharCode(*reinterpret_cast<const char(*)[5]>(text))); }
    // Writes 60 bytes: a tag and a number (8), the 16-character signature, the kind in 32 bytes
    // and the version (4). StopsAtATruncatedPair counts its offsets from this 60, so a change here
    // must be made there too.
    void header(const char* kind, uint32_t version)
    {
        tag("-ov-");
        value(2);
        bytes_.append("#OV#CS#Document#");
        std::string padded(kind);
        // Fills a short kind with zero bytes and would cut a longer one, so that the version after
        // it stays at the same offset.
        padded.resize(32, '\0');
        bytes_.append(padded);
        value(version);
    }
    // Six 4-byte fields make a 24-byte header, with the chunk's own tag 8 bytes in; the payload
    // follows. Both size fields hold the same number because the payload is stored as it is: 4
    // with a value, 0 for an empty chunk.
    void chunk(const PackChunk& c)
    {
        tag("data");
        value(2);
        tag(c.tag);
        tag("none");
        value(c.empty ? 0 : 4);
        value(c.empty ? 0 : 4);
        if (!c.empty) value(c.value);
    }
    std::string bytes() const { return bytes_; }

private:
    bool bigEndian_;
    std::string bytes_;
};

// The defaults give a little-endian pack of the newest version that the walker takes, so a test
// names only what it wants to differ.
std::string soundPack(const std::vector<PackChunk>& chunks, uint32_t version = 325, bool bigEndian = false,
                      const char* kind = ChunkWalker::kSoundPackDocumentType)
{
    PackWriter writer(bigEndian);
    writer.header(kind, version);
    for (const PackChunk& c : chunks) writer.chunk(c);
    return writer.bytes();
}

// Turns a tag number back into its four letters, highest byte first, so that expectations can be
// written as text. It works on the number and not on file bytes, and so gives the same text for
// packs of either byte order.
std::string tagText(uint32_t tag)
{
    const char text[5] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), 0};
    return text;
}

// Records what it is handed; reads each chunk's value unless told otherwise.
class RecordingReader : public ISoundFileReader {
public:
    // Takes the opening chunk's value here, since that chunk is not handed to chunk(). An "info"
    // opening is the exception: it is also the first chunk visited, so its value is left in the
    // stream for chunk() to read.
    bool begin(uint32_t tag, OV::GP::Stream& stream, int32_t version) override
    {
        opening = tagText(tag);
        documentVersion = version;
        uint32_t value = 0;
        if (tag != OV::SND::chunkTag("info")) OV::SND::readTag(value, stream);
        return acceptOpening;
    }
    void enter(int32_t) override { ++entered; }
    int32_t chunk(uint32_t tag, OV::GP::Stream& stream, uint32_t size) override
    {
        const std::string text = tagText(tag);
        // Noted before the nested walk can run, so it shows which walker made this very call.
        walkersSeen.push_back(walker());
        const auto verdict = verdicts.find(text);
        const int32_t answer = verdict == verdicts.end() ? kGoOn : verdict->second;
        uint32_t value = 0;
        // The value is read only when the answer is kGoOn. For other verdicts, an empty chunk or
        // readNothing, it stays 0, which is why the expected lists show entries such as "slot=0".
        if (answer == kGoOn && size == 4 && !readNothing) OV::SND::readTag(value, stream);
        visited.push_back(text + "=" + std::to_string(value));
        // Runs after this chunk has been recorded, so the inner walk's visits come behind "nest=2"
        // in the list.
        if (nested && text == "nest") nestedResult = nested();
        return answer;
    }
    // Keeps each call and not just the last one, so a test can tell a missing end, an empty list,
    // from one that reported failure.
    void end(bool success) override { ends.push_back(success); }

    bool acceptOpening = true;
    bool readNothing = false;
    // Answer for each tag; a tag that is not listed gets kGoOn.
    std::map<std::string, int32_t> verdicts;
    std::function<int32_t()> nested;
    std::string opening;
    int32_t documentVersion = -1;
    int32_t entered = 0;
    int32_t nestedResult = -1;
    std::vector<std::string> visited;
    std::vector<bool> ends;
    std::vector<OV::SND::ChunkWalker*> walkersSeen;
};

// One walker and one stream serve all walkPack calls of a test, so the table-driven tests also
// show that both can be opened again after an earlier walk, even after one that failed.
class ChunkWalkerTest : public ::testing::Test {
protected:
    // Opens and walks the pack; the open's result must be 0.
    int32_t walkPack(const std::string& bytes, RecordingReader& reader, const std::string& name = "pack.qsp")
    {
        folder_.write(name, bytes);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and this method
        // has to return one. After a failed open the walk still runs, and both results are
        // reported.
        EXPECT_EQ(walker_.open(OV::GP::FilePath(folder_.file(name)), ChunkWalker::kSoundPackDocumentType,
                               ChunkWalker::kSoundPackHighestVersion, stream_),
                  ChunkWalker::kOpened);
        return walker_.walk(stream_, reader);
    }

    // Declared first and so destroyed last, after the stream that may still have a file in this
    // folder open.
    testing_support::TempFolder folder_;
    ChunkWalker walker_;
    OV::GP::CompressedFileStream stream_;
};


// The closing tag is the opening tag in capitals. Only the opening tag's own pair is counted: with
// "zsp " open, an inner "zsp " raises the depth, the first "ZSP " lowers it again and is visited,
// and the second ends the walk unvisited. An "info" opening has no partner, so that walk runs to
// the end of the file and "ZSP " is an ordinary chunk.
TEST_F(ChunkWalkerTest, VisitsTheTagPairsInOrderUpToTheClosingTag)
{
    struct Case {
        const char* name;
        std::vector<PackChunk> chunks;
        std::vector<std::string> visited;
    };
    // The values number the chunks, so a visited entry shows which of several equal tags was met.
    // The opening's 9 appears in no list because begin() takes it.
    const Case cases[] = {
        {"closing tag ends the walk",
         {{"zsp ", 9}, {"info", 1}, {"info", 2}, {"slot", 3}, {"ZSP ", 4}, {"info", 5}},
         {"info=1", "info=2", "slot=3"}},
        {"a nested opening tag needs its own closing tag",
         {{"zsp ", 9}, {"info", 1}, {"zsp ", 2}, {"zmid", 3}, {"ZSP ", 4}, {"ssnd", 5}, {"ZSP ", 6}, {"info", 7}},
         {"info=1", "zsp =2", "zmid=3", "ZSP =4", "ssnd=5"}},
        {"other pairs do not nest",
         {{"chan", 9}, {"info", 1}, {"slot", 2}, {"SLOT", 3}, {"CHAN", 4}, {"info", 5}},
         {"info=1", "slot=2", "SLOT=3"}},
        {"an info opening has no closing tag",
         {{"info", 1}, {"ZSP ", 2}, {"zsnd", 3}},
         {"info=1", "ZSP =2", "zsnd=3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingReader reader;
        // Version 300 differs from the newest one, so the check on documentVersion proves that the
        // number comes from the file.
        ASSERT_EQ(walkPack(soundPack(c.chunks, 300), reader), ChunkWalker::kWalked);
        EXPECT_EQ(reader.visited, c.visited);
        EXPECT_EQ(reader.documentVersion, 300);
        EXPECT_EQ(reader.entered, 1);
        EXPECT_EQ(reader.ends, std::vector<bool>{true});
    }
}

// A pack that breaks off is not an error: the walk ends after the last complete pair of tag and
// payload, returns kWalked and calls end(true). A chunk whose payload is cut is not handed to the
// handler at all.
TEST_F(ChunkWalkerTest, StopsAtATruncatedPair)
{
    const std::string whole = soundPack({{"zsp ", 9}, {"info", 1}, {"slot", 2}, {"zmid", 3}, {"ZSP ", 4}});
    const size_t chunkSize = 24 + 4;
    // 60 + 3 * 28 = 144, behind the header and the "zsp ", "info" and "slot" chunks. The three
    // lengths below are then 170, 154 and 144 bytes.
    const size_t thirdChunk = 60 + 3 * chunkSize; // where "zmid" starts
    struct Case {
        const char* name;
        size_t length;
    };
    const Case cases[] = {
        {"payload cut short", thirdChunk + 24 + 2},
        {"header cut short", thirdChunk + 10},
        {"nothing after the pair", thirdChunk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingReader reader;
        EXPECT_EQ(walkPack(whole.substr(0, c.length), reader), ChunkWalker::kWalked);
        EXPECT_EQ(reader.visited, (std::vector<std::string>{"info=1", "slot=2"}));
        EXPECT_EQ(reader.ends, std::vector<bool>{true});
    }
}

// The handler's answer steers the walk. kSkipChunk passes over the payload and goes on, and kStop
// ends the walk as a success. The answers 0 and 7 are neither of these nor kGoOn and make it fail,
// with end(false).
TEST_F(ChunkWalkerTest, VerdictsSkipStopOrFail)
{
    const std::vector<PackChunk> chunks = {{"zsp ", 9}, {"info", 1}, {"slot", 2}, {"zmid", 3}, {"ZSP ", 4}};
    struct Case {
        const char* tag;
        int32_t verdict;
        int32_t result;
        std::vector<std::string> visited;
    };
    const Case cases[] = {
        {"slot", ISoundFileReader::kSkipChunk, ChunkWalker::kWalked, {"info=1", "slot=0", "zmid=3"}},
        {"slot", ISoundFileReader::kStop, ChunkWalker::kWalked, {"info=1", "slot=0"}},
        {"slot", 0, ChunkWalker::kWalkFailed, {"info=1", "slot=0"}},
        {"zmid", 7, ChunkWalker::kWalkFailed, {"info=1", "slot=2", "zmid=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.verdict));
        RecordingReader reader;
        reader.verdicts[c.tag] = c.verdict;
        EXPECT_EQ(walkPack(soundPack(chunks), reader), c.result);
        EXPECT_EQ(reader.visited, c.visited);
        EXPECT_EQ(reader.ends, std::vector<bool>{c.result == ChunkWalker::kWalked});
    }
}

// The walker finds the next chunk from the chunk's size and not from what the handler read. Four
// unread bytes after "info" and an empty "slot" must both lead to the right next tag.
TEST_F(ChunkWalkerTest, AHandlerThatReadsNothingStillMovesOn)
{
    RecordingReader reader;
    reader.readNothing = true;
    EXPECT_EQ(walkPack(soundPack({{"zsp ", 9}, {"info", 1}, {"slot", 0, true}, {"zmid", 3}, {"ZSP ", 4}}), reader),
              ChunkWalker::kWalked);
    EXPECT_EQ(reader.visited, (std::vector<std::string>{"info=0", "slot=0", "zmid=0"}));
}

// end() pairs with enter(): a handler that refuses the opening gets neither call. When the chunk
// after the opening is not "info", begin() has already run, yet nothing is visited and end() is
// not called.
TEST_F(ChunkWalkerTest, RefusedOpeningOrMissingInfoEndsWithoutTheHandlersEnd)
{
    RecordingReader refusing;
    refusing.acceptOpening = false;
    EXPECT_EQ(walkPack(soundPack({{"zsp ", 9}, {"info", 1}}), refusing), ChunkWalker::kWalkFailed);
    EXPECT_EQ(refusing.entered, 0);
    EXPECT_TRUE(refusing.ends.empty());

    RecordingReader reader;
    EXPECT_EQ(walkPack(soundPack({{"zsp ", 9}, {"slot", 1}, {"ZSP ", 2}}), reader), ChunkWalker::kNoInfoChunk);
    EXPECT_EQ(reader.opening, "zsp ");
    EXPECT_TRUE(reader.visited.empty());
    EXPECT_TRUE(reader.ends.empty());
    // The early return also has to undo the links between handler, walker and stream; otherwise
    // the handler would keep pointing at a walker that is no longer walking.
    EXPECT_EQ(reader.walker(), nullptr);
    EXPECT_EQ(walker_.stream(), nullptr);
}

TEST_F(ChunkWalkerTest, OpenChecksTheHeaderAndTakesTheByteOrder)
{
    struct Case {
        const char* name;
        std::string bytes;
        int32_t result;
    };
    // 325 is the limit passed to open, so 325 passes and 326 does not. The pack of another type
    // uses version 300, so that its type alone can be what is refused. An empty file exists and
    // opens, and therefore counts as a bad header.
    const Case cases[] = {
        {"newest version", soundPack({{"info", 1}}, 325), ChunkWalker::kOpened},
        {"version too high", soundPack({{"info", 1}}, 326), ChunkWalker::kVersionTooHigh},
        {"another document type", soundPack({{"info", 1}}, 300, false, "#OV#Quoz#Other#"), ChunkWalker::kBadHeader},
        {"not a chunk document", "<soundinfo version=\"400\"/>", ChunkWalker::kBadHeader},
        {"empty file", "", ChunkWalker::kBadHeader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder_.write("case.qsp", c.bytes);
        ChunkWalker walker;
        OV::GP::CompressedFileStream stream;
        EXPECT_EQ(walker.open(OV::GP::FilePath(folder_.file("case.qsp")), ChunkWalker::kSoundPackDocumentType, 325,
                              stream),
                  c.result);
    }
    // A file that does not exist has its own result, apart from the bad header of an empty one.
    ChunkWalker walker;
    OV::GP::CompressedFileStream stream;
    EXPECT_EQ(walker.open(OV::GP::FilePath(folder_.file("missing.qsp")), ChunkWalker::kSoundPackDocumentType, 325,
                          stream),
              ChunkWalker::kCannotOpen);

    // A big-endian pack reads its values in its own order.
    RecordingReader reader;
    // The value has four different bytes, so a wrong order shows: 0x01020304 is 16909060, while
    // the same bytes read the other way round would give 67305985.
    EXPECT_EQ(walkPack(soundPack({{"zsnd", 9}, {"info", 0x01020304}, {"ZSND", 0}}, 325, true), reader, "be.qsp"),
              ChunkWalker::kWalked);
    EXPECT_EQ(reader.visited, std::vector<std::string>{"info=" + std::to_string(0x01020304)});
}

// A handler reading on past the last chunk meets the document's end: no tag
// there, and the pack is not taken for damaged.
TEST_F(ChunkWalkerTest, NoTagIsReadPastTheDocumentsEnd)
{
    folder_.write("pack.qsp", soundPack({{"info", 7}}));
    ASSERT_EQ(walker_.open(OV::GP::FilePath(folder_.file("pack.qsp")), ChunkWalker::kSoundPackDocumentType,
                           ChunkWalker::kSoundPackHighestVersion, stream_),
              ChunkWalker::kOpened);
    uint32_t value = 0;
    // No walker is at work here. After open the stream stands at the first chunk's payload, so the
    // first read gives the 7 of "info" without any header being read by hand.
    EXPECT_TRUE(OV::SND::readTag(value, stream_));
    EXPECT_EQ(value, 7u);
    EXPECT_FALSE(OV::SND::readTag(value, stream_));
    EXPECT_EQ(stream_.storage()->state(), OV::GP::kStateEnd);
}

// One handler serves both walks, so its lists show the order: the inner "info=5" falls between
// "nest=2" and "slot=3". During the inner walk walker() is the inner one, afterwards the outer one
// again, and null once the outer walk is over.
TEST_F(ChunkWalkerTest, WalksNestAndRestoreTheHandlersWalker)
{
    folder_.write("inner.qsp", soundPack({{"info", 5}}));
    ChunkWalker inner;
    // The inner walk needs its own stream, because the outer one is still in the middle of its
    // chunks when nested() is called.
    OV::GP::CompressedFileStream innerStream;
    RecordingReader reader;
    reader.nested = [&] {
        EXPECT_EQ(inner.open(OV::GP::FilePath(folder_.file("inner.qsp")), ChunkWalker::kSoundPackDocumentType, 325,
                             innerStream),
                  ChunkWalker::kOpened);
        return inner.walk(innerStream, reader);
    };
    EXPECT_EQ(walkPack(soundPack({{"zsp ", 9}, {"info", 1}, {"nest", 2}, {"slot", 3}, {"ZSP ", 4}}), reader),
              ChunkWalker::kWalked);
    EXPECT_EQ(reader.nestedResult, ChunkWalker::kWalked);
    EXPECT_EQ(reader.visited, (std::vector<std::string>{"info=1", "nest=2", "info=5", "slot=3"}));
    EXPECT_EQ(reader.walkersSeen, (std::vector<ChunkWalker*>{&walker_, &walker_, &inner, &walker_}));
    EXPECT_EQ(reader.ends, (std::vector<bool>{true, true}));
    EXPECT_EQ(reader.walker(), nullptr);
}


// A sound pack through the project's own chunk writer, one chunk per tag.
bool writePackWithTheChunkWriter(const std::string& path, const std::vector<PackChunk>& chunks, int32_t byteOrder,
                                 uint32_t method)
{
    OV::GP::CompressedFileStream stream;
    if (!stream.open(OV::GP::FilePath(path), OV::GP::kModeWrite, ChunkWalker::kSoundPackDocumentType, 320))
        return false;
    // Set before the first value is written, so that the whole content has one order. Order 1 puts
    // the low byte first and 2 the high byte first, as the search for the "clbd" tag below relies
    // on.
    stream.setFileByteOrder(byteOrder);
    OV::GP::CompressedStorage& storage = stream.compressedStorage();
    storage.setMethod(method);
    for (const PackChunk& c : chunks) {
        // The kind is set before the value, and finishBlock closes the chunk after it. Without a
        // finish for each value, several values could share one chunk and the tags would no longer
        // match them.
        storage.setChunkKind(OV::GP::fourCharCode(*reinterpret_cast<const char(*)[5]>(c.tag)));
        stream.writeUInt32(c.value);
        if (!storage.finishBlock()) return false;
    }
    // Asked before close, while the state still belongs to the writing.
    const bool good = stream.isGood();
    stream.close();
    return good;
}


// The bytes made by hand above could share a mistake with the walker, so here the project's writer
// makes the packs. The inner "zifx" pair is visited, the second "ZIFX" closes the walk and the
// last "info" is not reached.
TEST_F(ChunkWalkerTest, PacksFromTheChunkWriterWalkInEveryByteOrderAndMethod)
{
    const std::vector<PackChunk> chunks = {{"zifx", 9}, {"info", 1}, {"zifx", 2}, {"ZIFX", 3}, {"clbd", 4},
                                           {"ZIFX", 5}, {"info", 6}};
    struct Case {
        int32_t byteOrder;
        uint32_t method;
    };
    const Case cases[] = {{1, OV::GP::CompressedStorage::kMethodNone},
                          {2, OV::GP::CompressedStorage::kMethodNone},
                          {1, OV::GP::CompressedStorage::kMethodZlib},
                          {2, OV::GP::CompressedStorage::kMethodZlib}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.byteOrder) + " " + std::to_string(c.method));
        const std::string path = folder_.file("written.qsp");
        ASSERT_TRUE(writePackWithTheChunkWriter(path, chunks, c.byteOrder, c.method));
        RecordingReader reader;
        ChunkWalker walker;
        OV::GP::CompressedFileStream stream;
        ASSERT_EQ(walker.open(OV::GP::FilePath(path), ChunkWalker::kSoundPackDocumentType,
                              ChunkWalker::kSoundPackHighestVersion, stream),
                  ChunkWalker::kOpened);
        EXPECT_EQ(walker.documentVersion(), 320);
        EXPECT_EQ(walker.walk(stream, reader), ChunkWalker::kWalked);
        EXPECT_EQ(reader.visited, (std::vector<std::string>{"info=1", "zifx=2", "ZIFX=3", "clbd=4"}));

        // Cut inside the "clbd" chunk: the walk ends after the pair before it.
        const std::string bytes = folder_.read("written.qsp");
        // The tag is stored as a number, so with order 1 its letters lie reversed in the file. The
        // position found is the start of the tag in both orders.
        const size_t clbd = bytes.rfind(c.byteOrder == 1 ? "dbl" : "clbd");
        ASSERT_NE(clbd, std::string::npos);
        RecordingReader cut;
        // The tag sits 8 bytes into its 24-byte header: keep the header and two payload bytes.
        EXPECT_EQ(walkPack(bytes.substr(0, clbd + 16 + 2), cut, "cut.qsp"), ChunkWalker::kWalked);
        EXPECT_EQ(cut.visited, (std::vector<std::string>{"info=1", "zifx=2", "ZIFX=3"}));
    }
}

} // namespace
