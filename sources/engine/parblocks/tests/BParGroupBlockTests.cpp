/*
 * Checks three blocks, the source mode, the start criteria and the group dynamics, both as set up
 * in memory and as stored bytes. A round trip fills a block, writes it as a chunk, reads the bytes
 * into a second block and compares the two. For the source mode, FilledSource supplies the values,
 * StoredFields turns the fields of one mode into text, and OlderSource builds bodies by hand for a
 * given version. Byte offsets count from the start of the chunk, so changing the width or place of
 * a stored field moves them.
 */
#include "engine/parblocks/BParGroupDynamics.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/parblocks/BParStartCriteria.h"
#include "engine/parblocks/tests/ChunkTestStream.h"

#include "engine/parblocks/BNoteValueStream.h"

#include "formats/serialization/BSerError.h"
#include "gp/IStorage.h"
#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using chunk_test::ExpectWrite;

TEST(BParSrcMode, ConstructionSetsUpTheSpeedNoteValue)
{
    BParSrcMode source;
    EXPECT_FALSE(source.speedSync.synced);
    EXPECT_EQ(source.speedSync.unit, 1.0f);
    EXPECT_EQ(source.speedSync.minimum, 0.0f);
    EXPECT_EQ(source.speedSync.maximum, 8.0f);
    EXPECT_EQ(source.speedSync.referenceLength, 1000.0f);
    // One quarter note of 1000 ms material at 120 bpm plays twice as fast.
    source.speedSync.SetUnitCode(9);
    // At 120 bpm a quarter note lasts 60000 / 120 = 500 ms, and fitting the reference length of
    // 1000 ms into it gives 1000 / 500 = 2.
    EXPECT_FLOAT_EQ(source.speedSync.ToValue(1.0f, 120.0f), 2.0f);
}

TEST(BParSrcMode, GroupResetValues)
{
    BParSrcMode source;
    // Mode and note value are moved off their reset values first, so the checks below show that
    // SetDefaults restores them.
    source.sourceMode = BParSrcMode::kWavetable;
    source.speedSync.SetUnitCode(3);
    source.SetDefaults();

    struct Row
    {
        const char* name;
        float value;
        int32_t id;
        float expected;
    };
    // Each row is checked twice, the expected number against the parameter's descriptor and then
    // the field against the same number, so a failure tells whether the descriptor or the reset
    // differs. transientSize needs the cast because the column is float.
    const Row fromDescriptors[] = {{"Smooth", source.smooth, 2, 1}, {"Formant", source.formant, 3, 0},
        {"Form", source.form, 4, 0}, {"Position", source.position, 5, 0}, {"Inharmonic", source.inharmonic, 6, 0.5f},
        {"Phase", source.phase, 7, 0}, {"Ph. Rand", source.phaseRandom, 8, 0}, {"Speed", source.speed, 9, 1},
        {"Grain", source.grain, 10, 6}, {"Sl.Atk", source.sliceAttack, 11, 3},
        {"Sl.Rls", source.sliceRelease, 12, 12.5f},
        {"Tr.Size", static_cast<float>(source.transientSize), 13, 2048}};
    for (const Row& row : fromDescriptors)
    {
        SCOPED_TRACE(row.name);
        EXPECT_FLOAT_EQ(GetParameterDefault(row.id), row.expected);
        EXPECT_EQ(row.value, row.expected);
    }

    EXPECT_EQ(source.sourceMode, BParSrcMode::kSampler);
    EXPECT_EQ(source.unstoredValueA, -1.0f);
    EXPECT_EQ(source.sourceLoad, -1.0f);
    EXPECT_EQ(source.unstoredValueB, -1.0f);
    EXPECT_FALSE(source.speedSync.synced);
    EXPECT_TRUE(source.hiQuality);
    EXPECT_FALSE(source.dcFilter);
    EXPECT_EQ(source.formType, 0);
    EXPECT_EQ(source.quality, 2);
    EXPECT_FALSE(source.wavetableSwitch);
    EXPECT_FALSE(source.legato);
    EXPECT_FALSE(source.speedLock);
    EXPECT_TRUE(source.internalTrigger);
    EXPECT_FALSE(source.transientCopy);
    EXPECT_EQ(source.option534, 0);
    EXPECT_EQ(source.option536, 1);
    EXPECT_FALSE(source.hqMode);
    EXPECT_TRUE(source.option538);
    EXPECT_EQ(source.envelopeOrder, 0.25f);
    EXPECT_EQ(source.formantShift, 0.0f);
    EXPECT_EQ(source.revision, 260);
}

TEST(BParSrcMode, WritingOutOfRangeValuesFails)
{
    struct Case
    {
        std::string name;
        std::function<void(BParSrcMode&)> change;
        bool accepted;
    };
    // Some limits depend on the mode: form type 14 and quality 4 are refused in wavetable mode, 2,
    // while the sampler does not store the form type and accepts the same 14. Option 536 is
    // checked in the sampler's mode as well and has to lie in 1 to 5.
    const std::vector<Case> cases = {
        {"defaults", [](BParSrcMode&) {}, true},
        {"mode 9", [](BParSrcMode& s) { s.sourceMode = 9; }, true},
        {"mode 10", [](BParSrcMode& s) { s.sourceMode = 10; }, false},
        {"mode -1", [](BParSrcMode& s) { s.sourceMode = -1; }, false},
        {"option 536 is 5", [](BParSrcMode& s) { s.option536 = 5; }, true},
        {"option 536 is 0", [](BParSrcMode& s) { s.option536 = 0; }, false},
        {"option 536 is 6", [](BParSrcMode& s) { s.option536 = 6; }, false},
        {"wavetable form 14", [](BParSrcMode& s) { s.sourceMode = 2; s.formType = 14; }, false},
        {"wavetable quality 4", [](BParSrcMode& s) { s.sourceMode = 2; s.quality = 4; }, false},
        {"form unused by the sampler", [](BParSrcMode& s) { s.formType = 14; }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BParSrcMode source;
        // The reset comes before the change, so the change alone decides whether the write
        // succeeds.
        source.SetDefaults();
        c.change(source);
        ExpectWrite(source, c.accepted);
    }
}

TEST(BParStartCriteria, GroupResetValuesAndRanges)
{
    BParStartCriteria criteria;
    criteria.kind = BParStartCriteria::kRoundRobin;
    criteria.roundRobinValue = 3;
    criteria.SetDefaults();
    EXPECT_EQ(criteria.kind, BParStartCriteria::kAlways);
    EXPECT_EQ(criteria.keys[0], 24);
    EXPECT_EQ(criteria.keys[1], 24);
    EXPECT_EQ(criteria.controller[0], 1);
    EXPECT_EQ(criteria.controller[1], 0);
    EXPECT_EQ(criteria.controller[2], 64);
    EXPECT_EQ(criteria.slice[0], -1);
    EXPECT_EQ(criteria.slice[1], -1);
    EXPECT_FALSE(criteria.sliceSwitch);
    EXPECT_EQ(criteria.roundRobinValue, 0);
    EXPECT_EQ(criteria.link, BParStartCriteria::kAnd);
    EXPECT_EQ(criteria.revision, 112);
    EXPECT_EQ(criteria.GetChunkId(), 15);

    for (int32_t kind : {0, 5, 6, -1})
    {
        // Reset on each pass, so only the kind under test can cause a refusal: 0 and 5 are
        // written, 6 and -1 are not. The link loop does the same with an upper limit of 2.
        criteria.SetDefaults();
        criteria.kind = kind;
        ExpectWrite(criteria, kind >= 0 && kind <= 5);
    }
    for (int32_t link : {0, 2, 3, -1})
    {
        criteria.SetDefaults();
        criteria.link = link;
        ExpectWrite(criteria, link >= 0 && link <= 2);
    }
}

TEST(BParGroupDynamics, StartsZero)
{
    BParGroupDynamics dynamics;
    EXPECT_EQ(dynamics.GetChunkId(), 74);
    EXPECT_EQ(dynamics.GetVersion(), 16);
    // There is no SetDefaults call, so construction alone has to zero the array.
    for (float value : dynamics.values)
        EXPECT_EQ(value, 0.0f);
}

// Every field that any mode stores, set away from its reset value.
BParSrcMode FilledSource(int32_t mode)
{
    // The values have to stay within what the writer accepts, or the round trip would throw: form
    // type 13 and quality 3 lie just below the refused 14 and 4. Fields of other modes are filled
    // as well, and StoredFields leaves them out.
    BParSrcMode s;
    s.SetDefaults();
    s.sourceMode = mode;
    s.speed = 2.5f;
    s.legato = true;
    s.option536 = 4;
    s.speedLock = true;
    s.speedSync.SetUnitCode(9);
    s.smooth = 0.3f;
    s.formant = -1.5f;
    s.dcFilter = true;
    s.position = 0.1f;
    s.form = 0.2f;
    s.phase = 0.3f;
    s.phaseRandom = 0.4f;
    s.formType = 13;
    s.quality = 3;
    s.wavetableSwitch = true;
    s.inharmonic = 0.9f;
    s.grain = 40.0f;
    s.hiQuality = false;
    s.sliceAttack = 7.0f;
    s.sliceRelease = 90.0f;
    s.internalTrigger = false;
    s.transientCopy = true;
    s.transientSize = 4096;
    s.option534 = 3;
    s.hqMode = true;
    s.option538 = false;
    s.formantShift = -0.75f;
    s.envelopeOrder = 0.6f;
    return s;
}

// The fields the given mode stores, as text, for a field-by-field compare.
std::string StoredFields(const BParSrcMode& s)
{
    // to_string prints floats with six decimals, so finer differences do not show in this text.
    std::string text = std::to_string(s.sourceMode) + " " + std::to_string(s.speed) + " " +
        std::to_string(s.legato) + std::to_string(s.option536) + std::to_string(s.speedLock) + " " +
        std::to_string(s.speedSync.GetUnitCode()) + std::to_string(s.speedSync.synced) + " |";
    // The generic parameter takes floats, integers and switches alike; a bool is promoted to int
    // and prints as 0 or 1.
    auto add = [&](auto value) { text += " " + std::to_string(value); };
    switch (s.sourceMode)
    {
    case BParSrcMode::kToneMachine: add(s.smooth); add(s.formant); add(s.dcFilter); break;
    case BParSrcMode::kWavetable:
        add(s.position); add(s.form); add(s.phase); add(s.phaseRandom); add(s.formType); add(s.quality);
        add(s.wavetableSwitch); add(s.inharmonic); break;
    case BParSrcMode::kTimeMachine: add(s.smooth); add(s.grain); add(s.hiQuality); break;
    case BParSrcMode::kBeatMachine: add(s.sliceAttack); add(s.sliceRelease); add(s.internalTrigger); break;
    case BParSrcMode::kTimeMachine2: add(s.transientCopy); add(s.transientSize); add(s.option534); break;
    case BParSrcMode::kDuvuDuzavudEvu: add(s.hqMode); add(s.option538); add(s.formantShift); add(s.envelopeOrder); break;
    // Modes without fields of their own are described by the common part alone.
    default: break;
    }
    return text;
}

TEST(BParSrcMode, EveryModeRoundTrips)
{
    // In-memory mode -> stored code and the body bytes after the note value.
    struct Row { int32_t mode; uint32_t code; size_t modeBytes; };
    // Mode 2, the wavetable, is stored as code 9, and the modes after it move down by one: 3
    // becomes 2 and 9 becomes 8. Body sizes are sums of field widths: mode 2 has four floats, two
    // 32-bit codes, a switch and one more float, so 16 + 8 + 1 + 4 = 29.
    const Row rows[] = {{0, 0, 0}, {1, 1, 9}, {2, 9, 29}, {3, 2, 9}, {4, 3, 0}, {5, 4, 9}, {6, 5, 9}, {7, 6, 0},
        {8, 7, 0}, {9, 8, 10}};
    // Adds up to 36, which is the whole chunk for a mode without fields of its own.
    const size_t commonBytes = 6 + 3 + 4 + 4 + 1 + 4 + 1 + 13;  // chunk head, record head, fields, note value
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.mode);
        BParSrcMode source = FilledSource(row.mode);
        const chunk_test::Bytes bytes = chunk_test::WriteAsChunk(source);
        ASSERT_EQ(bytes.size(), commonBytes + row.modeBytes);
        // Offset 9 follows the 6-byte chunk head and the 3-byte record head. The code is stored
        // low byte first and is below 256, so one byte is enough to compare.
        EXPECT_EQ(bytes[9], row.code);
        if (row.mode == BParSrcMode::kWavetable)
        {
            // Four floats take 16 bytes, so the form type's code starts there and the quality's
            // code 4 bytes later.
            EXPECT_EQ(bytes[commonBytes + 16], 14);  // form type 13 stored plus one
            EXPECT_EQ(bytes[commonBytes + 20], 4);   // quality 3 stored plus one
        }
        BParSrcMode back;
        back.SetDefaults();
        chunk_test::ReadAsChunk(bytes, back);
        EXPECT_EQ(StoredFields(back), StoredFields(source));
        // Writing the copy again has to give identical bytes, which also catches float differences
        // too small for the text compare.
        EXPECT_EQ(chunk_test::WriteAsChunk(back), bytes);
    }
}

// A version-256..259 body, hand-built.
chunk_test::Bytes OlderSource(uint16_t version, uint32_t code, const std::function<void(OV::GP::Stream&)>& tail)
{
    return chunk_test::PlainChunk(BParSrcMode::kChunkId, version, [&](OV::GP::Stream& s) {
        s.writeUInt32(code);
        // A speed of 9 lies above the limit of 6 that one old version applies, so the tests can
        // see whether the clamp ran.
        s.writeFloat(9.0f);
        s.writeUInt8(1);
        s.writeUInt32(2);
        s.writeUInt8(0);
        // From 258 on the note value is a record of its own; before that it is a single float.
        if (version >= 258)
        {
            BNoteValueSpeed note(0.0f, 8.0f);
            note.SetUnitCode(5);
            SER::WriteNoteValue(s, note, nullptr);
        }
        else
            s.writeFloat(2.0f);  // synced, unit code 1
        tail(s);
    });
}

TEST(BParSrcMode, OlderVersionsRead)
{
    {
        // 259: the wavetable ends after its code, the rest keeps its values.
        BParSrcMode s;
        s.SetDefaults();
        // Codes 3 and 1 come back as form type 2 and quality 0, since both are stored plus one.
        // The body stops before the wavetable switch and the inharmonic value, so inharmonic keeps
        // the 0.5 that SetDefaults put there before the read.
        chunk_test::ReadAsChunk(OlderSource(259, 9, [](OV::GP::Stream& st) {
            for (float v : {0.1f, 0.2f, 0.3f, 0.4f}) st.writeFloat(v);
            st.writeUInt32(3);
            st.writeUInt32(1);
        }), s);
        EXPECT_EQ(s.sourceMode, BParSrcMode::kWavetable);
        EXPECT_EQ(s.formType, 2);
        EXPECT_EQ(s.quality, 0);
        EXPECT_EQ(s.inharmonic, 0.5f);
        EXPECT_EQ(s.speedSync.GetUnitCode(), 5);
        // The block keeps the version it was read from instead of moving up to 260.
        EXPECT_EQ(s.revision, 259);
    }
    {
        // 258: no wavetable fields at all.
        BParSrcMode s;
        s.SetDefaults();
        chunk_test::ReadAsChunk(OlderSource(258, 9, [](OV::GP::Stream&) {}), s);
        EXPECT_EQ(s.sourceMode, BParSrcMode::kWavetable);
        EXPECT_EQ(s.position, 0.0f);
    }
    {
        // 257: a bare note value; duvu values stay as stored.
        BParSrcMode s;
        s.SetDefaults();
        chunk_test::ReadAsChunk(OlderSource(257, 8, [](OV::GP::Stream& st) {
            st.writeUInt8(1); st.writeUInt8(1); st.writeFloat(0.5f); st.writeFloat(0.7f);
        }), s);
        EXPECT_TRUE(s.speedSync.synced);
        EXPECT_EQ(s.speedSync.GetUnitCode(), 1);
        // No clamp in this version: the speed of 9 is kept, where 256 gives 6 for the same mode.
        EXPECT_EQ(s.speed, 9.0f);
        EXPECT_EQ(s.formantShift, 0.5f);
        EXPECT_TRUE(s.option538);
    }
    {
        // 256: a u32 in place of the second byte; the first value negated,
        // the second switch cleared under the first, the speed clamped.
        BParSrcMode s;
        s.SetDefaults();
        chunk_test::ReadAsChunk(OlderSource(256, 8, [](OV::GP::Stream& st) {
            // This tail takes 1 + 4 + 4 + 4 = 13 bytes against 10 in the later form. Reading it
            // with the later widths would take the two floats from the wrong offsets.
            st.writeUInt8(1); st.writeUInt32(77); st.writeFloat(0.5f); st.writeFloat(0.7f);
        }), s);
        EXPECT_EQ(s.sourceMode, BParSrcMode::kDuvuDuzavudEvu);
        EXPECT_EQ(s.formantShift, -0.5f);
        EXPECT_EQ(s.envelopeOrder, 0.7f);
        EXPECT_TRUE(s.hqMode);
        EXPECT_FALSE(s.option538);
        EXPECT_EQ(s.speed, 6.0f);
    }
    {
        // Another mode in an old file leaves the duvu values alone.
        BParSrcMode s;
        s.SetDefaults();
        // Must not be 0: negating 0 gives a value that still compares equal, which would hide a
        // conversion applied to the wrong mode.
        s.formantShift = 0.25f;
        chunk_test::ReadAsChunk(OlderSource(256, 0, [](OV::GP::Stream&) {}), s);
        EXPECT_EQ(s.formantShift, 0.25f);
        // The clamp to 6 does not reach this mode either, so it depends on the mode as well as on
        // the version.
        EXPECT_EQ(s.speed, 9.0f);
    }
}

TEST(BParSrcMode, BadInputLeavesTheBlock)
{
    // Each entry breaks one rule. Mode codes end at 9, so 10 is unknown; form types up to 13 are
    // stored plus one, so 15 is out of range; a quality code of 0 would mean -1; and the last body
    // has 4 of the 9 bytes that mode code 1 needs.
    const chunk_test::Bytes cases[] = {
        OlderSource(255, 0, [](OV::GP::Stream&) {}),                 // unknown version
        OlderSource(260, 10, [](OV::GP::Stream&) {}),                // mode code
        OlderSource(260, 9, [](OV::GP::Stream& st) {                 // table number 15
            for (int i = 0; i < 4; ++i) { st.writeFloat(0); } st.writeUInt32(15); st.writeUInt32(1);
            st.writeUInt8(0); st.writeFloat(0); }),
        OlderSource(260, 9, [](OV::GP::Stream& st) {                 // quality code 0
            for (int i = 0; i < 4; ++i) { st.writeFloat(0); } st.writeUInt32(1); st.writeUInt32(0);
            st.writeUInt8(0); st.writeFloat(0); }),
        OlderSource(260, 1, [](OV::GP::Stream& st) { st.writeFloat(0); }),  // truncated
    };
    for (const chunk_test::Bytes& bytes : cases)
    {
        // The target's values differ from those in the bytes, for example speed 2.5 against 9, so
        // a read that stored common fields before failing would show in the text compare.
        BParSrcMode s = FilledSource(BParSrcMode::kToneMachine);
        EXPECT_THROW(chunk_test::ReadAsChunk(bytes, s), SER::BSerError);
        EXPECT_EQ(StoredFields(s), StoredFields(FilledSource(BParSrcMode::kToneMachine)));
    }
    // Option 536 outside 1..5.
    chunk_test::Bytes bad = OlderSource(260, 0, [](OV::GP::Stream&) {});
    // Offset 18 is 9 for the two heads, 4 for the mode code, 4 for the speed and 1 for legato.
    // Changing the low byte there turns the stored 2 into 6.
    bad[18] = 6;
    BParSrcMode s;
    EXPECT_THROW(chunk_test::ReadAsChunk(bad, s), SER::BWrongValue);
}

TEST(BParStartCriteria, RoundTripsAndRefusesBadCodes)
{
    BParStartCriteria criteria;
    criteria.SetDefaults();
    criteria.kind = BParStartCriteria::kSliceTrigger;
    criteria.link = BParStartCriteria::kOr;
    criteria.keys[0] = 36;
    criteria.keys[1] = 48;
    criteria.controller[0] = 64;
    criteria.controller[1] = -3;
    criteria.controller[2] = 127;
    criteria.slice[0] = 2;
    criteria.slice[1] = -1;
    criteria.roundRobinValue = 7;
    criteria.sliceSwitch = true;
    const chunk_test::Bytes bytes = chunk_test::WriteAsChunk(criteria);
    // 40 bytes in all. The 8 bytes after the two heads are the kind and link codes, at offsets 9
    // and 13.
    ASSERT_EQ(bytes.size(), 6u + 3u + 8u + 10u + 12u + 1u);

    BParStartCriteria back;
    back.SetDefaults();
    chunk_test::ReadAsChunk(bytes, back);
    EXPECT_EQ(back.kind, criteria.kind);
    EXPECT_EQ(back.link, criteria.link);
    EXPECT_EQ(back.keys[0], 36);
    EXPECT_EQ(back.keys[1], 48);
    EXPECT_EQ(back.controller[1], -3);
    EXPECT_EQ(back.controller[2], 127);
    EXPECT_EQ(back.slice[0], 2);
    EXPECT_EQ(back.slice[1], -1);
    EXPECT_EQ(back.roundRobinValue, 7);
    EXPECT_TRUE(back.sliceSwitch);

    // Kind 6 and link 3 are refused and leave the block as it was.
    for (size_t offset : {9u, 13u})
    {
        chunk_test::Bytes bad = bytes;
        // Changing one byte is enough, as it is the low byte of a code whose other bytes are 0.
        bad[offset] = offset == 9u ? 6 : 3;
        BParStartCriteria target;
        target.SetDefaults();
        EXPECT_THROW(chunk_test::ReadAsChunk(bad, target), SER::BWrongValue);
        EXPECT_EQ(target.kind, BParStartCriteria::kAlways);
        EXPECT_EQ(target.keys[0], 24);
    }
    chunk_test::Bytes future = bytes;
    // The version's low byte sits at offset 7, inside the record head. 113 is one above the
    // current 112 and is reported as a future version, while 111 below counts as unknown.
    future[7] = 113;
    EXPECT_THROW(chunk_test::ReadAsChunk(future, back), SER::BFutureVersion);
    chunk_test::Bytes older = bytes;
    older[7] = 111;
    EXPECT_THROW(chunk_test::ReadAsChunk(older, back), SER::BUnknownVersion);
}

TEST(BParGroupDynamics, RoundTrips)
{
    BParGroupDynamics dynamics;
    // Steps of 0.5 starting at -3 are exact in float and differ for each index, so plain equality
    // works and swapped values show.
    for (int32_t i = 0; i < BParGroupDynamics::kValueCount; ++i)
        dynamics.values[i] = 0.5f * static_cast<float>(i) - 3.0f;
    const chunk_test::Bytes bytes = chunk_test::WriteAsChunk(dynamics);
    // The body's 256 bytes are 64 floats of 4 bytes, with no count stored beside them.
    ASSERT_EQ(bytes.size(), 6u + 3u + 256u);
    BParGroupDynamics back;
    chunk_test::ReadAsChunk(bytes, back);
    for (int32_t i = 0; i < BParGroupDynamics::kValueCount; ++i)
        EXPECT_EQ(back.values[i], dynamics.values[i]) << i;

    // A short body changes nothing.
    chunk_test::Bytes truncated = chunk_test::PlainChunk(74, 16, [](OV::GP::Stream& s) { s.writeFloat(1.0f); });
    BParGroupDynamics target;
    EXPECT_THROW(chunk_test::ReadAsChunk(truncated, target), SER::BSerError);
    EXPECT_EQ(target.values[0], 0.0f);
}

} // namespace
