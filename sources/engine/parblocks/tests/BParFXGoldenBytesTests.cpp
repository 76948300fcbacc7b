// Effect slots pinned to the file layout: the expected chunk is built here
// field by field from the format's tables (not by the writer), the writer must
// produce exactly it, and reading it must put every stored value into the
// field it names. A field-order slip made in reader and writer alike fails.

#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/tests/ChunkTestStream.h"

#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace fx_golden_bytes {

using chunk_test::BodyBuilder;
using chunk_test::Bytes;

// Distinct, exactly representable values, so that any two fields swapped show.
template <std::size_t N>
void Distinct(float (&values)[N], float base)
{
    // The 0.125 step is a power of two, so with the small bases used here each sum is exact and
    // can later be compared with ==. A base of 1.5 gives 1.5, 1.625, 1.75 and so on. The array
    // length is deduced, so the whole array is filled, including entries that a given block does
    // not store.
    for (std::size_t i = 0; i < N; ++i)
        values[i] = base + 0.125f * static_cast<float>(i);
}

// Both arrays share N, so comparing blocks of different sizes does not compile. Exact equality is
// right because the values are stored and loaded as floats with no arithmetic between. EXPECT
// rather than ASSERT lets one run list every index that differs, which shows whether two fields
// were swapped or a whole run was shifted.
template <std::size_t N>
void ExpectSameValues(const float (&read)[N], const float (&written)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        EXPECT_EQ(read[i], written[i]) << "value " << i;
}

// A note value: f32 note value (or -1 unsynced), the two further numbers, the unit code.
void NoteValue(BodyBuilder& b, const BNoteValueSpecialized& note, uint8_t unitCode)
{
    // The caller passes the unit code as a literal instead of taking it from the note, so a
    // SetUnitCode that kept another code would show as a byte difference. The beats come from
    // BNoteValue itself: this pins where the number is stored, not the table of beats. The minimum
    // and maximum are whatever the filled block holds.
    b.F(note.synced ? BNoteValue::UnitCodeBeats(unitCode) : -1.0f).F(note.minimum).F(note.maximum).B(unitCode);
}

// One row of the table. The test sets the common slot fields, lets fill set the kind's block, lets
// body build the expected bytes from that same object, and after reading hands both objects to
// check.
struct GoldenCase
{
    // Shown through SCOPED_TRACE, so a failure inside a shared lambda or helper can be tied to its
    // row.
    const char* name;
    // The value effectType has in memory. It is kept apart from storedCode, so the mapping between
    // the two is tested in both directions.
    int32_t type;
    // The code expected as the first field of the slot's main section.
    uint32_t storedCode;
    // Id of the child chunk that holds the kind's block. It need not be unique in the table: both
    // filter rows use 24.
    uint16_t kindChunkId;
    // The version the writer has to put on the child chunk, and the one the reader is given.
    uint16_t kindVersion;
    // Runs after the common fields are set and should touch only the kind's block: the main
    // section is built from constants, so a common field changed here would no longer match the
    // expected bytes.
    std::function<void(BParFX&)> fill;
    // The kind block's body in the table's field order.
    std::function<void(const BParFX&, BodyBuilder&)> body;
    // Every stored field of the block read back equals the one filled in.
    std::function<void(const BParFX& read, const BParFX& written)> check;
};

// The rows are independent of each other, and a new kind needs only a new row. Literals in body
// and check repeat what fill has set, so a changed number has to be changed in all three lambdas.
std::vector<GoldenCase> GoldenCases()
{
    return {
        {"compressor", BParFX::kCompressor, 2, 25, 112,
            [](BParFX& f) {
                Distinct(f.compressor.values, 1.5f);
                f.compressor.mode = 1;
                f.compressor.option562 = true;
            },
            [](const BParFX& f, BodyBuilder& b) {
                using C = BParFXCompressor;
                const auto& v = f.compressor.values;
                // The mode comes first as a u32 and the switch last as a byte, with the values
                // between them. Values are picked by index name, so their order in memory may
                // differ from the order in the file.
                b.U(1).F(v[C::Threshold]).F(v[C::Ratio]).F(v[C::Attack]).F(v[C::Release]).B(1);
            },
            [](const BParFX& r, const BParFX& w) {
                ExpectSameValues(r.compressor.values, w.compressor.values);
                EXPECT_EQ(r.compressor.mode, 1);
                EXPECT_TRUE(r.compressor.option562);
            }},
        {"flanger", BParFX::kFlanger, 15, 18, 81,
            [](BParFX& f) {
                Distinct(f.flanger.values, 0.25f);
                // Setting a unit code also turns sync on, as the check below expects. The stored
                // note value is therefore the beats of code 4 and not -1.
                f.flanger.speedSync.SetUnitCode(4);
            },
            [](const BParFX& f, BodyBuilder& b) {
                using L = BParFXFlanger;
                const auto& v = f.flanger.values;
                b.F(v[L::Depth]).F(v[L::Feedback]).F(v[L::Speed]).F(v[L::Phase]).F(v[L::Color]);
                NoteValue(b, f.flanger.speedSync, 4);
            },
            [](const BParFX& r, const BParFX& w) {
                ExpectSameValues(r.flanger.values, w.flanger.values);
                EXPECT_TRUE(r.flanger.speedSync.synced);
                EXPECT_EQ(r.flanger.speedSync.GetUnitCode(), 4);
            }},
        {"echora delay", BParFX::kEchoraDelay, 40, 90, 17,
            [](BParFX& f) {
                auto& e = f.echoraDelay;
                Distinct(e.values, 2.0f);
                e.mode = 3;
                // The one false among the true switches gives the three adjacent bytes the pattern
                // 1, 0, 1, so option645 trading places with either neighbour shows.
                e.option644 = true;
                e.option645 = false;
                e.option646 = true;
                e.option647 = true;
                e.timeSync.SetUnitCode(9);
            },
            [](const BParFX& f, BodyBuilder& b) {
                using E = BParFXEchoraDelay;
                const auto& v = f.echoraDelay.values;
                b.U(3);
                for (int32_t i : {E::Time, E::Feedback, E::LowCut, E::HighCut, E::Saturate, E::TapeAge, E::Flutter,
                         E::Quality, E::Depth, E::Rate})
                    b.F(v[i]);
                b.B(1).B(0).B(1);
                NoteValue(b, f.echoraDelay.timeSync, 9);
                // The fourth switch, option647, is not next to the other three: it closes the
                // block, after the note value and four more values.
                b.F(v[E::BBDType]).F(v[E::Amount]).F(v[E::Size]).F(v[E::Mod]).B(1);
            },
            [](const BParFX& r, const BParFX& w) {
                const auto& e = r.echoraDelay;
                ExpectSameValues(e.values, w.echoraDelay.values);
                EXPECT_EQ(e.mode, 3);
                EXPECT_TRUE(e.option644);
                EXPECT_FALSE(e.option645);
                EXPECT_TRUE(e.option646);
                EXPECT_TRUE(e.option647);
                EXPECT_EQ(e.timeSync.GetUnitCode(), 9);
            }},
        {"torquon", BParFX::kTorquon, 46, 96, 81,
            [](BParFX& f) {
                auto& t = f.torquon;
                Distinct(t.values, 0.5f);
                // The modes use all three states between them, so the stored form 2 - value is
                // covered in full: 2 becomes 0, 1 stays 1 and 0 becomes 2.
                t.detectorHpfMode = 2;
                t.saturationMode = 1;
                t.characterMode = 0;
                t.channelLinkMode = 2;
                t.option632 = true;
            },
            [](const BParFX& f, BodyBuilder& b) {
                using T = BParFXTorquon;
                const auto& v = f.torquon.values;
                for (int32_t i : {T::Input, T::Saturate, T::Compress, T::Character, T::Mix, T::Attack, T::Release})
                    b.F(v[i]);
                // The three-state values go in as 2 - value.
                b.U(0).U(1).U(2).U(0).B(1);
            },
            [](const BParFX& r, const BParFX& w) {
                const auto& t = r.torquon;
                ExpectSameValues(t.values, w.torquon.values);
                // These are the values before the inversion, so the reader has to undo it: a
                // stored 0 must come back as 2. A reader that copied the number as it stands would
                // give 0 here.
                EXPECT_EQ(t.detectorHpfMode, 2);
                EXPECT_EQ(t.saturationMode, 1);
                EXPECT_EQ(t.characterMode, 0);
                EXPECT_EQ(t.channelLinkMode, 2);
                EXPECT_TRUE(t.option632);
            }},
        {"surround panner", BParFX::kSurroundPanner, 5, 29, 112,
            [](BParFX& f) {
                auto& p = f.surroundPanner;
                Distinct(p.values, 3.0f);
                // A layout of its own: no preset has the id, the speakers are read back.
                p.layoutNumber = 99;
                p.speakerCount = 2;
                p.speakers[0] = {9.0f, 0.5f, true};
                p.speakers[1] = {-0.25f, 9.0f, false};
                p.pointCount = 3;
                p.points[0] = {1.25f, -1.5f, false};
                p.points[1] = {2.75f, 0.5f, true};
                p.points[2] = {-3.5f, 4.25f, true};
                // Assigned in file order, in which option602 comes before option601. The three
                // numbers differ so that sorting the fields by their names would fail.
                p.option600 = 7.5f;
                p.option602 = 8.25f;
                p.option601 = 9.75f;
                p.option604 = 2;
                p.option605 = 5;
                p.option598 = true;
                p.option597 = false;
                p.option599 = true;
            },
            [](const BParFX& f, BodyBuilder& b) {
                using P = BParFXSurroundPanner;
                const auto& v = f.surroundPanner.values;
                // The speakers, then the points.
                b.U(2).F(9.0f).F(0.5f).B(1).F(-0.25f).F(9.0f).B(0);
                // A count, then x, y and flag for each point, the same shape as the speakers
                // before it. Only the counted entries are stored: three points here and two
                // speakers above.
                b.U(3).F(1.25f).F(-1.5f).B(0).F(2.75f).F(0.5f).B(1).F(-3.5f).F(4.25f).B(1);
                b.F(7.5f).F(v[P::LFE]).F(v[P::Size]).F(v[P::Diverge]).F(8.25f).F(9.75f);
                // The switches go in the order option598, option597, option599. The middle one is
                // the only false, hence 1, 0, 1.
                b.U(2).U(5).B(1).B(0).B(1);
                // The layout number is the last field, so a reader going through the block in
                // order has met the speakers before it knows which layout they belong to.
                b.F(v[P::Distance]).F(v[P::Angle]).F(v[P::XShift]).F(v[P::YShift]).U(99);
            },
            [](const BParFX& r, const BParFX& w) {
                const auto& p = r.surroundPanner;
                ExpectSameValues(p.values, w.surroundPanner.values);
                EXPECT_EQ(p.layoutNumber, 99);
                EXPECT_EQ(p.speakerCount, 2);
                EXPECT_EQ(p.speakers[0].x, 9.0f);
                // ASSERT leaves only this lambda when the count is wrong, which skips the point
                // comparison. The test then goes on with the next row.
                ASSERT_EQ(p.pointCount, 3);
                for (int i = 0; i < 3; ++i)
                {
                    EXPECT_EQ(p.points[i].x, w.surroundPanner.points[i].x) << "point " << i;
                    EXPECT_EQ(p.points[i].y, w.surroundPanner.points[i].y) << "point " << i;
                    EXPECT_EQ(p.points[i].flag, w.surroundPanner.points[i].flag) << "point " << i;
                }
                EXPECT_EQ(p.option600, 7.5f);
                EXPECT_EQ(p.option602, 8.25f);
                EXPECT_EQ(p.option601, 9.75f);
                EXPECT_EQ(p.option604, 2);
                EXPECT_EQ(p.option605, 5);
                EXPECT_TRUE(p.option598 && !p.option597 && p.option599);
            }},
        {"ladder filter", BParFX::kFilter, 7, 24, 146,
            [](BParFX& f) {
                Distinct(f.filter.values, 0.75f);
                f.filter.filterType = 22;
                f.filter.option560 = true;
            },
            [](const BParFX& f, BodyBuilder& b) {
                using L = BParFXFilter;
                const auto& v = f.filter.values;
                // Type 22 is stored as 30, twice, with the switch between.
                b.U(30).B(1).U(30).F(v[L::Gain]).F(v[L::Cutoff]).F(v[L::Reso]);
            },
            [](const BParFX& r, const BParFX& w) {
                const auto& v = r.filter.values;
                EXPECT_EQ(r.filter.filterType, 22);
                EXPECT_TRUE(r.filter.option560);
                // Only the three values this body stores are compared. Distinct filled the rest of
                // the array as well, but those entries never reach the file for this filter type,
                // so they cannot come back.
                for (int32_t i : {BParFXFilter::Gain, BParFXFilter::Cutoff, BParFXFilter::Reso})
                    EXPECT_EQ(v[i], w.filter.values[i]) << "value " << i;
            }},
        {"three-stage filter", BParFX::kFilter, 7, 24, 146,
            [](BParFX& f) {
                Distinct(f.filter.values, 1.0f);
                f.filter.filterType = 19;
            },
            [](const BParFX& f, BodyBuilder& b) {
                using L = BParFXFilter;
                const auto& v = f.filter.values;
                // Type 19 is stored under its own number, again twice, but with no switch between
                // the two. The chunk id and version are the same as for the ladder filter, so the
                // type alone decides which body follows.
                b.U(19).U(19);
                for (int32_t i : {L::Cutoff, L::Reso, L::Shift2, L::Shift3, L::Reso2, L::Reso3, L::Type1, L::Type2,
                         L::Type3, L::Amount1, L::Amount2, L::Amount3, L::MultiGain})
                    b.F(v[i]);
            },
            [](const BParFX& r, const BParFX& w) {
                using L = BParFXFilter;
                EXPECT_EQ(r.filter.filterType, 19);
                // The thirteen values of the three-stage body. Gain and option560 are not part of
                // it and are left unchecked.
                for (int32_t i : {L::Cutoff, L::Reso, L::Shift2, L::Shift3, L::Reso2, L::Reso3, L::Type1, L::Type2,
                         L::Type3, L::Amount1, L::Amount2, L::Amount3, L::MultiGain})
                    EXPECT_EQ(r.filter.values[i], w.filter.values[i]) << "value " << i;
            }},
        {"send levels", BParFX::kSendLevels, 11, 23, 81,
            [](BParFX& f) { Distinct(f.sendLevels.values, 0.0625f); },
            [](const BParFX& f, BodyBuilder& b) {
                const auto& v = f.sendLevels.values;
                // The 25 levels are stored as two counted runs, 8 and then 17, though they form
                // one array in memory. v[8] is the first value of the second run.
                b.U(8);
                for (int i = 0; i < 8; ++i)
                    b.F(v[i]);
                b.U(17);
                for (int i = 8; i < 25; ++i)
                    b.F(v[i]);
            },
            [](const BParFX& r, const BParFX& w) { ExpectSameValues(r.sendLevels.values, w.sendLevels.values); }},
    };
}

// Writer and reader are each held against the expected bytes, never against each other, so a
// mistake they share cannot cancel out.
TEST(BParFXGoldenBytes, SlotChunksFollowTheFieldTables)
{
    for (const GoldenCase& c : GoldenCases())
    {
        SCOPED_TRACE(c.name);
        BParFX written;
        // Defaults come first because a row sets only part of the object, and the writer reads
        // fields that no row mentions.
        written.SetDefaults();
        written.effectType = c.type;
        written.modulationFlag = true;
        // Four different bytes, so a changed byte order changes the number.
        written.storedValue = 0x01020304;
        written.bypassed = true;
        written.outputLevel = 0.625f;
        written.dryLevel = -0.375f;
        // A negative number, to show that the index keeps its sign through the file.
        written.selector = -2;
        c.fill(written);

        BodyBuilder kindBody;
        c.body(written, kindBody);
        // Main section: stored code, then switch, value, bypassed, output,
        // second level, index. No extra section. Child: the kind's chunk.
        const Bytes main = BodyBuilder{}.U(c.storedCode).B(1).U(0x01020304).B(1).F(0.625f).F(-0.375f).I(-2).bytes;
        const Bytes child = BodyBuilder{}.Chunk(c.kindChunkId, false, c.kindVersion, kindBody.bytes).bytes;
        // The empty middle section still has to be written. Without it the child would be met
        // where the extra section is expected.
        const Bytes sections = BodyBuilder{}.Section(main).Section({}).Section(child).bytes;
        const Bytes expected = BodyBuilder{}.Chunk(37, true, 80, sections).bytes;

        PatchStreamContext writeContext;
        const Bytes actual =
            chunk_test::Capture([&](OV::GP::Stream& s) { SER::WriteChunk(s, written, &writeContext); });
        EXPECT_EQ(actual, expected);

        BParFX read;
        read.SetDefaults();
        PatchStreamContext readContext;
        // Reads the expected bytes and not the writer's output, with a context of its own, so the
        // reader's result stays meaningful when the writer has failed.
        chunk_test::ReadFrom(expected, [&](OV::GP::Stream& s) { SER::ReadChunk(s, read, &readContext); });
        EXPECT_EQ(read.effectType, c.type);
        EXPECT_TRUE(read.modulationFlag);
        EXPECT_EQ(read.storedValue, 0x01020304);
        EXPECT_TRUE(read.bypassed);
        EXPECT_EQ(read.outputLevel, 0.625f);
        EXPECT_EQ(read.dryLevel, -0.375f);
        EXPECT_EQ(read.selector, -2);
        c.check(read, written);
    }
}

// The Lo-Fi block of version 112: "Bits", "S.Rate", the switch, "Noise",
// "N.Color". A rate that is a share of the older files' 16 kHz has no field
// there; the slot's u32 value carries it in its bit 30, the slot's own value
// around it unchanged.
Bytes LoFiSlot(uint32_t slotValue, uint16_t kindVersion, const Bytes& kindBody)
{
    // Everything but the slot value is fixed: stored code 8, both switches off, output 1, second
    // level 0, index -1. A slot to be compared with this must hold the same common fields.
    const Bytes main = BodyBuilder{}.U(8).B(0).U(slotValue).B(0).F(1.0f).F(0.0f).I(-1).bytes;
    const Bytes child = BodyBuilder{}.Chunk(32, false, kindVersion, kindBody).bytes;
    return BodyBuilder{}.Chunk(37, true, 80, BodyBuilder{}.Section(main).Section({}).Section(child).bytes).bytes;
}

TEST(BParFXGoldenBytes, ALoFiIsWrittenInVersion112WithItsRateOfTheFixedBaseInTheSlotsValue)
{
    // Shared by both passes of the loop: the kind of rate must leave no trace in the block itself.
    const Bytes body = BodyBuilder{}.F(0.25f).F(0.5f).B(1).F(0.125f).F(0.75f).bytes;
    for (const bool fixedBase : {false, true}) {
        SCOPED_TRACE(fixedBase ? "share of 16 kHz" : "share of the engine rate");
        BParFX written;
        written.SetDefaults();
        written.effectType = BParFX::kLoFi;
        // Bits already in use low in the value show that bit 30 is added to it and does not
        // replace it: 0x00000305 becomes 0x40000305.
        written.storedValue = 0x00000305;
        written.outputLevel = 1.0f;
        written.dryLevel = 0.0f;
        written.selector = -1;
        auto& v = written.lofi.values;
        v[BParFXLoFi::Bits] = 0.25f;
        v[BParFXLoFi::SampleRate] = 0.5f;
        v[BParFXLoFi::Noise] = 0.125f;
        v[BParFXLoFi::NoiseColor] = 0.75f;
        written.lofi.flag = true;
        written.lofi.fixedBaseRate = fixedBase;

        const Bytes expected = LoFiSlot(fixedBase ? 0x40000305 : 0x00000305, 112, body);
        PatchStreamContext writeContext;
        EXPECT_EQ(chunk_test::Capture([&](OV::GP::Stream& s) { SER::WriteChunk(s, written, &writeContext); }),
                  expected);

        BParFX read;
        read.SetDefaults();
        PatchStreamContext readContext;
        chunk_test::ReadFrom(expected, [&](OV::GP::Stream& s) { SER::ReadChunk(s, read, &readContext); });
        ExpectSameValues(read.lofi.values, written.lofi.values);
        EXPECT_TRUE(read.lofi.flag);
        EXPECT_EQ(read.lofi.fixedBaseRate, fixedBase);
        // The reader takes bit 30 out again after setting fixedBaseRate from it, so the slot's own
        // value is the same in both passes.
        EXPECT_EQ(read.storedValue, 0x00000305);
        EXPECT_EQ(read.lofi.revision, 112);
    }
}

// Version 113, as written for a while: the 112 body and a trailing switch
// for the share of 16 kHz. Such a record keeps its rate at every engine rate.
TEST(BParFXGoldenBytes, ALoFiOfVersion113KeepsItsRateOfTheFixedBase)
{
    for (const uint8_t fixedBase : {0, 1}) {
        // The cast makes the trace print a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(int(fixedBase));
        const Bytes stored =
            LoFiSlot(0, 113, BodyBuilder{}.F(0.25f).F(0.5f).B(0).F(0.125f).F(0.75f).B(fixedBase).bytes);
        BParFX read;
        read.SetDefaults();
        PatchStreamContext context;
        chunk_test::ReadFrom(stored, [&](OV::GP::Stream& s) { SER::ReadChunk(s, read, &context); });
        ASSERT_EQ(read.effectType, BParFX::kLoFi);
        EXPECT_EQ(read.lofi.values[BParFXLoFi::SampleRate], 0.5f);
        // With the switch on, 0.5 of 16 kHz is 8000 Hz, which is a share of about 0.1667 at 48000
        // and 0.0833 at 96000. With it off, the share stays 0.5 at every rate. The division
        // rounds, hence the float comparison with tolerance.
        for (const float rate : {44100.0f, 48000.0f, 96000.0f})
            EXPECT_FLOAT_EQ(read.lofi.RateShareAt(rate), fixedBase != 0 ? 0.5f * 16000.0f / rate : 0.5f) << rate;
        // Saved again, it is a record of version 112 that says the same.
        PatchStreamContext writeContext;
        const Bytes again = chunk_test::Capture([&](OV::GP::Stream& s) { SER::WriteChunk(s, read, &writeContext); });
        // The trailing byte is gone and its meaning has moved to bit 30 of a slot value that was
        // 0, giving 0x40000000. The version a slot was read from does not decide the version it is
        // saved in.
        EXPECT_EQ(again, LoFiSlot(fixedBase != 0 ? 0x40000000 : 0, 112,
                                  BodyBuilder{}.F(0.25f).F(0.5f).B(0).F(0.125f).F(0.75f).bytes));
    }
}

} // namespace fx_golden_bytes
