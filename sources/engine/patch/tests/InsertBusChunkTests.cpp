/*
 * Checks how an insert bus and its effect chain are stored as chunks and read back. OldBus builds
 * older bus streams by hand, taking the chain as a callback so that each test can supply a valid
 * or a wrong one. The two chain helpers write the same eight empty slots, either as a bare record
 * or wrapped in a chunk. Current data instead makes a full round trip through the bus's own
 * writer.
 */
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/parblocks/tests/ChunkTestStream.h"
#include "engine/patch/BInsertBus.h"

#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"

#include <gtest/gtest.h>

namespace {

using chunk_test::Bytes;

class InsertBusChunkTest : public EngineTest {};

// A structured bus chunk of an older version whose chain is written by `chain`.
Bytes OldBus(uint16_t version, const std::function<void(OV::GP::Stream&)>& chain)
{
    // The body is captured first because its length has to stand in front of it.
    const auto section = [](OV::GP::Stream& s, const std::function<void(OV::GP::Stream&)>& body) {
        const Bytes bytes = chunk_test::Capture(body);
        s.writeUInt32(static_cast<uint32_t>(bytes.size()));
        s.writeBytes(bytes.data(), bytes.size());
    };
    // The record is a flag byte and the version, followed by three sized sections in fixed order:
    // an empty main section, the levels, and the effect chain.
    const Bytes record = chunk_test::Capture([&](OV::GP::Stream& s) {
        s.writeUInt8(1);
        s.writeUInt16(version);
        section(s, [](OV::GP::Stream&) {});
        section(s, [&](OV::GP::Stream& e) {
            e.writeWString("Old");
            e.writeFloat(0.25f);
            e.writeFloat(-0.5f);
            // The output field exists only from version 17 on. A version 16 stream ends after pan,
            // so the reader must not look for it there.
            if (version >= 17)
                e.writeInt32(4);
        });
        section(s, chain);
    });
    return chunk_test::Capture([&](OV::GP::Stream& s) {
        s.writeUInt16(BInsertBus::kChunkId);
        s.writeUInt32(static_cast<uint32_t>(record.size()));
        s.writeBytes(record.data(), record.size());
    });
}

// Writes the chain without a chunk id or size: a zero flag byte, the version, then one zero byte
// for each of the eight empty slots.
void EmptyChainRecord(OV::GP::Stream& s, uint16_t version)
{
    s.writeUInt8(0);
    s.writeUInt16(version);
    for (int i = 0; i < 8; ++i)
        s.writeUInt8(0);
}

Bytes EmptyChainChunk(uint16_t id)
{
    return chunk_test::PlainChunk(id, 18, [](OV::GP::Stream& s) {
        for (int i = 0; i < 8; ++i)
            s.writeUInt8(0);
    });
}

TEST_F(InsertBusChunkTest, RoundTripKeepsLevelsOutputAndChain)
{
    BInsertBus bus;
    ASSERT_TRUE(bus.Attach(nullptr, 3));
    bus.name = "Drums";
    bus.volume = 0.7f;
    bus.pan = 0.25f;
    bus.output = 2;
    BParFX* fx = bus.effects.ResetSlot(2);
    ASSERT_NE(fx, nullptr);
    fx->effectType = BParFX::kCompressor;
    fx->outputLevel = 0.4f;
    fx->compressor.values[0] = 0.123f;
    // The slot holds a parameter object but no effect, so it comes back as null and not as an
    // object with defaults.
    ASSERT_NE(bus.effects.ResetSlot(5), nullptr);  // no effect in it: stored empty
    const Bytes bytes = chunk_test::WriteAsChunk(bus);
    // Writing twice must give identical bytes, which also shows that writing does not change the
    // bus.
    EXPECT_EQ(bytes, chunk_test::WriteAsChunk(bus));

    BInsertBus read;
    ASSERT_TRUE(read.Attach(nullptr, 0));
    ASSERT_NE(read.effects.ResetSlot(0), nullptr);  // emptied by the read
    chunk_test::ReadAsChunk(bytes, read);
    EXPECT_EQ(read.name, "Drums");
    EXPECT_EQ(read.volume, 0.7f);
    // The file holds one volume; reading must set the current volume to it too.
    EXPECT_EQ(read.currentVolume, 0.7f);
    EXPECT_EQ(read.pan, 0.25f);
    EXPECT_EQ(read.output, 2);
    EXPECT_EQ(read.effects[0], nullptr);
    EXPECT_EQ(read.effects[5], nullptr);
    ASSERT_NE(read.effects[2], nullptr);
    EXPECT_EQ(read.effects[2]->effectType, BParFX::kCompressor);
    EXPECT_EQ(read.effects[2]->outputLevel, 0.4f);
    EXPECT_EQ(read.effects[2]->compressor.values[0], 0.123f);
}

TEST_F(InsertBusChunkTest, OlderVersionsLoad)
{
    struct Case {
        uint16_t version;
        bool bareChain;
    };
    // Version 1 stores the chain as a bare record, while 16 and 17 wrap it in a chunk with id 58.
    for (const Case c : {Case{1, true}, Case{16, false}, Case{17, false}}) {
        SCOPED_TRACE(c.version);
        const Bytes bytes = OldBus(c.version, [&](OV::GP::Stream& s) {
            if (c.bareChain)
                EmptyChainRecord(s, 18);
            else
                s.writeBytes(EmptyChainChunk(58).data(), EmptyChainChunk(58).size());
        });
        BInsertBus bus;
        ASSERT_TRUE(bus.Attach(nullptr, 1));
        chunk_test::ReadAsChunk(bytes, bus);
        EXPECT_EQ(bus.name, "Old");
        EXPECT_EQ(bus.volume, 0.25f);
        EXPECT_EQ(bus.pan, -0.5f);
        // Version 17 supplies the 4 written by OldBus; the older two leave the output at its
        // default of -1.
        EXPECT_EQ(bus.output, c.version >= 17 ? 4 : -1);
    }
}

TEST_F(InsertBusChunkTest, WrongChainIdOrVersionIsRefused)
{
    BInsertBus bus;
    ASSERT_TRUE(bus.Attach(nullptr, 1));
    // The chain itself is well formed and differs from a good one only in its id, 59 in place of
    // 58.
    const Bytes wrongId = OldBus(17, [](OV::GP::Stream& s) {
        const Bytes chain = EmptyChainChunk(59);
        s.writeBytes(chain.data(), chain.size());
    });
    EXPECT_THROW(chunk_test::ReadAsChunk(wrongId, bus), SER::BWrongChunk);
    EXPECT_THROW(chunk_test::ReadAsChunk(OldBus(15, [](OV::GP::Stream&) {}), bus), SER::BUnknownVersion);
}

TEST_F(InsertBusChunkTest, PresetChainOfVersion17SkipsTheSlotValue)
{
    const Bytes bytes = chunk_test::Capture([](OV::GP::Stream& s) {
        s.writeUInt8(0);
        s.writeUInt16(17);
        for (int i = 0; i < 8; ++i) {
            s.writeUInt8(0);
            s.writeInt32(99);
        }
        // Each slot takes 1 + 4 bytes, so this marker comes after 3 + 8 x 5 = 43 bytes. Reading it
        // back correctly shows that the extra value was skipped in each slot.
        s.writeInt32(0x5A5A);  // what follows the chain
    });
    BParameterArraySer<BParFX, 8> chain;
    PatchStreamContext context;
    // The flag must be set before reading, because the chain gets to know through the context that
    // it belongs to a preset.
    context.presetFlag = true;
    chunk_test::ReadFrom(bytes, [&](OV::GP::Stream& s) {
        SER::ReadSerializable(s, chain, &context);
        EXPECT_EQ(s.readInt32(), 0x5A5A);
    });
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(chain[i], nullptr);
}

} // namespace
