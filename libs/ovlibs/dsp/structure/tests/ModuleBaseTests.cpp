/*
 * Drives a small module class, whose pins are plain vectors, through what it inherits: copying its
 * name, finding pins, reporting an icon, setting event modes and announcing pin changes. The first
 * two tests use modules on the stack that are never inserted. The last inserts heap modules into a
 * root, connects them and compares the whole event sequence. The pin vectors are public, so a test
 * can fill them directly, without events, or through setInputCount(), which sends them.
 */
#include "TestStructures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace structure_testing;

// A module whose name, pins and icon a test sets.
class NamedModule final : public NormalModule {
public:
    // Keeps the pointer and not a copy, so the text must outlive the module. Null is accepted and
    // handed on by typeName().
    NamedModule(Structure* owner, const char* name) : NormalModule(owner), name_(name) {}
    const char* typeName() const override { return name_; }
    int32_t typeId() const override { return 1; }
    int64_t objectSize() const override { return sizeof *this; }
    PropertyTemplateSet& propertyTemplates() override { return templates_; }
    int32_t inputCount() const override { return static_cast<int32_t>(ids.size()); }
    PinInfo inputPinInfo(int32_t index) const override { return {ids[static_cast<size_t>(index)]}; }
    // The position of a pin id in ids selects its entry in records, so a test that fills ids by
    // hand must size records to match. The returned pointer goes stale when records grows.
    InputRecord* inputRecord(uint32_t pinId) override
    {
        const int32_t index = findInput(pinId);
        return index >= 0 ? &records[static_cast<size_t>(index)] : nullptr;
    }
    int32_t iconResourceId() const override { return icon; }

    // Grows or shrinks the inputs 1000, 1001, ... with their events.
    void setInputCount(size_t count)
    {
        // The removal notice goes out while the pin and its record still exist, the event only
        // once both are gone. By then ids.size() is the position just freed: going from 5 inputs
        // to 4 gives 1004, the id removed.
        while (ids.size() > count) {
            notifyInputRemoved(ids.back());
            ids.pop_back();
            records.pop_back();
            notifyPinEvent(kInputRemoved, 1000 + static_cast<uint32_t>(ids.size()));
        }
        while (ids.size() < count) {
            const auto id = 1000 + static_cast<uint32_t>(ids.size());
            notifyInputAdded(id);
            ids.push_back(id);
            records.emplace_back();
            notifyPinEvent(kInputAdded, id);
        }
    }

    std::vector<uint32_t> ids;
    std::vector<InputRecord> records;
    int32_t icon = 0;

private:
    const char* name_;
    PropertyTemplateSet templates_;
};

TEST(ModuleBase, CopiesItsTypeNameCutToWholeCharacters)
{
    TestRoot root;
    const std::string long45(45, 'x');
    // 38 letters and the two bytes of "ü" make 40 bytes. A plain cut after 39 would keep half the
    // character, so it goes entirely and 38 remain.
    const std::string umlauts = std::string(38, 'a') + "\xC3\xBC" + "b"; // the cut falls inside "ü"
    const std::pair<const char*, std::string> rows[] = {
        {long45.c_str(), std::string(39, 'x')},
        {"", ""},
        {nullptr, ""}, // a factory not yet initialised has no name
        {umlauts.c_str(), std::string(38, 'a')},
        {"Sign ", "Sign "},
    };
    for (const auto& [name, expected] : rows) {
        NamedModule module(&root, name);
        char buffer[kNameBuffer];
        std::memset(buffer, '?', sizeof buffer);
        module.copyName(buffer);
        EXPECT_EQ(std::string(buffer), expected);
        EXPECT_STREQ(module.description(), name != nullptr ? name : "");
    }
}

TEST(ModuleBase, FindsPinsReportsItsIconAndKeepsEventModes)
{
    TestRoot root;
    NamedModule module(&root, "m");
    // The id 7 is there twice on purpose, to show which position wins.
    module.ids = {1000, 7, 7};
    module.records.resize(3);
    EXPECT_EQ(module.findInput(7), 1) << "the lower index wins";
    EXPECT_EQ(module.findInput(8), -1);
    EXPECT_FALSE(module.hasInput(8));
    EXPECT_FALSE(module.hasOutput(1));

    // A made-up non-null pointer and a non-zero icon show that a refused query still resets both
    // outputs.
    CountedObject* picture = reinterpret_cast<CountedObject*>(1);
    int32_t icon = 5;
    EXPECT_FALSE(module.queryExtension(&picture, &icon));
    EXPECT_EQ(picture, nullptr);
    EXPECT_EQ(icon, 0);
    module.icon = 11;
    EXPECT_TRUE(module.queryExtension(&picture, &icon));
    EXPECT_EQ(icon, 11);

    module.setInputEventMode(1000, 1, false);
    module.setInputEventMode(1000, 3, false);
    EXPECT_EQ(module.records[0].word & kEventModeBits, kEventModeBits);
    module.setInputEventMode(99, 3, false); // no such pin: nothing
    module.clearInputEventModes();
    EXPECT_EQ(module.records[0].word, kNoPin);
}

TEST(ModuleBase, AShrinkingInputCountRemovesTheHighestInputsWithTheirConnections)
{
    TestRoot root;
    auto* module = new NamedModule(&root, "+");
    ASSERT_TRUE(module->insert(false, false, nullptr));
    auto* source = new TestModule(&root);
    ASSERT_TRUE(source->insert(false, false, nullptr));
    RecordingSubscriber events;
    listen(*module, events);
    module->setInputCount(2);
    module->setInputCount(5);
    ASSERT_TRUE(module->connect(1004, source, 1, false, false, 0));
    module->setInputCount(3);
    std::vector<std::pair<uint32_t, uintptr_t>> heard;
    for (const HeardEvent& event : events.heard)
        heard.emplace_back(event.code, event.value);
    using Event = std::pair<uint32_t, uintptr_t>;
    // Five additions give a pair each, then 1004 and 1003 leave, highest first. The connection at
    // 1004 adds no entry of its own.
    EXPECT_EQ(heard, (std::vector<Event>{{7002, 1000}, {7003, 1000}, {7002, 1001}, {7003, 1001},
                                         {7002, 1002}, {7003, 1002}, {7002, 1003}, {7003, 1003},
                                         {7002, 1004}, {7003, 1004}, {7004, 1004}, {7005, 1004},
                                         {7004, 1003}, {7005, 1003}}));
    EXPECT_FALSE(module->hasInput(1004));
}

} // namespace
