/*
 * Sends effect slots and their kind blocks through chunks in memory and checks stored codes, body
 * sizes, older versions and bad input. KindCases pairs an effect type with its stored code and a
 * function that fills its block; Filled puts that block into a slot with a changed header, and
 * WriteFX and ReadFX carry the slot through bytes. The fixture installs the feature query that one
 * type needs and removes it afterwards, because the query is static state shared by all slots. The
 * last tests skip the slot and hand raw bodies with a chosen version to single blocks.
 */
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/tests/ChunkTestStream.h"

#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <span>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The context gathers references during the write, so the tests pass the same one to ReadFX for
// these bytes.
Bytes WriteFX(BParFX& fx, PatchStreamContext* context)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.open(OV::GP::kModeUpdate, 256, 2.0f));
    SER::WriteChunk(stream, fx, context);
    const uint8_t* data = stream.memory().data();
    return Bytes(data, data + stream.memory().tell());
}

void ReadFX(const Bytes& bytes, BParFX& fx, PatchStreamContext* context)
{
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
    SER::ReadChunk(stream, fx, context);
}

// Gives 0.031, 0.061, 0.091 and so on. The elements of an array all differ, so a value read into
// the wrong place shows up. The size comes from the array type, so a block that gains a value is
// filled without a change here.
template <std::size_t N>
void Fill(float (&values)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        values[i] = 0.03f * static_cast<float>(i + 1) + 0.001f;
}

// Answers the slot's question whether a hidden feature is on, with yes for this one feature alone.
// It is a plain function because the query is installed as a function pointer.
bool CoreCellOn(int32_t feature)
{
    return feature == BParFX::kCoreCellFeature;
}

class BParFXChunks : public testing::Test
{
protected:
    void SetUp() override
    {
        BParFX::SetHiddenFeatureQuery(&CoreCellOn);
    }
    void TearDown() override
    {
        // Without this the query would stay installed for later tests in the same process,
        // including those outside this fixture.
        BParFX::SetHiddenFeatureQuery(nullptr);
    }

    // A slot of `type` whose header and kind block differ from the defaults.
    static BParFX Filled(int32_t type, const std::function<void(BParFX&)>& extra)
    {
        BParFX fx;
        // Gives the fields defined values before some are changed. The fill function runs last, so
        // it can override the header values as well.
        fx.SetDefaults();
        fx.effectType = type;
        fx.modulationFlag = true;
        fx.storedValue = 77;
        fx.bypassed = true;
        fx.outputLevel = 0.625f;
        fx.dryLevel = 0.375f;
        fx.selector = 5;
        extra(fx);
        return fx;
    }

    // Shared by the writes and reads within one test. The test framework builds a new fixture
    // object for each test, so references do not carry over to the next one.
    PatchStreamContext context_;
};

struct KindCase
{
    // The number used in memory. Of the listed kinds, 2, 3 and 4 are stored under their own
    // number, while 6 is stored as 5 and 5 as 25, so the two numberings must not be mixed.
    int32_t type;
    // The number found in the chunk. Changing one would make bytes written earlier read as another
    // kind.
    uint32_t storedCode;
    std::function<void(BParFX&)> fill;
};

// The entries run by stored code. Codes 12 and 13 are absent because they lead to no type; types
// 1, 35 and 36 are absent because they have no code. Both groups have tests of their own below. A
// new kind needs an entry here to be covered by the round trip.
std::vector<KindCase> KindCases()
{
    return {
        {2, 2, [](BParFX& f) { Fill(f.compressor.values); f.compressor.mode = 2; f.compressor.option562 = false; }},
        {3, 3, [](BParFX& f) { Fill(f.limiter.values); }},
        {4, 4, [](BParFX& f) { f.inverter.option573 = true; f.inverter.option574 = true; }},
        {6, 5, [](BParFX& f) {
             auto& p = f.surroundPanner;
             Fill(p.values);
             p.layoutNumber = 12;
             // Loads count and positions together for the layout number set above, so the three
             // agree. The field test below expects five speakers from this preset.
             BParFXSurroundPanner::LoadSpeakerPreset(p.speakers, p.speakerCount, 12);
             // Sixteen points are accepted and 17 are refused, so this fills the list to its
             // limit.
             p.pointCount = 16;
             for (int i = 0; i < 16; ++i)
                 p.points[i] = {0.5f * i, -0.25f * i, i % 3 == 0};
             p.option600 = 125.0f; p.option601 = 0.1f; p.option602 = 0.2f;
             p.option604 = 2; p.option605 = 6; p.option597 = false; p.option598 = true; p.option599 = true;
         }},
        {7, 6, [](BParFX& f) { Fill(f.shaper.values); f.shaper.type = 9; }},
        {8, 7, [](BParFX& f) { Fill(f.filter.values); f.filter.filterType = 19; }},
        {9, 8, [](BParFX& f) { Fill(f.lofi.values); f.lofi.flag = true; f.lofi.fixedBaseRate = true; }},
        {10, 9, [](BParFX& f) { Fill(f.stereoSpread.values); f.stereoSpread.option575 = true; }},
        {11, 10, [](BParFX& f) { Fill(f.distortion.values); f.distortion.type = 1; }},
        {12, 11, [](BParFX& f) { Fill(f.sendLevels.values); }},
        {37, 14, [](BParFX& f) { Fill(f.phaser.values); f.phaser.speedSync.synced = true; f.phaser.speedSync.unit = 0.5f; }},
        {38, 15, [](BParFX& f) { Fill(f.flanger.values); f.flanger.speedSync.SetUnitCode(4); }},
        {39, 16, [](BParFX& f) { Fill(f.chorus.values); f.chorus.speedSync.SetUnitCode(7); }},
        {40, 17, [](BParFX& f) { Fill(f.reverb.values); }},
        {44, 18, [](BParFX& f) { Fill(f.delay.values); f.delay.timeSync.SetUnitCode(9); }},
        {45, 19, [](BParFX& f) {
             auto& c = f.irc;
             Fill(c.values); Fill(c.envelopePositions); Fill(c.envelopeLevels);
             c.option654 = 3.0f; c.option655 = 1000; c.option650 = 4.0f;
             c.option649 = true; c.option652 = false; c.option656 = false; c.option651 = false; c.option653 = true;
             c.impulseResponse = BPath("/irs/hall.wav", false);
             c.pathFlag = true;
         }},
        {46, 20, [](BParFX& f) { Fill(f.gainer.values); }},
        {13, 21, [](BParFX& f) { Fill(f.grindle.values); }},
        {14, 22, [](BParFX& f) { Fill(f.rotator.values); }},
        {15, 23, [](BParFX& f) { Fill(f.chimer.values); f.chimer.option577 = false; f.chimer.option578 = false; }},
        {23, 24, [](BParFX& f) { Fill(f.cabinet.values); f.cabinet.cabinetType = 7; }},
        {5, 25, [](BParFX& f) { Fill(f.dyx.values); f.dyx.mapId = 12; f.dyx.flag = true; }},
        {24, 26, [](BParFX& f) { Fill(f.tape.values); f.tape.option564 = true; }},
        {25, 27, [](BParFX& f) { Fill(f.trans.values); f.trans.mode = 1; }},
        {27, 28, [](BParFX& f) { Fill(f.divova.values); f.divova.option569 = true; f.divova.option570 = true; }},
        {28, 29, [](BParFX& f) {
             Fill(f.sslgBusComp.values); f.sslgBusComp.option571 = false; f.sslgBusComp.option572 = true;
             f.sslgBusComp.sideChainLevel = 0.25f;
         }},
        {26, 30, [](BParFX& f) { Fill(f.fbComp.values); f.fbComp.option566 = false; f.fbComp.option568 = true; }},
        {16, 31, [](BParFX& f) { Fill(f.bounder.values); f.bounder.option579 = false; }},
        {17, 32, [](BParFX& f) { Fill(f.mako62.values); f.mako62.options[1] = false; f.mako62.options[4] = false; }},
        {18, 33, [](BParFX& f) { Fill(f.crateon.values); f.crateon.option587 = false; }},
        {19, 34, [](BParFX& f) { Fill(f.emberline.values); f.emberline.option589 = false; }},
        {20, 35, [](BParFX& f) { Fill(f.lynxa.values); f.lynxa.option590 = false; }},
        {21, 36, [](BParFX& f) { Fill(f.gnarlix.values); f.gnarlix.option591 = false; }},
        {22, 37, [](BParFX& f) { Fill(f.howlo.values); f.howlo.option592 = false; }},
        {42, 38, [](BParFX& f) { Fill(f.plateReverb.values); }},
        {41, 39, [](BParFX& f) { Fill(f.quorinReverb.values); f.quorinReverb.mode = 1; }},
        {43, 40, [](BParFX& f) {
             auto& e = f.echoraDelay;
             Fill(e.values); e.mode = 4; e.option644 = false; e.option645 = true; e.option646 = true;
             e.option647 = false; e.timeSync.SetUnitCode(3);
         }},
        {29, 41, [](BParFX& f) {
             Fill(f.spirale.values); f.spirale.option616 = true; f.spirale.option618 = true;
             f.spirale.rateSync.SetUnitCode(2); f.spirale.UpdateNotchCount();
         }},
        {30, 42, [](BParFX& f) {
             Fill(f.zephlan.values); f.zephlan.option620 = true; f.zephlan.mode = 2; f.zephlan.scanMode = 1;
             f.zephlan.chord = 23; f.zephlan.rateSync.SetUnitCode(12); f.zephlan.UpdatePitchStep();
         }},
        {31, 43, [](BParFX& f) { Fill(f.cantilo.values); f.cantilo.option624 = true; f.cantilo.mode = 3; }},
        {32, 44, [](BParFX& f) { Fill(f.coreCell.values); }},
        {33, 45, [](BParFX& f) { Fill(f.hilbertLimiter.values); f.hilbertLimiter.option627 = true; }},
        {34, 46, [](BParFX& f) {
             auto& t = f.torquon;
             Fill(t.values); t.detectorHpfMode = 2; t.saturationMode = 1; t.characterMode = 0;
             t.channelLinkMode = 2; t.option632 = true;
         }},
    };
}

uint32_t StoredCode(const Bytes& chunk)
{
    // chunk head (6), record head (3), main section length (4), then the code
    uint32_t code = 0;
    // Copied bytewise because offset 13 is not aligned for a 32-bit read.
    std::memcpy(&code, chunk.data() + 13, 4);
    return code;
}

TEST_F(BParFXChunks, EveryKindRoundTripsWithStableBytes)
{
    for (const KindCase& kind : KindCases())
    {
        SCOPED_TRACE(testing::Message() << "type " << kind.type);
        BParFX written = Filled(kind.type, kind.fill);
        // Each write of a file appends its references anew, so each write
        // here has a context of its own.
        PatchStreamContext writeContext;
        const Bytes bytes = WriteFX(written, &writeContext);
        EXPECT_EQ(StoredCode(bytes), kind.storedCode);
        PatchStreamContext secondContext;
        // The same bytes must come out again, so a write may neither alter the slot nor depend on
        // an earlier write.
        EXPECT_EQ(WriteFX(written, &secondContext), bytes);

        BParFX read;
        read.SetDefaults();
        // Uses the context of the first write, the one that holds the references belonging to
        // these bytes.
        ReadFX(bytes, read, &writeContext);
        EXPECT_EQ(read.effectType, kind.type);
        EXPECT_TRUE(read.modulationFlag);
        EXPECT_EQ(read.storedValue, 77);
        EXPECT_TRUE(read.bypassed);
        EXPECT_EQ(read.outputLevel, 0.625f);
        EXPECT_EQ(read.dryLevel, 0.375f);
        EXPECT_EQ(read.selector, 5);
        // Every stored field of the block comes back: writing the read block
        // gives the same bytes.
        PatchStreamContext rewriteContext;
        EXPECT_EQ(WriteFX(read, &rewriteContext), bytes);
    }
}

// Comparing bytes alone would miss a field that is neither written nor read. This test therefore
// compares chosen fields of the written and the read slot directly.
TEST_F(BParFXChunks, FieldsComeBackEqual)
{
    const std::vector<KindCase> cases = KindCases();
    // Returns the slot as written and as read back. The blocks below look up their type by name,
    // so the order of the case list does not matter.
    auto roundTrip = [&](int32_t type) {
        for (const KindCase& kind : cases)
        {
            if (kind.type != type)
                continue;
            BParFX written = Filled(type, kind.fill);
            BParFX read;
            read.SetDefaults();
            // One context serves all four round trips, so references may pile up in it. That does
            // no harm here, since no two writes are compared.
            ReadFX(WriteFX(written, &context_), read, &context_);
            return std::make_pair(written, read);
        }
        // Reached when no case has the type. The failure is recorded, and two new slots keep the
        // return type the same on both paths.
        ADD_FAILURE() << type;
        return std::make_pair(BParFX(), BParFX());
    };
    {
        auto [w, r] = roundTrip(BParFX::kTorquon);
        EXPECT_EQ(r.torquon.detectorHpfMode, 2);
        EXPECT_EQ(r.torquon.saturationMode, 1);
        EXPECT_EQ(r.torquon.characterMode, 0);
        EXPECT_TRUE(r.torquon.option632);
        for (int i = 0; i < BParFXTorquon::kValueCount; ++i)
            EXPECT_EQ(r.torquon.values[i], w.torquon.values[i]);
    }
    {
        auto [w, r] = roundTrip(BParFX::kIRC);
        EXPECT_TRUE(r.irc.impulseResponse == w.irc.impulseResponse);
        EXPECT_TRUE(r.irc.pathFlag);
        EXPECT_EQ(r.irc.option655, 1000);
        for (int i = 0; i < BParFXIRC::kEnvelopePoints; ++i)
            EXPECT_EQ(r.irc.envelopeLevels[i], w.irc.envelopeLevels[i]);
    }
    {
        auto [w, r] = roundTrip(BParFX::kSurroundPanner);
        EXPECT_EQ(r.surroundPanner.pointCount, 16);
        EXPECT_EQ(r.surroundPanner.points[15].x, w.surroundPanner.points[15].x);
        EXPECT_EQ(r.surroundPanner.speakerCount, 5);  // "4.1 quad"
        EXPECT_EQ(r.surroundPanner.option604, 2);
        EXPECT_EQ(r.surroundPanner.option605, 6);
        EXPECT_TRUE(r.surroundPanner.option598 && r.surroundPanner.option599 && !r.surroundPanner.option597);
    }
    {
        auto [w, r] = roundTrip(BParFX::kEchoraDelay);
        EXPECT_EQ(r.echoraDelay.mode, 4);
        EXPECT_FALSE(r.echoraDelay.option647);
        EXPECT_EQ(r.echoraDelay.timeSync.GetUnitCode(), 3);
        EXPECT_EQ(r.echoraDelay.values[BParFXEchoraDelay::Mod], w.echoraDelay.values[BParFXEchoraDelay::Mod]);
    }
}

TEST_F(BParFXChunks, EmptySlotAndTypesWithoutCodeStoreOnlyTheCode)
{
    // Type 0 is the empty slot and the others have no stored code. All four give the same 25
    // bytes, so header values set by Filled, such as the output level of 0.625, are not stored.
    for (int32_t type : {0, 1, 35, 36})
    {
        SCOPED_TRACE(type);
        BParFX fx = Filled(type, [](BParFX&) {});
        const Bytes bytes = WriteFX(fx, &context_);
        // chunk head, record head, main (4 + code), extra (4), child (4)
        EXPECT_EQ(bytes.size(), 6u + 3u + 8u + 4u + 4u);
        EXPECT_EQ(StoredCode(bytes), 0u);
        // Starts as a filled delay slot, so the check shows that the read empties it instead of
        // finding it empty.
        BParFX read = Filled(BParFX::kDelay, [](BParFX&) {});
        ReadFX(bytes, read, &context_);
        EXPECT_EQ(read.effectType, BParFX::kNone);
    }
}

TEST_F(BParFXChunks, CodesWithoutTypeReadAsEmpty)
{
    // 12 and 13 are the gap between the codes 11 and 14 in use, and 47 is one past the highest
    // code in KindCases.
    for (uint32_t code : {1u, 12u, 13u, 47u, 1000u})
        EXPECT_EQ(BParFX::TypeFromStoredCode(code), BParFX::kNone) << code;
    // A stored 12 with an empty child section reads as an empty slot.
    BParFX fx;
    fx.SetDefaults();
    Bytes bytes = WriteFX(fx, &context_);
    const uint32_t twelve = 12;
    // Patches the code at the offset StoredCode reads from. The size stays the same, so the
    // section lengths in the chunk remain valid.
    std::memcpy(bytes.data() + 13, &twelve, 4);
    BParFX read = Filled(BParFX::kDelay, [](BParFX&) {});
    ReadFX(bytes, read, &context_);
    EXPECT_EQ(read.effectType, BParFX::kNone);
}

TEST_F(BParFXChunks, CoreCellNeedsItsHiddenFeature)
{
    BParFX fx = Filled(BParFX::kCoreCell, [](BParFX& f) { Fill(f.coreCell.values); });
    const Bytes bytes = WriteFX(fx, &context_);
    // The bytes were written with the feature on. Without a query the same code must raise an
    // error, not read as an empty slot as the unused codes do.
    BParFX::SetHiddenFeatureQuery(nullptr);
    BParFX read;
    read.SetDefaults();
    EXPECT_THROW(ReadFX(bytes, read, &context_), SER::BUnknownVersion);
}

TEST_F(BParFXChunks, FilterStoresTheFieldsOfItsFamily)
{
    struct FilterCase
    {
        int32_t type;
        // Types and codes overlap: type 22 is stored as 30, while code 22 stands for type 86.
        // Mixing up the two would still give a known filter, so both directions are checked.
        uint32_t code;
        // For type 22 this is two type copies of 4 bytes, 1 byte for the switch and 12 bytes of
        // values, 21 in all.
        size_t bodyBytes;
    };
    // body: type, [switch], type, then 4 bytes per value of the family
    const FilterCase cases[] = {{2, 2, 8 + 8}, {19, 19, 8 + 52}, {22, 30, 9 + 4 + 8}, {62, 70, 8 + 4 + 8},
        {66, 90, 8 + 12}, {57, 63, 8 + 4 + 8}, {82, 120, 8 + 8}, {86, 22, 8 + 12}, {87, 23, 8 + 24},
        {88, 24, 8 + 36}, {72, 102, 8 + 8}, {0, 0, 8}};
    for (const FilterCase& c : cases)
    {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(BParFXFilter::StoredCodeOfType(c.type), static_cast<int32_t>(c.code));
        EXPECT_EQ(BParFXFilter::TypeFromStoredCode(c.code), c.type);
        BParFXFilter filter;
        filter.SetDefaults();
        Fill(filter.values);
        filter.filterType = c.type;
        // Set for each type, though only type 22 has a byte for it. For the others the block that
        // reads must end with false.
        filter.option560 = true;
        OV::GP::MemoryStream stream;
        ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 64, 2.0f));
        filter.Write(stream, nullptr);
        const uint64_t size = stream.memory().tell();
        EXPECT_EQ(size, c.bodyBytes);
        if (c.type == 22)
        {
            EXPECT_EQ(stream.memory().data()[4], 1);  // the switch sits between the two type copies
        }

        BParFXFilter read;
        read.SetDefaults();
        OV::GP::MemoryStream in;
        ASSERT_TRUE(in.openConstBuffer(stream.memory().data(), size));
        read.Read(in, 146, nullptr);
        EXPECT_EQ(read.filterType, c.type);
        EXPECT_EQ(read.option560, c.type == 22);
    }
    BParFXFilter unknown;
    unknown.SetDefaults();
    unknown.filterType = 5;  // no stored code
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 64, 2.0f));
    // With no code to store, the write throws and leaves no body that would read back as a
    // different filter.
    EXPECT_THROW(unknown.Write(stream, nullptr), SER::BWrongValue);
}

using chunk_test::BodyBuilder;

// Calls Read on a bare body with no chunk around it, so a test can pick the version and supply
// malformed bytes. Being a template, it takes any block with this form of Read.
template <class Block>
void ReadBodyBytes(Block& block, const Bytes& bytes, uint16_t version)
{
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
    block.Read(stream, version, nullptr);
}

TEST(BParFXOlderVersions, ReadWithDefaultsForMissingFields)
{
    BParFXDelay delay;
    delay.SetDefaults();
    delay.timeSync.synced = true;
    // Five floats and no note value. The read must switch sync off itself, since the flag was on
    // before.
    ReadBodyBytes(delay, BodyBuilder{}.F(100).F(0.1f).F(0.2f).F(0.3f).F(0.0f).bytes, 80);
    EXPECT_FALSE(delay.timeSync.synced);
    EXPECT_EQ(delay.values[BParFXDelay::Pan], 0.2f);
    EXPECT_EQ(delay.values[BParFXDelay::Damping], 0.3f);
    EXPECT_EQ(delay.revision, 80);

    BParFXSendLevels levels;
    levels.SetDefaults();
    BodyBuilder sends;
    // The body starts with its number of levels. Eight are stored, and the side chain level beyond
    // them must end at 1.0.
    sends.U(8);
    for (int i = 0; i < 8; ++i)
        sends.F(0.5f);
    ReadBodyBytes(levels, sends.bytes, 80);
    EXPECT_EQ(levels.values[7], 0.5f);
    EXPECT_EQ(levels.values[BParFXSendLevels::kSideChainProgram], 1.0f);

    BParFXChimer chimer;
    chimer.SetDefaults();
    ReadBodyBytes(chimer, BodyBuilder{}.F(1).F(1).F(1).F(1).B(1).B(0).bytes, 80);
    EXPECT_TRUE(chimer.option578);  // stored inverted
    // The same bytes give the opposite result one version later: the final 0 means true at version
    // 80 and false at 81.
    ReadBodyBytes(chimer, BodyBuilder{}.F(1).F(1).F(1).F(1).B(1).B(0).bytes, 81);
    EXPECT_FALSE(chimer.option578);

    BParFXSSLGBusComp bus;
    bus.SetDefaults();
    bus.option572 = true;
    // This body has one switch byte, so option572 keeps the true set above. The version 17 body
    // has a second byte, which overwrites it with false. The side chain level is in neither, so it
    // ends at its default both times.
    ReadBodyBytes(bus, BodyBuilder{}.F(1).F(1).F(1).F(1).F(1).F(1).B(0).bytes, 16);
    EXPECT_FALSE(bus.option571);
    EXPECT_TRUE(bus.option572);
    EXPECT_EQ(bus.sideChainLevel, BParFXSSLGBusComp::kDefaultSideChainLevel);
    ReadBodyBytes(bus, BodyBuilder{}.F(1).F(1).F(1).F(1).F(1).F(1).B(0).B(0).bytes, 17);
    EXPECT_FALSE(bus.option572);
    EXPECT_EQ(bus.sideChainLevel, BParFXSSLGBusComp::kDefaultSideChainLevel);

    BParFXEchoraDelay echora;
    BodyBuilder old;
    old.U(2);
    for (int i = 0; i < 10; ++i)
        old.F(0.1f);
    // Three switches are followed by a note value in its 13-byte form: -1 marks it as free, 0 and
    // 8 are its range and the code is 0.
    old.B(0).B(1).B(1).F(-1).F(0).F(8).B(0);
    ReadBodyBytes(echora, old.bytes, 16);
    EXPECT_EQ(echora.mode, 2);
    // The ten stored floats are all 0.1, so this 1.0 is supplied by the read and not by the body.
    EXPECT_EQ(echora.values[BParFXEchoraDelay::BBDType], 1.0f);
    EXPECT_TRUE(echora.option647);
    EXPECT_EQ(echora.revision, 16);
}

TEST(BParFXBadInput, WrongValuesAndShortDataKeepTheBlock)
{
    BParFXTorquon torquon;
    torquon.SetDefaults();
    BodyBuilder modes;
    for (int i = 0; i < 7; ++i)
        modes.F(0.9f);
    // The refused mode comes after seven readable floats of 0.9. That values[0] is still 0.5
    // afterwards shows that a block takes nothing over until the fields have been checked.
    modes.U(0).U(1).U(3).U(0).B(1);
    EXPECT_THROW(ReadBodyBytes(torquon, modes.bytes, 81), SER::BWrongValue);
    EXPECT_EQ(torquon.values[0], 0.5f);  // nothing taken over

    BParFXSurroundPanner panner;
    panner.SetDefaults();
    BodyBuilder points;
    // One more than the 16 points that are accepted. All 17 follow in the bytes, so the error
    // comes from the count and not from missing data.
    points.U(17);
    for (int i = 0; i < 17; ++i)
        points.F(1).F(1).B(1);
    EXPECT_THROW(ReadBodyBytes(panner, points.bytes, 112), SER::BWrongValue);

    BParFXLimiter limiter;
    limiter.SetDefaults();
    // One float is too few for this body. It must not reach the block even though it could be
    // read, so InGain stays at 0.
    EXPECT_THROW(ReadBodyBytes(limiter, BodyBuilder{}.F(3).bytes, 96), SER::BStreamBadRead);
    EXPECT_EQ(limiter.values[BParFXLimiter::InGain], 0.0f);

    // A chunk of another block where an effect slot is expected.
    BParFXGainer gainer;
    gainer.SetDefaults();
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 64, 2.0f));
    // The chunk itself is well formed. It fails because a gainer block stands where the slot's own
    // chunk is expected.
    SER::WriteChunk(stream, gainer, nullptr);
    const Bytes bytes(stream.memory().data(), stream.memory().data() + stream.memory().tell());
    BParFX fx;
    fx.SetDefaults();
    EXPECT_THROW(ReadFX(bytes, fx, nullptr), SER::BWrongChunk);
}

} // namespace
