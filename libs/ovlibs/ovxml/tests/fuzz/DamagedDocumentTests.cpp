// Damaged framed documents: every truncation and every flipped bit of a real
// one, and lengths that promise more than the data holds, read with the
// sanitizers watching and the largest allocation recorded.
#include "ovxml/Document.h"
#include "ovxml/NodeFunctions.h"

#include "gp/MemoryStorage.h"
#include "gp/MemoryStream.h"
#include "gp/Stream.h"
#include "gp/ZLibStorage.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kReasonableRequest = 8u << 20;

std::vector<uint8_t> framedDocument()
{
    ovxml::Document document;
    EXPECT_TRUE(document.create("Products"));
    ovxml::DOMNode* root = nullptr;
    EXPECT_TRUE(document.root(root));
    for (const char* name : {"Strings", "Keys", "Drums"}) {
        ovxml::DOMNode* product = nullptr;
        EXPECT_TRUE(ovxml::addChildElement(root, "Product", name, &product));
        ovxml::setAttribute(product, "version", "1.2.3");
    }
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.open(OV::GP::kModeUpdate, 256, 1.5f));
    EXPECT_TRUE(document.write(stream, true));
    const uint8_t* data = stream.memory().data();
    return std::vector<uint8_t>(data, data + stream.storage()->tell());
}

// Reads the bytes as a framed document; the answer and the largest request on the way.
bool readFramed(const std::vector<uint8_t>& bytes, uint64_t& largest)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
    testing_support::AllocationScope scope;
    ovxml::Document document;
    const bool read = document.read(stream, 0);
    largest = scope.largestRequest();
    EXPECT_EQ(read, !document.empty());
    return read;
}

TEST(XmlDamagedDocuments, TruncatedAndBitFlippedFramesAreRefusedOrRead)
{
    const std::vector<uint8_t> whole = framedDocument();
    uint64_t largest = 0;
    ASSERT_TRUE(readFramed(whole, largest));
    for (size_t length = 0; length < whole.size(); ++length) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + length);
        EXPECT_FALSE(readFramed(cut, largest)) << length;
        EXPECT_LT(largest, kReasonableRequest) << length;
    }
    for (size_t bit = 0; bit < whole.size() * 8; ++bit) {
        std::vector<uint8_t> flipped = whole;
        flipped[bit / 8] ^= uint8_t(1u << (bit % 8));
        readFramed(flipped, largest);
        EXPECT_LT(largest, kReasonableRequest) << bit;
    }
}

TEST(XmlDamagedDocuments, ALengthPastTheDataCostsOnlyWhatArrives)
{
    // Inflated data cannot tell how much is left: the length is believed only as far as bytes come.
    std::vector<uint8_t> frame = framedDocument();
    const uint32_t absurd = 0x10000000;
    std::memcpy(frame.data() + 8, &absurd, sizeof(absurd));

    OV::GP::MemoryStorage compressed;
    ASSERT_TRUE(compressed.open(OV::GP::kModeUpdate, 256, 1.5f));
    {
        OV::GP::ZLibStorage deflating;
        ASSERT_TRUE(deflating.open(&compressed, OV::GP::kModeWrite));
        ASSERT_EQ(deflating.write(frame.data(), frame.size()), frame.size());
    }
    compressed.seek(0, OV::GP::kSeekBegin);
    OV::GP::ZLibStorage inflating;
    ASSERT_TRUE(inflating.open(&compressed, OV::GP::kModeRead));
    ASSERT_EQ(inflating.remaining(), -1);
    OV::GP::Stream stream(&inflating);

    testing_support::AllocationScope scope;
    ovxml::Document document;
    EXPECT_FALSE(document.read(stream, 0));
    EXPECT_TRUE(document.empty());
    EXPECT_LT(scope.largestRequest(), kReasonableRequest);

    // Over memory the length is checked against the size before anything is read.
    uint64_t largest = 0;
    EXPECT_FALSE(readFramed(frame, largest));
    EXPECT_LT(largest, kReasonableRequest);
}

} // namespace
