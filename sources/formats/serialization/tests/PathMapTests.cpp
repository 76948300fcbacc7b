// The path map's key order and lookup: paths with a special-path object
// (an item inside another sampler's file) come first, ordered by the
// object's text as unsigned bytes; a key with one never finds the entry of a
// plain path of the same file, nor the other way round.

#include "formats/serialization/PatchStreamContext.h"

#include "formats/files/TConvertWrapper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace path_map_test {

class Item : public TConvertWrapper {
public:
    explicit Item(std::string text) : text_(std::move(text)) {}
    std::unique_ptr<TConvertWrapper> Clone() const override { return std::make_unique<Item>(*this); }
    bool IsFolder() const override { return false; }
    bool IsEqual(const TConvertWrapper& other, bool) const override
    {
        const auto* item = dynamic_cast<const Item*>(&other);
        return item != nullptr && item->text_ == text_;
    }
    std::string GetPersistentText() const override { return "#" + text_; }

private:
    std::string text_;
};

BPath WithItem(const char* file, const std::string& text)
{
    BPath path = BPath::FromFileSystemPath(file);
    path.SetConverter(std::make_unique<Item>(text));
    return path;
}

TEST(PathMap, SpecialPathsComeFirstByTheirBytesAndNeverMatchAPlainPath)
{
    PathMap map;
    const BPath plainB = BPath::FromFileSystemPath("/samples/b.wav");
    const BPath plainA = BPath::FromFileSystemPath("/samples/a.wav");
    const BPath high = WithItem("/samples/a.wav", "\xC3\xA9");  // a byte above 0x7f
    const BPath low = WithItem("/samples/a.wav", "z");
    for (const BPath& key : {plainB, high, plainA, low}) map.emplace(key, PathMapEntry(key));
    ASSERT_EQ(map.size(), 4u);

    std::vector<std::string> order;
    for (const auto& [key, entry] : map)
        order.push_back(key.GetConverter() != nullptr ? key.GetConverter()->GetPersistentText() : key.GetFileName().ToString());
    EXPECT_EQ(order, (std::vector<std::string>{"#z", "#\xC3\xA9", "a.wav", "b.wav"}));

    ASSERT_NE(map.Find(low), nullptr);
    EXPECT_NE(map.Find(low)->first.GetConverter(), nullptr);
    ASSERT_NE(map.Find(plainA), nullptr);
    EXPECT_EQ(map.Find(plainA)->first.GetConverter(), nullptr) << "the plain entry, not the item's";

    PathMap plainOnly;
    plainOnly.emplace(plainA, PathMapEntry(plainA));
    EXPECT_EQ(plainOnly.Find(WithItem("/samples/a.wav", "z")), nullptr);
    PathMap itemOnly;
    itemOnly.emplace(low, PathMapEntry(low));
    EXPECT_EQ(itemOnly.Find(plainA), nullptr);
    EXPECT_EQ(static_cast<const PathMap&>(itemOnly).Find(WithItem("/other/c.wav", "z")), &*itemOnly.begin())
        << "special paths match by their object's text";
}

} // namespace path_map_test
