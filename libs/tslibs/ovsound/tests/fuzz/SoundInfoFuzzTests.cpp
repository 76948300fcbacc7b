// Sound-info records built at random from the pieces of the attribute and
// property syntax: whatever a record reads as is written and read back the
// same, and an item holding it writes the same bytes again.

#include "tslibs/ovsound/LibraryItems.h"
#include "tslibs/ovsound/PatchInfo.h"
#include "tslibs/ovsound/SoundInfo.h"

#include "../SoundInfoRecordIO.h"
#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace OV::SOUND;
using namespace OV::SOUND::test;

namespace {

// Syntax markers, words of both vocabularies, patch-kind names, special key
// names and values, a NUL and a non-ASCII letter.
std::string randomSoundInfoText(std::mt19937& random)
{
    static const std::string pieces[] = {
        "\\", "\\\\", "\\:", "\\.", "\\@", std::string(1, '\0'),
        "Bass", "Picked Bass", "Organ", "Harp", "\\:Bass", "\\:Organ", "\\:Harp", "\\:Picked Bass",
        "Dry", "LFO", "Delay", "Space Echo", "Granular",
        "Tessaro", "TessaroBank", "Multi", "ZQ4",
        "devicetypeflags", "soundtype", "tempo", "color", "visib", "verl", "verm",
        "0", "1", "-", "x", "42F00000", "BD4CCCCD", "1.7.14", "\xC3\xA9",
    };
    std::string text;
    for (int n = int(random() % 5); n > 0; --n) text += pieces[random() % std::size(pieces)];
    return text;
}

uint32_t randomSoundInfoNumber(std::mt19937& random)
{
    static const uint32_t numbers[] = {0, 1, 2, 3, 4, 5, 8, 16, 1200, 0x7FFFFFFF, 0x80000000, 0xFFFFFF80, 0xFFFFFFFF};
    return random() % 2 ? numbers[random() % std::size(numbers)] : uint32_t(random());
}

SoundInfo randomSoundInfo(std::mt19937& random)
{
    SoundInfo info;
    info.soundName = randomSoundInfoText(random);
    info.numInputs = int32_t(randomSoundInfoNumber(random));
    info.tempoTenths = randomSoundInfoNumber(random);
    info.deviceType = int32_t(random() % 2 ? randomSoundInfoNumber(random) : random() % 5);
    for (int n = int(random() % 3); n > 0; --n)
        info.bankPath.push_back(random() % 3 ? randomSoundInfoText(random) : "ZQ4");
    for (int n = int(random() % 6); n > 0; --n) info.attributes.insert(randomSoundInfoText(random));
    for (int n = int(random() % 2); n > 0; --n)
        info.setAttributeUserValue(randomSoundInfoText(random), randomSoundInfoText(random));
    for (int n = int(random() % 6); n > 0; --n) {
        const std::string key = (random() % 2 ? "\\@" : "") + randomSoundInfoText(random);
        info.properties[key] =
            random() % 3 ? randomSoundInfoText(random) : std::to_string(randomSoundInfoNumber(random));
    }
    return info;
}

} // namespace

TEST(SoundInfoFuzzTest, WhatAReadKeepsWritesBackStably)
{
    std::mt19937 random(1709);
    for (int iteration = 0; iteration < 6000; ++iteration) {
        // What a stored record reads as, in the typed form.
        SoundInfo read;
        ASSERT_EQ(readInto(read, written(randomSoundInfo(random))), kStatusOk) << "iteration " << iteration;
        SoundInfo kept;
        kept.fromPatchInfo(typedOf(read));

        // The typed record written and read back is the same record.
        SoundInfo reread;
        ASSERT_EQ(readInto(reread, written(kept)), kStatusOk) << "iteration " << iteration;
        SoundInfo keptAgain;
        keptAgain.fromPatchInfo(typedOf(reread));
        ASSERT_EQ(keptAgain, kept) << "iteration " << iteration;

        // An item holding it writes, reads and writes the same bytes.
        SoundInfoItem item;
        item.info = kept;
        const std::vector<uint8_t> itemBytes = writtenItem(item);
        SoundInfoItem again;
        ASSERT_EQ(readItemFrom(again, itemBytes), kStatusOk) << "iteration " << iteration;
        ASSERT_EQ(writtenItem(again), itemBytes) << "iteration " << iteration;
    }
}
