/*
 * Checks that the modulation parameter blocks survive writing and reading as chunks, accept older
 * chunk versions, and refuse or bound bad stored values. Blocks go to bytes through ChunkBytes and
 * come back through ReadBytes, so most checks compare byte vectors rather than fields. PlainChunk
 * frames hand-written bodies for versions and values that the writers used here would not give.
 * Cases supplies the same set of blocks to the round trip test and to the damaged stream test,
 * while FillAssignments gives the modulator blocks their entries. The tests share no state: each
 * builds its own blocks, and SetDefaults runs before a standalone block is filled or read into.
 */
#include "engine/parblocks/BModCurve.h"
#include "engine/parblocks/BModTable.h"
#include "engine/parblocks/BParEnv.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/parblocks/BParModKinds.h"
#include "engine/parblocks/BParameterArraySer.h"
#include "engine/parblocks/tests/ChunkTestStream.h"

#include "formats/serialization/BSerError.h"
#include "formats/serialization/SerializeChunks.h"
#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the block as one chunk into a growing memory stream and copies out what lies before the
// write position, since the buffer itself may be larger than the data. EXPECT is used rather than
// ASSERT because a fatal gtest assertion needs a function returning void.
Bytes ChunkBytes(SER::BSerializable& block)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.open(OV::GP::kModeUpdate, 256, 2.0f));
    SER::WriteChunk(stream, block, nullptr);
    const uint64_t size = stream.memory().position();
    return Bytes(stream.memory().data(), stream.memory().data() + size);
}

// Copies the bytes into a memory stream and reads one chunk from it into the block. Errors thrown
// by ReadChunk pass through to the caller, which the EXPECT_THROW checks below depend on. A failed
// ASSERT leaves only this function, and the calling test goes on.
void ReadBytes(const Bytes& bytes, SER::BSerializable& block)
{
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 256, 2.0f));
    stream.writeBytes(bytes.data(), bytes.size());
    // Writing left the position at the end, so without this rewind the read would start past the
    // data.
    stream.memory().seek(0, 0);
    SER::ReadChunk(stream, block, nullptr);
}

// Body bytes of a plain block, framed as a chunk with the given version.
Bytes PlainChunk(uint16_t id, uint16_t version, const std::function<void(OV::GP::Stream&)>& body)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.open(OV::GP::kModeUpdate, 256, 2.0f));
    body(stream);
    const uint64_t bodySize = stream.memory().position();
    Bytes out;
    // Appends the lowest given number of bytes of the value, low byte first, whatever the byte
    // order of the host.
    auto put = [&out](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    // The header is a 2 byte id, a 4 byte size, one zero byte and a 2 byte version. The size
    // counts what follows it, so 3 is added for the zero byte and the version. A glide body of 8
    // bytes with version 81 gives 0B 00, then 0B 00 00 00, then 00, then 51 00, and 17 bytes in
    // all.
    put(id, 2);
    put(bodySize + 3, 4);
    put(0, 1);
    put(version, 2);
    out.insert(out.end(), stream.memory().data(), stream.memory().data() + bodySize);
    return out;
}

void FillAssignments(BParModBase& block)
{
    block.assignmentCount = 3;
    const int32_t kinds[] = {27, 2, 131};  // value E stored, not stored, stored
    for (int32_t i = 0; i < 3; ++i) {
        BModAssignment& entry = block.assignments[i];
        entry.targetKind = kinds[i];
        entry.intensity = -0.25f * (i + 1);
        entry.shapeReference = static_cast<uint16_t>(100 + i);
        entry.flags = static_cast<uint8_t>(i + 1);
        entry.option699 = static_cast<uint16_t>(7 * i);
        // Target 2 does not store its qualifier, so what a reader ends up with cannot come from
        // the stream. 255 is what the field comparison expects to find there after a read; the
        // other two entries carry 0 and 2.
        entry.qualifier = static_cast<uint8_t>(entry.targetKind == 2 ? 255 : i);
        entry.storedFlag = i == 1;
        block.assignmentNames[i] = "entry " + std::to_string(i);
    }
    // UseTable and UseCurve have to come before the casts, which dereference the table and curve
    // pointers directly.
    block.assignments[0].UseTable();
    static_cast<BModTable*>(block.assignments[0].table.get())->values[5] = 0.75f;
    block.assignments[2].UseCurve();
    auto* curve = static_cast<BModCurve*>(block.assignments[2].curve.get());
    curve->pointCount = 3;
    // Index 2 is the last point that a pointCount of 3 takes in, so a reader that stops one point
    // early would lose these values.
    curve->points[2] = {0.5f, 0.25f, -0.5f};
    curve->active = 0;
}

// Every kind block with values off its defaults, read back into a fresh
// block: the re-written bytes are those first written, and a second writer
// gives the same bytes.
struct Case {
    // Label shown by SCOPED_TRACE, which tells the cases apart when a check inside the loop fails.
    const char* name;
    // Builds a new block on each call, so the tests can hold several independent copies: filled
    // gives the changed values, otherwise the plain starting state. Two calls with the same
    // argument must give blocks that write the same bytes.
    std::function<std::unique_ptr<SER::BSerializable>(bool filled)> make;
};

// Each factory makes a concrete block and hands it out as a BSerializable, so the tests need not
// know its type. A new kind of block added here is covered by the round trip test and, unless it
// derives from BParModBase, by the damaged stream test too.
std::vector<Case> Cases()
{
    return {
        {"AHDSR", [](bool filled) {
             auto b = std::make_unique<BParEnv_AHDSR>();
             b->SetDefaults();
             if (filled) {
                 for (int i = 0; i < BParEnv_AHDSR::kValueCount; ++i)
                     b->values[i] = 3.5f + i;
                 b->option681 = 1;
                 b->decaySync.synced = true;
                 b->decaySync.SetUnitCode(5);
             }
             return b;
         }},
        {"ZQ3", [](bool filled) {
             auto b = std::make_unique<BParEnv_ZQ3>();
             b->SetDefaults();
             if (filled) {
                 // 31 is the index of the last stage, not a count, so all 32 stages are in use and
                 // the arrays are filled to their ends.
                 b->lastStage = 31;
                 for (int i = 0; i < 32; ++i)
                     {
                     b->times[i] = 10.0f * i;
                     b->levels[i] = 0.01f * i;
                     b->curves[i] = -0.5f;
                 }
                 b->value = 4;
                 b->stageIndex = 9;
             }
             return b;
         }},
        {"DBD", [](bool filled) {
             auto b = std::make_unique<BParEnv_DBD>();
             b->SetDefaults();
             if (filled) {
                 b->values[BParEnv_DBD::Break] = -0.5f;
                 b->option680 = true;
                 b->decay2Sync.synced = true;
             }
             return b;
         }},
        {"LFO multi", [](bool filled) {
             auto b = std::make_unique<BParLFO>();
             b->SetDefaults();
             if (filled) {
                 // This waveform stores mix levels in the current version, which the older LFO
                 // body further down lacks, so the longer form of the body gets its round trip
                 // here.
                 b->waveform = BParLFO::kMultiDigital;
                 for (int i = 0; i < BParLFO::kValueCount; ++i)
                     b->values[i] = 0.1f * (i + 1);
                 b->option673 = false;
             }
             return b;
         }},
        {"Arp", [](bool filled) {
             auto b = std::make_unique<BParArp>();
             b->SetDefaults();
             if (filled) {
                 // Uses the full 32 steps and changes the last one, so a loop that ends early
                 // would show up as a byte difference.
                 b->stepCount = 32;
                 b->steps[31] = -1.0f;
                 b->rate = 2.5f;
                 b->option684 = true;
             }
             return b;
         }},
        {"EnvF", [](bool filled) {
             auto b = std::make_unique<BParEnvF>();
             b->SetDefaults();
             if (filled)
                 b->values[BParEnvF::Adapt] = -3.0f;
             return b;
         }},
        {"Glide", [](bool filled) {
             auto b = std::make_unique<BParGlide>();
             b->SetDefaults();
             if (filled) {
                 b->mode = BParGlide::kTime;
                 b->values[0] = 99.0f;
             }
             return b;
         }},
        {"Env wrapper", [](bool filled) {
             auto b = std::make_unique<BParEnv>();
             b->SetDefaults();
             if (filled) {
                 // The wrapper holds several envelopes and envelopeType picks one of them, so the
                 // changed value is placed in the DBD envelope that the type names.
                 b->envelopeType = BParEnv::kDBD;
                 b->dbd.values[BParEnv_DBD::Decay1] = 1234.0f;
             }
             return b;
         }},
        {"Internal", [](bool filled) {
             auto b = std::make_unique<BParInternalMod>();
             b->SetDefaults();
             if (filled) {
                 FillAssignments(*b);
                 // The kind has to match the member that is filled: the step modulator goes with
                 // arp, as kLFO goes with lfo and kEnvelope with env in the slot array test.
                 b->modulatorKind = BParInternalMod::kStepModulator;
                 b->arp.steps[0] = 0.125f;
                 b->name = "LFO two";
                 b->bypassed = 1;
                 b->storedFlagB = 1;
                 b->sourceIndex = 5;
             }
             return b;
         }},
        {"External controller", [](bool filled) {
             auto b = std::make_unique<BParExternalMod>();
             b->SetDefaults();
             b->ResetSource();
             if (filled) {
                 FillAssignments(*b);
                 b->name = "Mod wheel";
                 b->sourceClass = BParExternalMod::kSource;
                 b->sourceKind = BParExternalMod::kController;
                 // A negative number and an operand with two different bytes, 0x12 and 0x34, would
                 // reveal a lost sign or a wrong field width.
                 b->controllerNumber = -5;
                 b->kindOperand = 0x1234;
                 b->storedBytes[1] = 9;
                 b->storedValue = 77;
             }
             return b;
         }},
        {"External script value", [](bool filled) {
             auto b = std::make_unique<BParExternalMod>();
             b->SetDefaults();
             b->ResetSource();
             if (filled) {
                 b->sourceClass = BParExternalMod::kSource;
                 b->sourceKind = BParExternalMod::kScriptValue;
                 b->scriptValueIndex = 3;
             }
             return b;
         }},
    };
}

// Works in three steps: filled blocks must differ from default ones, two filled blocks must give
// equal bytes, and a default block that has read those bytes must write them again.
TEST(BParModChunks, EveryBlockKindReadsBackWhatWasWritten)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        auto filled = c.make(true);
        const Bytes written = ChunkBytes(*filled);
        // If both were equal, the last check would pass even for a reader that takes nothing from
        // the stream.
        EXPECT_NE(written, ChunkBytes(*c.make(false))) << "values must differ from the defaults";
        // A second block built the same way must match, which rules out addresses or uninitialised
        // memory in the output.
        EXPECT_EQ(written, ChunkBytes(*c.make(true)));
        auto read = c.make(false);
        ReadBytes(written, *read);
        EXPECT_EQ(ChunkBytes(*read), written);
    }
}

// Compares the fields one by one, because comparing written bytes alone cannot notice a field that
// the writer leaves out.
TEST(BParModChunks, AssignmentsKeepTheirFieldsAndShapes)
{
    auto source = std::make_unique<BParExternalMod>();
    source->SetDefaults();
    source->ResetSource();
    FillAssignments(*source);
    auto read = std::make_unique<BParExternalMod>();
    read->SetDefaults();
    ReadBytes(ChunkBytes(*source), *read);

    // Has to hold before the loop, which goes through three entries of both blocks.
    ASSERT_EQ(read->assignmentCount, 3);
    for (int32_t i = 0; i < 3; ++i) {
        const BModAssignment& a = read->assignments[i];
        const BModAssignment& b = source->assignments[i];
        EXPECT_EQ(a.targetKind, b.targetKind);
        EXPECT_EQ(a.intensity, b.intensity);
        EXPECT_EQ(a.shapeReference, b.shapeReference);
        EXPECT_EQ(a.flags, b.flags);
        EXPECT_EQ(a.option699, b.option699);
        EXPECT_EQ(a.qualifier, b.qualifier);
        EXPECT_EQ(a.storedFlag, b.storedFlag);
        EXPECT_EQ(read->assignmentNames[i], source->assignmentNames[i]);
    }
    // Fatal on purpose: the table pointer is dereferenced two lines further on.
    ASSERT_NE(read->assignments[0].CurrentShape(), nullptr);
    EXPECT_TRUE(read->assignments[0].usesTable);
    EXPECT_EQ(static_cast<BModTable*>(read->assignments[0].table.get())->values[5], 0.75f);
    // Entry 1 was given neither table nor curve, and reading must not create one for it.
    EXPECT_EQ(read->assignments[1].CurrentShape(), nullptr);
    const auto* curve = static_cast<BModCurve*>(read->assignments[2].curve.get());
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->pointCount, 3);
    EXPECT_EQ(curve->points[2].c, -0.5f);
    EXPECT_EQ(curve->active, 0);
}

TEST(BParModChunks, OlderVersionsReadWithTheirBodies)
{
    // AHDSR 16: bare note values; -1 means not synced.
    Bytes ahdsr = PlainChunk(63, 16, [](OV::GP::Stream& s) {
        // Writes 1.0 to 6.0. The checks below find 1.0 in Curve and 6.0 in Sustain, so the stored
        // order starts with Curve and ends with Sustain.
        for (int i = 0; i < 6; ++i)
            s.writeFloat(1.0f + i);
        s.writeUInt8(1);
        // Note values for the syncs, attack first and decay second: -1 leaves attackSync off, and
        // 0.5 turns decaySync on.
        s.writeFloat(-1.0f);
        s.writeFloat(0.5f);
        s.writeFloat(-1.0f);
        s.writeFloat(-1.0f);
    });
    BParEnv_AHDSR env;
    env.SetDefaults();
    ReadBytes(ahdsr, env);
    EXPECT_FALSE(env.attackSync.synced);
    EXPECT_TRUE(env.decaySync.synced);
    EXPECT_EQ(env.values[BParEnv_AHDSR::Curve], 1.0f);
    EXPECT_EQ(env.values[BParEnv_AHDSR::Sustain], 6.0f);
    // The block takes over the version of the chunk that was read.
    EXPECT_EQ(env.revision, 16);

    // DBD 16: no trailing switch byte, which keeps its default.
    Bytes dbd = PlainChunk(65, 16, [](OV::GP::Stream& s) {
        s.writeFloat(100.0f);
        s.writeFloat(-0.5f);
        s.writeFloat(200.0f);
        s.writeFloat(-1.0f);
        s.writeFloat(-1.0f);
    });
    BParEnv_DBD decay;
    decay.SetDefaults();
    // Set by hand before the read, so the check afterwards shows that a body without the byte
    // leaves the switch alone.
    decay.option680 = false;
    ReadBytes(dbd, decay);
    EXPECT_EQ(decay.values[BParEnv_DBD::Decay2], 200.0f);
    EXPECT_FALSE(decay.option680);

    // LFO 112: waveform 6 has no mix levels in that version.
    Bytes lfo = PlainChunk(8, 112, [](OV::GP::Stream& s) {
        // 6 is read back as kMultiDigital. A reader that looked for mix levels here would consume
        // the fields that follow and run out of data.
        s.writeUInt32(6);
        for (int i = 0; i < 4; ++i)
            s.writeFloat(0.5f);
        s.writeUInt8(0);
        s.writeFloat(-1.0f);
        s.writeFloat(-1.0f);
    });
    BParLFO wave;
    wave.SetDefaults();
    ReadBytes(lfo, wave);
    EXPECT_EQ(wave.waveform, BParLFO::kMultiDigital);
    EXPECT_EQ(wave.values[BParLFO::PW], 0.5f);

    // Glide 80, speed mode stored as 1.
    Bytes glide = PlainChunk(11, 80, [](OV::GP::Stream& s) {
        s.writeUInt32(1);
        s.writeFloat(42.0f);
        s.writeFloat(2.0f);
    });
    BParGlide g;
    g.SetDefaults();
    // Starts from the other mode, so kSpeed after the read can only come from the stored 1.
    g.mode = BParGlide::kTime;
    ReadBytes(glide, g);
    EXPECT_EQ(g.mode, BParGlide::kSpeed);
    EXPECT_TRUE(g.speedSync.synced);
}

// Two outcomes are tested: unusable codes, versions and sizes make the read throw, while a stage
// index that is merely too large is cut to what the envelope can hold.
TEST(BParModChunks, BadValuesAndCountsAreRefusedOrBounded)
{
    struct Bad {
        const char* name;
        Bytes bytes;
        // Makes a fresh block of the kind that the bytes claim to be, so no row sees what an
        // earlier failed read may have left behind.
        std::function<std::unique_ptr<SER::BSerializable>()> make;
    };
    auto glide = [] { auto b = std::make_unique<BParGlide>(); b->SetDefaults(); return b; };
    auto lfo = [] { auto b = std::make_unique<BParLFO>(); b->SetDefaults(); return b; };
    auto arp = [] { auto b = std::make_unique<BParArp>(); b->SetDefaults(); return b; };
    std::vector<Bad> bad = {
        {"glide code 3", PlainChunk(11, 81, [](OV::GP::Stream& s) { s.writeUInt32(3); s.writeFloat(1); }), glide},
        {"glide code 0", PlainChunk(11, 81, [](OV::GP::Stream& s) { s.writeUInt32(0); s.writeFloat(1); }), glide},
        {"lfo waveform 7", PlainChunk(8, 114, [](OV::GP::Stream& s) { s.writeUInt32(7); }), lfo},
        {"arp kind 1", PlainChunk(9, 129, [](OV::GP::Stream& s) { s.writeUInt32(1); }), arp},
        {"glide version 79", PlainChunk(11, 79, [](OV::GP::Stream& s) { s.writeUInt32(1); }), glide},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        auto block = b.make();
        EXPECT_THROW(ReadBytes(b.bytes, *block), SER::BSerError);
    }

    // A flexible envelope whose last stage index lies past the 32 it holds.
    Bytes zq3 = PlainChunk(64, 17, [](OV::GP::Stream& s) {
        // A last stage index of 39 means 40 stages, each stored as three floats, which is why 120
        // floats follow. The reader has to go through all 40 even though it keeps 32, or the
        // values after them would be taken from the wrong place.
        s.writeUInt32(39);
        s.writeUInt32(0);
        s.writeUInt32(1);
        for (int i = 0; i < 40 * 3; ++i)
            s.writeFloat(static_cast<float>(i));
        s.writeFloat(-1.0f);
        s.writeFloat(0.0f);
        s.writeFloat(1.0f);
        s.writeUInt8(1);
    });
    BParEnv_ZQ3 env;
    env.SetDefaults();
    ReadBytes(zq3, env);
    EXPECT_EQ(env.lastStage, 31);
    // The floats are numbered as they are written and the curve is the third of each stage, so
    // stage 31 holds 93, 94 and 95, and its curve is 95.
    EXPECT_EQ(env.curves[31], 31 * 3 + 2);

    // A lying stage index far beyond the data fails cleanly.
    Bytes huge = PlainChunk(64, 17, [](OV::GP::Stream& s) { s.writeUInt32(0xFFFFFFF0u); s.writeUInt32(0); });
    EXPECT_THROW(ReadBytes(huge, env), SER::BSerError);
}

// Builds an assignment part by hand with 18 entries, two more than a block holds. The extra
// entries must still be read to their ends, shapes included, and the marker at the end of the
// stream proves that this happened.
TEST(BParModChunks, MoreThanSixteenAssignmentsKeepSixteenAndStayInStep)
{
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 1024, 2.0f));
    stream.writeUInt32(18);
    for (int i = 0; i < 18; ++i) {
        stream.writeString(i == 0 ? "noSuchTarget" : "filterCutoff");
        stream.writeFloat(0.5f);
        stream.writeUInt16(1);
        stream.writeUInt8(2);
        stream.writeUInt16(3);
        stream.writeString("n");
        // Whether this byte is present depends on the target. An unknown name has none, so entry 0
        // is one byte shorter, and a reader that expected the byte would be out of step from there
        // on.
        if (i != 0)
            stream.writeUInt8(4);  // value E, stored for this target
        stream.writeUInt8(1);
    }
    // The shapes follow after all entries, one kind byte per entry. The first 17 have none, and
    // the 18th has a curve whose data must be skipped in full.
    for (int i = 0; i < 17; ++i)
        stream.writeUInt8(0);
    stream.writeUInt8(2);  // a curve on an entry that is dropped
    stream.writeUInt8(1);
    stream.writeUInt8(1);
    for (int i = 0; i < 3; ++i)
        stream.writeFloat(0.0f);
    // Marker that is read back at the end: it comes out right only if exactly the bytes before it
    // were consumed.
    stream.writeUInt32(0xC0FFEE);
    stream.memory().seek(0, 0);

    BParInternalMod block;
    block.SetDefaults();
    block.ReadAssignmentPart(stream, 2, nullptr);
    EXPECT_EQ(block.assignmentCount, 16);
    EXPECT_EQ(block.assignments[0].targetKind, 0);  // unknown name, other values kept
    EXPECT_EQ(block.assignments[0].intensity, 0.5f);
    // Entry 15 is the last one kept. Its target and qualifier are right only if the entries before
    // it were read with their correct lengths.
    EXPECT_EQ(block.assignments[15].targetKind, 27);
    EXPECT_EQ(block.assignments[15].qualifier, 4);
    EXPECT_EQ(stream.readUInt32(), 0xC0FFEEu);
}

// A read that fails anywhere leaves the block as it was: each kind block and
// the envelope wrapper take over what they read only when all of it was read.
TEST(BParModChunks, DamagedStreamsLeaveTheKindBlockAsItWas)
{
    for (const Case& c : Cases()) {
        // The cast only tests the type, and the temporary block lives until the end of the
        // condition.
        if (dynamic_cast<BParModBase*>(c.make(false).get()) != nullptr)
            continue;  // modulators: see the assignment part and the slot array below
        SCOPED_TRACE(c.name);
        const Bytes good = ChunkBytes(*c.make(true));
        // The helper gets the good bytes and three functions: one that makes a block, one that
        // captures its state and one that reads into it. For these blocks the written chunk serves
        // as the state.
        const size_t failures = chunk_test::ExpectFailedReadsChangeNothing<SER::BSerializable>(
            good, [&] { return c.make(false); }, [](SER::BSerializable& block) { return ChunkBytes(block); },
            [](OV::GP::Stream& stream, SER::BSerializable& block) { SER::ReadChunk(stream, block, nullptr); });
        // At least one failing read per byte of the good chunk is demanded, so the test cannot
        // pass merely because few reads failed.
        EXPECT_GE(failures, good.size());
    }
}

// The step count of a file is kept to the 1 to 32 steps the modulator has.
TEST(BParModChunks, StepCountIsKeptToTheStepsThereAre)
{
    struct Row {
        uint32_t stored;
        int32_t read;
    };
    // The bounds must be applied to the unsigned value. As signed numbers the last two rows would
    // be negative, and clamping them would give 1 instead of 32.
    const Row rows[] = {{0, 1}, {1, 1}, {16, 16}, {32, 32}, {33, 32}, {0x80000000u, 32}, {0xFFFFFFFFu, 32}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        const Bytes bytes = PlainChunk(9, 129, [&](OV::GP::Stream& s) {
            s.writeUInt32(0);  // kind
            s.writeUInt8(0);
            s.writeUInt32(row.stored);
            s.writeUInt8(0);
            // The length of the step array is stored apart from the step count. It stays at 32 in
            // each row, so the body is well formed whatever count is tested.
            s.writeUInt32(32);
            for (int i = 0; i < 32; ++i)
                s.writeFloat(0.5f);
            s.writeFloat(1.0f);
            s.writeFloat(-1.0f);  // rate note value, not synced
            s.writeFloat(0.0f);
            s.writeFloat(1.0f);
            s.writeUInt8(0);
        });
        BParArp arp;
        arp.SetDefaults();
        ReadBytes(bytes, arp);
        EXPECT_EQ(arp.stepCount, row.read);
    }
}

// What an assignment part leaves in a block: its written form and every
// entry's target, name and shape objects, counted or not.
Bytes AssignmentState(BParModBase& block)
{
    Bytes state = chunk_test::Capture([&](OV::GP::Stream& s) { block.WriteAssignmentPart(s, nullptr); });
    for (int32_t i = 0; i < BParModBase::kMaxAssignments; ++i) {
        const BModAssignment& entry = block.assignments[i];
        // Adding the addresses shows when a shape was replaced by another object with equal
        // contents. It also means that states can be compared only for one and the same block,
        // before and after a read.
        const uintptr_t shapes[] = {reinterpret_cast<uintptr_t>(entry.table.get()),
                                    reinterpret_cast<uintptr_t>(entry.curve.get()), uintptr_t(entry.usesTable),
                                    uintptr_t(entry.targetKind)};
        const auto* raw = reinterpret_cast<const uint8_t*>(shapes);
        state.insert(state.end(), raw, raw + sizeof shapes);
        state.insert(state.end(), block.assignmentNames[i].begin(), block.assignmentNames[i].end());
    }
    return state;
}

TEST(BParModChunks, DamagedAssignmentPartLeavesTheEntriesAsTheyWere)
{
    BParInternalMod source;
    source.SetDefaults();
    FillAssignments(source);
    const Bytes good = chunk_test::Capture([&](OV::GP::Stream& s) { source.WriteAssignmentPart(s, nullptr); });

    // Starts with shapes opposite to those in the stream: entry 0 has a curve where the stream has
    // a table, and entry 2 has a table where the stream has a curve. A read that took over entries
    // one at a time would therefore leave a visible change when it fails later.
    auto make = [] {
        auto block = std::make_unique<BParInternalMod>();
        block->SetDefaults();
        block->assignmentCount = 1;
        block->assignments[0].targetKind = 2;
        block->assignments[0].intensity = 0.9f;
        block->assignmentNames[0] = "kept";
        block->assignments[0].UseCurve();
        static_cast<BModCurve*>(block->assignments[0].curve.get())->points[1].y = 0.5f;
        // This entry is not counted by assignmentCount, so AssignmentState has to go through all
        // places to notice a change to it.
        block->assignments[2].UseTable();  // beyond the count
        return block;
    };
    const size_t failures = chunk_test::ExpectFailedReadsChangeNothing<BParInternalMod>(
        good, make, [](BParInternalMod& block) { return AssignmentState(block); },
        [](OV::GP::Stream& stream, BParInternalMod& block) { block.ReadAssignmentPart(stream, 2, nullptr); });
    EXPECT_GE(failures, good.size());
}

// A slot array takes its places over only when every present block was read.
TEST(BParModChunks, DamagedSlotArrayLeavesEveryPlaceAsItWas)
{
    using Slots = BParameterArraySer<BParInternalMod, 16>;
    Slots source(nullptr);
    // The source fills places 2 and 5 and the target below fills 0 and 5, so a full read has to
    // empty one place, fill an empty one and replace the block in another.
    BParInternalMod* lfo = source.ResetSlot(2);
    FillAssignments(*lfo);
    lfo->modulatorKind = BParInternalMod::kLFO;
    lfo->lfo.waveform = BParLFO::kMulti;
    BParInternalMod* env = source.ResetSlot(5);
    env->assignmentCount = 1;
    env->assignments[0].targetKind = 2;
    env->modulatorKind = BParInternalMod::kEnvelope;
    env->env.envelopeType = BParEnv::kZQ3;
    const Bytes good = ChunkBytes(source);

    auto make = [] {
        auto slots = std::make_unique<Slots>(nullptr);
        for (int32_t place : {0, 5}) {
            BParInternalMod* block = slots->ResetSlot(place);
            block->assignmentCount = 1;
            block->assignments[0].targetKind = 27;
            block->modulatorKind = BParInternalMod::kGlide;
            // Gives 10 for place 0 and 15 for place 5, so blocks that changed places would be
            // noticed.
            block->glide.values[BParGlide::Speed] = 10.0f + float(place);
        }
        return slots;
    };
    // Adds the address in each place to the written chunk, so replacing a block with an equal one
    // counts as a change, and so does filling or emptying a place.
    auto state = [](Slots& slots) {
        Bytes bytes = ChunkBytes(slots);
        for (int32_t i = 0; i < Slots::kCount; ++i) {
            const auto place = reinterpret_cast<uintptr_t>(slots.Get(i));
            const auto* raw = reinterpret_cast<const uint8_t*>(&place);
            bytes.insert(bytes.end(), raw, raw + sizeof place);
        }
        return bytes;
    };
    const size_t failures = chunk_test::ExpectFailedReadsChangeNothing<Slots>(
        good, make, state, [](OV::GP::Stream& stream, Slots& slots) { SER::ReadChunk(stream, slots, nullptr); });
    EXPECT_GE(failures, good.size());

    // Read whole, the places follow the stream.
    auto target = make();
    ReadBytes(good, *target);
    // Place 0 was filled in the target but is absent from the stream, so the read must clear it
    // rather than merge the two.
    EXPECT_EQ(target->Get(0), nullptr);
    ASSERT_NE(target->Get(2), nullptr);
    EXPECT_EQ(target->Get(2)->lfo.waveform, BParLFO::kMulti);
    ASSERT_NE(target->Get(5), nullptr);
    EXPECT_EQ(target->Get(5)->env.envelopeType, BParEnv::kZQ3);
    EXPECT_EQ(ChunkBytes(*target), good);
}

// Calls PrepareShape directly on a lone entry. In the assignment part built by hand above, 0
// stands for no shape and 2 for a curve; 3 must raise BWrongValue instead of being taken as an
// entry without a shape.
TEST(BParModChunks, UnknownShapeKindIsRefused)
{
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 64, 2.0f));
    stream.writeUInt8(3);
    stream.memory().seek(0, 0);
    BModAssignment entry;
    EXPECT_THROW(entry.PrepareShape(stream, false), SER::BWrongValue);
}

} // namespace
