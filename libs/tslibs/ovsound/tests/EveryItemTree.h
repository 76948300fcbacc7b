/*
 * Builds one tree under a repository's root and moves repositories to and from byte vectors.
 * buildEveryItemTree creates children through the root's own createChild, fills them with the two
 * fill helpers, and hands in items of OtherProgramItem, whose level no library class knows.
 * Payload bytes come from patternBytes, which depends on nothing but length and seed, so a test
 * can rebuild the expected bytes instead of storing them. saveToBytes and loadFromBytes then carry
 * a whole repository through memory, and a test normally fills the root before saving.
 */
#pragma once
// A repository tree that holds every library item class with data in each
// field, both kinds of subtree (packed and plain, for this program and for
// another), and a level of another program's class: the round-trip file of the
// container tests. Test helper only.

#include "tslibs/ovsound/ContainerItems.h"
#include "tslibs/ovsound/GenericItem.h"
#include "tslibs/ovsound/ItemFactory.h"
#include "tslibs/ovsound/init_sound.h"
#include "tslibs/ovsound/Repository.h"
#include "tslibs/ovsound/ResourceItems.h"

#include "gp/MemoryStream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ovsound_test {

using namespace OV::SOUND;

// Another program's class: one level of its own above Item.
class OtherProgramItem : public Item {
public:
    static constexpr uint32_t kOtherDomain = 0x12345678;
    uint32_t getDomain() const override { return kOtherDomain; }
    uint32_t getTypeId() const override { return 500; }
    // The frame is a local opened before the base call, so this class's entry is stored ahead of
    // Item's while its own payload, the number and the text, follows the base level's. Moving the
    // frame below Item::write would change the nesting of the levels.
    Status write(OV::GP::Stream& stream, WriteContext& context) const override
    {
        ItemFrameWriter frame(stream, kOtherDomain, 500);
        const Status status = Item::write(stream, context);
        stream.writeUInt32(0xCAFEF00D);
        stream.writeWString("other program");
        return status;
    }
};

// An xorshift generator that emits the low byte of each state. The + 1 keeps seed 0 away from
// state 0, which shifts and xors could never leave. Seed 0 starts at x = 1, which becomes 0x2001,
// stays so after the right shift, then becomes 0x42021, so the first byte is 0x21.
inline std::vector<uint8_t> patternBytes(size_t n, uint32_t seed)
{
    std::vector<uint8_t> bytes(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = uint8_t(x);
    }
    return bytes;
}

inline void fillChunk(BinaryChunk& chunk, size_t n, uint32_t seed)
{
    const std::vector<uint8_t> bytes = patternBytes(n, seed);
    chunk.assign(bytes.data(), bytes.size());
}

// The name's length is the seed, so names of different length get different chunks: "First" uses
// 5, "Second" 6 and "App preset" 10. Sound info and controller pages are default children that the
// installed factory may decline to make, hence the two null checks.
inline void fillPreset(Preset& preset, const std::string& name)
{
    fillChunk(*preset.getPresetChunk(), 40, uint32_t(name.size()));
    preset.getPresetChunk()->presetValue = 7;
    if (SoundInfoItem* info = preset.getSoundInfoItem()) {
        info->info.vendor = name;
    }
    if (ControllerAssignments* pages = preset.getControllerAssignmentsItem())
        pages->assignments.pages.push_back({"Main", {{"Cutoff", 0.25f, 0.75f, 1, 2}}});
}

// Fills the repository's root with the tree; `root` is the repository's root item.
inline void buildEveryItemTree(Item& root)
{
    // Banks with presets, inside a bank list.
    auto* banks = dynamic_cast<BankContainer*>(root.createChild(kTypeBankContainer, kDomain));
    // The cast results here and below are used without a check, so the installed factory has to
    // build these library classes, or the helper stops with a null access.
    banks->value = 42;
    Bank* bank = banks->addBank();
    bank->name = "Bank A";
    fillPreset(*bank->addPreset(), "First");
    fillPreset(*bank->addPreset(), "Second");

    // A module bank with a module.
    auto* modules = dynamic_cast<ModuleBank*>(root.createChild(kTypeModuleBank, kDomain));
    modules->name = "Modules";
    auto* module = dynamic_cast<Module*>(modules->createChild(kTypeModule, kDomain));
    module->value = 9;

    // Resources: a sample, a picture and a plain chunk, each in its list.
    auto* resources = dynamic_cast<Resources*>(root.createChild(kTypeResources, kDomain));
    auto* sample = new AudioSampleItem();
    sample->sampleRate = 44100;
    sample->block.allocate(2, 5);
    // Gives ten distinct multiples of 1/8, from 0 down to -0.5 in channel 0 and from 1 down to 0.5
    // in channel 1. Floats hold them exactly, so they can be compared for equality, and a swapped
    // channel or frame shows.
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t f = 0; f < 5; ++f) sample->block.getChannel(c)[f] = float(c) - 0.125f * float(f);
    resources->addSample(sample);
    auto* picture = new PictureItem();
    picture->pictureType = 3;
    picture->fileName = OV::GP::FilePath("/pictures/wallpaper.png");
    fillChunk(picture->chunk, 64, 3);
    resources->addPicture(picture);
    auto* binary = new BinaryChunkItem();
    fillChunk(binary->chunk, 100, 4);
    resources->addGenericBinary(binary);

    auto* external = dynamic_cast<ExternalFileReference*>(root.createChild(kTypeExternalFileReference, kDomain));
    external->reference = {1, "folder/file.wav", "second text", ""};
    auto* internal = dynamic_cast<InternalResourceReferenceItem*>(
        root.createChild(kTypeInternalResourceReferenceItem, kDomain));
    internal->resourceType = 2;
    internal->referenceId = 17;
    auto* automation = dynamic_cast<AutomationParameters*>(root.createChild(kTypeAutomationParameters, kDomain));
    // The second entry keeps its default values, so the stored list has a filled entry followed by
    // an unfilled one.
    automation->entries = {{"Volume", "dB", 0.0f, 1.0f, 0.5f}, {}};
    auto* chunkItem = dynamic_cast<PresetChunkItem*>(root.createChild(kTypePresetChunkItem, kDomain));
    fillChunk(chunkItem->chunk, 50, 5);
    auto* opaque = dynamic_cast<OpaqueBlockItem*>(root.createChild(kTypeOpaqueBlockItem, kDomain));
    opaque->block = patternBytes(33, 6);
    // These three get no data here and keep what their constructors gave them.
    root.createChild(kTypeSoundInfoItem, kDomain);
    root.createChild(kTypeControllerAssignments, kDomain);
    root.createChild(kTypePresetContainer, kDomain);

    // Subtrees: packed and plain, and application items of this program and another.
    for (const bool compressed : {true, false}) {
        auto* subtree = dynamic_cast<SubtreeItem*>(root.createChild(kTypeSubtreeItem, kDomain));
        subtree->setCompressed(compressed);
        auto* inner = dynamic_cast<BinaryChunkItem*>(subtree->innerRoot().createChild(kTypeBinaryChunkItem, kDomain));
        // Separate seeds give the packed and the plain subtree different contents, so a mix-up
        // between them shows.
        fillChunk(inner->chunk, 200, compressed ? 7 : 8);
        subtree->innerRoot().insertChildAt(40, new OtherProgramItem());
    }
    for (const uint32_t code : {authoringApp().code, authoringApp().code + 1}) {
        auto* app = dynamic_cast<AppSpecific*>(root.createChild(kTypeAppSpecific, kDomain));
        app->appCode = code;
        // The first pass has this program's own code and stays plain; the second has the code one
        // higher and is packed.
        app->setCompressed(code != authoringApp().code);
        app->appVersion.majorNumber = 5;
        app->appVersion.minorNumber = 1;
        app->appVersion.buildNumber = 12;
        app->appVersion.hasBuild = true;
        fillPreset(*dynamic_cast<Preset*>(app->createChild(kTypePreset, kDomain)), "App preset");
    }
    root.insertChildAt(900, new OtherProgramItem());
}

// The length is the stream's position after the save, not the size of its buffer, so this relies
// on save ending at the last byte written. A failed save gives an empty vector, which a caller
// should check before comparing two results.
inline std::vector<uint8_t> saveToBytes(Repository& repository)
{
    OV::GP::MemoryStream stream;
    stream.open(OV::GP::kModeUpdate, 4096, 1.0f);
    if (!isOk(repository.save(stream))) return {};
    return std::vector<uint8_t>(stream.memory().data(), stream.memory().data() + stream.memory().tell());
}

// Passes on the status of the load as it is. An empty vector, as saveToBytes returns on failure,
// arrives as a buffer of length 0.
inline Status loadFromBytes(Repository& repository, const std::vector<uint8_t>& bytes)
{
    OV::GP::MemoryStream stream;
    stream.openConstBuffer(bytes.data(), bytes.size());
    return repository.load(stream);
}

} // namespace ovsound_test
