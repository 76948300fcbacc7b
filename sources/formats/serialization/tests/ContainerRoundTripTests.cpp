// The application's container: every library class and the application's
// own two, saved, loaded and saved again through real files, read with the
// application's factory and with the library's alone, and scanned for its
// application items with the rest loaded on demand.

#include "formats/serialization/BOVSRepository.h"

#include "gp/FilePath.h"
#include "tslibs/ovsound/tests/EveryItemTree.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <string>

using namespace OV::SOUND;

namespace {

// The library's tree, and beside it an application item holding the
// application's preset with its header, as the program saves an instrument.
BOVSoundPreset* buildApplicationTree(BOVSRepository& repository)
{
    Item& root = *repository.getRoot().get();
    ovsound_test::buildEveryItemTree(root);
    Item* app = repository.CreateItem(nullptr, kTypeAppSpecific, kDomain);
    auto* preset = dynamic_cast<BOVSoundPreset*>(repository.CreateItem(app, BOVSoundPreset::kType, kAppItemDomain));
    if (preset == nullptr || preset->GetSoundHeader() == nullptr) return nullptr;
    for (size_t i = 0; i < preset->GetSoundHeader()->header.size(); ++i)
        preset->GetSoundHeader()->header[i] = uint8_t(i * 7 + 1);
    ovsound_test::fillPreset(*preset, "Application preset");
    return preset;
}

} // namespace

TEST(ContainerRoundTripTest, EveryClassOfTheLibraryAndTheApplicationSurvivesASaveAndALoad)
{
    testing_support::TempFolder folder;
    BOVSRepository written;
    ASSERT_NE(buildApplicationTree(written), nullptr);
    ASSERT_TRUE(written.Write(OV::GP::FilePath(folder.file("every.qzi"))));
    const std::string bytes = folder.read("every.qzi");

    BOVSRepository read;
    ASSERT_TRUE(read.Read(OV::GP::FilePath(folder.file("every.qzi"))));
    BOVSoundPreset* preset = read.GetPatchItem();
    ASSERT_NE(preset, nullptr);
    ASSERT_NE(read.GetHeaderItem(), nullptr);
    EXPECT_EQ(read.GetHeaderItem()->header[3], uint8_t(22));
    ASSERT_TRUE(read.Write(OV::GP::FilePath(folder.file("again.qzi"))));
    EXPECT_EQ(folder.read("again.qzi"), bytes);

    // The library's factory alone reads the application's classes as generic
    // items and writes them back unchanged.
    ItemFactory& installed = installedFactory();
    setItemFactory(&getRepositoryFactory());
    Repository plain;
    const Status status = plain.load(OV::GP::FilePath(folder.file("every.qzi")));
    const Status saved = isOk(status) ? plain.save(OV::GP::FilePath(folder.file("plain.qzi"))) : status;
    setItemFactory(&installed);
    ASSERT_EQ(status, kStatusOk);
    ASSERT_EQ(saved, kStatusOk);
    EXPECT_EQ(folder.read("plain.qzi"), bytes);
}

TEST(ContainerRoundTripTest, AScanReadsApplicationItemsAndLoadsTheRestOnDemand)
{
    testing_support::TempFolder folder;
    BOVSRepository written;
    ASSERT_NE(buildApplicationTree(written), nullptr);
    const OV::GP::FilePath path(folder.file("every.qzi"));
    ASSERT_TRUE(written.Write(path));

    BOVSRepository read;
    ReadContext context;
    context.setFilter(kTypeAppSpecific, kDomain, 2);
    ASSERT_EQ(read.load(path, context), kStatusOk);
    BOVSoundHeader* header = read.GetHeaderItem();
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(header->isLoaded());
    EXPECT_EQ(read.save(OV::GP::FilePath(folder.file("partial.qzi"))), kStatusNotLoaded);

    // The header alone: its preset (of the opaque kind) loads first.
    ASSERT_TRUE(read.loadDeferred(HItem(header), path, *context.deferredItems, 0));
    EXPECT_TRUE(header->isLoaded());
    EXPECT_TRUE(read.GetPatchItem()->isLoaded());
    EXPECT_EQ(header->header[3], uint8_t(22));

    // Everything: then the tree writes the file it was read from.
    ASSERT_TRUE(read.loadDeferred(read.getRoot(), path, *context.deferredItems, -1));
    ASSERT_EQ(read.save(OV::GP::FilePath(folder.file("again.qzi"))), kStatusOk);
    EXPECT_EQ(folder.read("again.qzi"), folder.read("every.qzi"));
}
