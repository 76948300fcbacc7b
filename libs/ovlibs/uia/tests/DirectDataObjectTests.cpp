// The data object's table and its answers to requests.

#include "uia/DirectDataObject.h"

#include <gtest/gtest.h>

namespace direct_data_object_test {

using namespace OV::UIA;

// Shared and constant, so a test can keep its own reference and count who else holds the block.
std::shared_ptr<const MemoryBlock> blockOf(std::initializer_list<uint8_t> bytes)
{
    return std::make_shared<const MemoryBlock>(bytes);
}

// An object with a single entry, the text in the standard text format. The tests rely on that
// count of one.
std::shared_ptr<DETAIL::DirectDataObject> textObject(const std::string& utf8)
{
    TextClipBoardFormat text;
    text.setText(utf8);
    return DETAIL::DirectDataObject::create(text);
}

TEST(DirectDataObject, AHandedOutMediumKeepsTheObjectAndLeavesTheEntry)
{
    std::shared_ptr<DETAIL::DirectDataObject> data = textObject("ab");
    const FormatDescription text{kTextClipBoardFormatId};
    ASSERT_EQ(data->queryGetData(text), kDataOk);
    // Later counts are compared with this one, so no further reference to the object may be taken
    // in between.
    const long before = data.use_count();
    {
        StorageMedium medium;
        ASSERT_EQ(data->getData(text, medium), kDataOk);
        // Compared as plain addresses, because the owner's pointer type need not be that of the
        // object.
        EXPECT_EQ(medium.releaseOwner.get(), static_cast<const void*>(data.get()));
        // The medium owns a share of the object, so the data stays valid even if the caller lets
        // go of the object first.
        EXPECT_EQ(data.use_count(), before + 1);
        EXPECT_EQ(*medium.block, (MemoryBlock{'a', 0, 'b', 0, 0, 0}));
    }
    // Released: one reference fewer, the entry intact.
    EXPECT_EQ(data.use_count(), before);
    TextClipBoardFormat read;
    ASSERT_TRUE(readClipBoardFormat(*data, read));
    EXPECT_EQ(read.getText(), "ab");
}

TEST(DirectDataObject, RequestsItCannotServeGetTheirResults)
{
    std::shared_ptr<DETAIL::DirectDataObject> data = textObject("x");
    StorageMedium medium;
    // Each description differs from a servable one in a single field, so each result has one
    // cause.
    FormatDescription device{kTextClipBoardFormatId};
    device.targetDevice = true;
    FormatDescription stream{kTextClipBoardFormatId};
    stream.storage = 4;
    FormatDescription otherIndex{kTextClipBoardFormatId};
    otherIndex.index = 0;
    const FormatDescription absent{kFileListClipBoardFormatId};

    // The calls run while the table is being filled, in the order of the rows; the loop only
    // compares. The same flaw can give different results: for a target device, getData reports an
    // invalid format and queryGetData an invalid device.
    struct Case {
        const char* what;
        DataObjectResult got, expected;
    } cases[] = {
        {"get for a device", data->getData(device, medium), kDataFormatInvalid},
        {"query for a device", data->queryGetData(device), kDataTargetDeviceInvalid},
        {"query in another storage", data->queryGetData(stream), kDataStorageInvalid},
        {"get in another storage", data->getData(stream, medium), kDataFormatInvalid},
        {"get of an absent format", data->getData(absent, medium), kDataFormatInvalid},
        {"query of another index", data->queryGetData(otherIndex), kDataFormatInvalid},
        {"get here", data->getDataHere(absent, medium), kDataFormatInvalid},
        {"set without release", data->setData(absent, {kStorageMemory, blockOf({1}), {}}, false), kDataNotImplemented},
        {"set for a device", data->setData(device, {kStorageMemory, blockOf({1}), {}}, true), kDataTargetDeviceInvalid},
        {"advise", data->dAdvise(), kDataAdviseNotSupported},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
    // Both refused setData calls have left the table as it was.
    EXPECT_EQ(data->entryCount(), 1u);

    FormatDescription out;
    // Set beforehand to show that the call clears it.
    out.targetDevice = true;
    const FormatDescription any{kTextClipBoardFormatId};
    EXPECT_EQ(data->getCanonicalFormatEtc(&any, out), kDataSameFormat);
    EXPECT_FALSE(out.targetDevice);
    EXPECT_EQ(data->getCanonicalFormatEtc(&otherIndex, out), kDataIndexInvalid);
    EXPECT_EQ(data->getCanonicalFormatEtc(nullptr, out), kDataFormatInvalid);

    std::vector<FormatDescription> formats;
    EXPECT_EQ(data->enumFormatEtc(2, formats), kDataNotImplemented);
    // An object without entries refuses the enumeration instead of returning an empty list.
    EXPECT_EQ(DETAIL::DirectDataObject::create()->enumFormatEtc(kDirectionGet, formats), kDataNotImplemented);
    ASSERT_EQ(data->enumFormatEtc(kDirectionGet, formats), kDataOk);
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(formats[0].format, kTextClipBoardFormatId);
}

TEST(DirectDataObject, SettingAFormatTwiceKeepsOneEntryWithTheSecondBlock)
{
    std::shared_ptr<DETAIL::DirectDataObject> data = DETAIL::DirectDataObject::create();
    const uint32_t id = registerClipBoardFormat("tessaro.zones");
    const FormatDescription zones{id};
    // Kept in a local variable to watch its count: once the second block replaces it, this is the
    // only reference left and the count is 1.
    const std::shared_ptr<const MemoryBlock> first = blockOf({1, 2});
    ASSERT_EQ(data->setData(zones, {kStorageMemory, first, {}}, true), kDataOk);
    ASSERT_EQ(data->setData(zones, {kStorageMemory, blockOf({3}), {}}, true), kDataOk);
    EXPECT_EQ(data->entryCount(), 1u);
    // The first block is released.
    EXPECT_EQ(first.use_count(), 1);
    StorageMedium medium;
    ASSERT_EQ(data->getData(zones, medium), kDataOk);
    EXPECT_EQ(*medium.block, MemoryBlock{3});

    // A medium set back that the object itself would release holds no
    // reference to it.
    const long held = data.use_count();
    const FormatDescription copy{registerClipBoardFormat("tessaro.groups")};
    // The medium names this very object as its release owner. If the entry kept that reference,
    // the object would hold itself and never be freed.
    ASSERT_EQ(data->setData(copy, medium, true), kDataOk);
    medium = {};
    // Counted with the medium, held is 2: the local pointer and the release owner. Clearing the
    // medium must bring it to 1; a reference kept in the entry would leave it at 2.
    EXPECT_EQ(data.use_count(), held - 1);
}

} // namespace direct_data_object_test
