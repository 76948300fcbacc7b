/*
 * Checks how scalar modules apply their signal type and precision settings, and the port types and
 * input records these rest on. The two module classes at the top stand in for real ones: one has
 * inputs that switch at different stages of a change, the other is a constant that adapts to the
 * input it feeds. The tests set properties by reference, then compare the answer, the events and
 * the port types. The last two tests need no scalar module and check port type comparison and the
 * growing input array directly.
 */
#include "RootFixture.h"

#include "dsp/structure/impl/ScalarModules.h"
#include "dsp/structure/properties/StandardTemplates.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace structure_testing;

// A scalar module whose input 1 follows the settings at stage 0, input 2 at stage 1.
class StagedModule final : public NormalAutoScalarModule {
public:
    explicit StagedModule(Structure* owner) : NormalAutoScalarModule(owner)
    {
        addStandardTemplates(templates_, {StandardTemplate::kDescription, StandardTemplate::kFPPrecision,
                                          StandardTemplate::kSignalType, StandardTemplate::kConstValue});
    }
    ~StagedModule() override
    {
        // A record may still hold a reference to its source, so it is given back before the
        // records are destroyed.
        for (InputRecord& record : records_)
            releaseHeldSource(record);
    }
    const char* typeName() const override { return "Staged"; }
    int32_t typeId() const override { return 2; }
    int64_t objectSize() const override { return sizeof *this; }
    PropertyTemplateSet& propertyTemplates() override { return templates_; }
    int32_t inputCount() const override { return 2; }
    PinInfo inputPinInfo(int32_t index) const override { return {static_cast<uint32_t>(index + 1)}; }
    // Pin ids start at 1 and records at 0, so pin 2 uses records_[1]; other ids get no record.
    InputRecord* inputRecord(uint32_t pinId) override { return pinId == 1 || pinId == 2 ? &records_[pinId - 1] : nullptr; }
    // Pin 1 passes 0 and pin 2 passes 1, which puts them in different stages of the same change.
    PortType inputType(uint32_t pinId) const override { return makePortType(int32_t(pinId) - 1, int32_t(pinId) - 1, -1); }

private:
    PropertyTemplateSet templates_;
    InputRecord records_[2];
};

// A quick constant: its value follows its signal type.
class QuickConstant final : public ImplAutoScalarModule<InternalNormalModule> {
public:
    using ImplAutoScalarModule::ImplAutoScalarModule;
    const char* typeName() const override { return "Const"; }
    int32_t typeId() const override { return kQuickConstTypeId; }
    int64_t objectSize() const override { return sizeof *this; }
    PropertyTemplateSet& propertyTemplates() override { return templates_; }
    int32_t constantQuery() const override { return 3; }
    int32_t connectionRole() const override { return 2; }
    int32_t outputCount() const override { return 1; }
    PinInfo outputPinInfo(int32_t) const override { return {1}; }
    // Attaching adds a pin and detaching drops it, so the two calls must stay paired for the count
    // to return to where it was.
    void attachUser(Module*, bool) override { pin(); }
    void detachUser(Module*, bool) override { unpin(); }

private:
    PropertyTemplateSet templates_;
};

using ScalarModules = RootFixture<::testing::Test>;

TEST_F(ScalarModules, PinsSwitchInStagesAndAQuickConstantFollowsItsInput)
{
    auto* module = insert<StagedModule>(root);
    auto* constant = new QuickConstant(&root);
    ASSERT_TRUE(constant->insert(false, false, nullptr));
    ASSERT_TRUE(module->connect(1, constant, 1, false, false, 0));
    RecordingSubscriber moduleEvents;
    listen(*module, moduleEvents);
    // The root is listened to only after the insertions and the connection, so that the constant's
    // own change is the one event expected here.
    listen(root, events);
    std::vector<std::pair<int32_t, int32_t>> kinds; // input 1, input 2 at each event
    // Reads both inputs while the event is being delivered; read after the change, they would both
    // show the new kind and hide the stages.
    moduleEvents.reaction = [&](uint32_t) { kinds.emplace_back(module->inputType(1).kind, module->inputType(2).kind); };

    const PropertyRef signal = module->propertyTemplates().findProperty(kSignalTypePropertyId);
    int32_t previous = -1;
    ASSERT_EQ(module->setIntegerValue(signal, 1, &previous), 1);
    EXPECT_EQ(previous, 0);
    EXPECT_EQ(moduleEvents.codes(), (std::vector<uint32_t>{7020, 7021}));
    using Kinds = std::pair<int32_t, int32_t>;
    // Kind 1 is Float and 2 is Int. At 7020 nothing has switched, at 7021 input 1 has, and input 2
    // follows after the last event, as the next check shows.
    EXPECT_EQ(kinds, (std::vector<Kinds>{{1, 1}, {2, 1}})) << "stage 0 switches at phase 1, stage 1 after";
    EXPECT_EQ(module->inputType(2).kind, 2);
    EXPECT_EQ(constant->signalType.pending(), 1) << "it feeds an Int input now";
    EXPECT_EQ(events.codes(), (std::vector<uint32_t>{4020}));
    EXPECT_EQ(events.heard[0].subject, constant);

    // Int whatever the precision; the precision shows once back to Float.
    moduleEvents.heard.clear();
    const PropertyRef precision = module->propertyTemplates().findProperty(kFPPrecisionPropertyId);
    // The setting is accepted and stored although the port type, being Int, does not show it.
    ASSERT_EQ(module->setIntegerValue(precision, 2, nullptr), 1);
    EXPECT_TRUE(moduleEvents.heard.empty()) << "no change handler while Int";
    EXPECT_EQ(module->inputType(1), (PortType{2, 0, -1}));
    ASSERT_EQ(module->setIntegerValue(signal, 0, nullptr), 1);
    // The stored precision 2 now appears as 3 in the second field, the form that takes 8 bytes.
    EXPECT_EQ(module->inputType(1), (PortType{1, 3, -1}));
    EXPECT_EQ(module->integerValue(precision), 2);
}

// Only the fixed lists' values: a stranger is refused, not read as Float.
TEST_F(ScalarModules, SettingsOutsideTheirListsAreRefused)
{
    auto* module = insert<StagedModule>(root);
    const PropertyRef signal = module->propertyTemplates().findProperty(kSignalTypePropertyId);
    const PropertyRef precision = module->propertyTemplates().findProperty(kFPPrecisionPropertyId);
    // The accepted signal types are 0 and 1, so 2 is the first value past the list; for the
    // precision 2 is still valid and 3 is not.
    for (int32_t refused : {4096, 2, -1})
        EXPECT_EQ(module->setIntegerValue(signal, refused, nullptr), 0) << refused;
    for (int32_t refused : {3, 4096, -1})
        EXPECT_EQ(module->setIntegerValue(precision, refused, nullptr), 0) << refused;
    // The refused values must leave no trace in the stored word.
    EXPECT_EQ(module->signalType.word(), 0xFF000000u);
    int32_t previous = -1;
    EXPECT_EQ(module->setIntegerValue(signal, 0, &previous), 1) << "the same value: handled, nothing changes";
    EXPECT_EQ(previous, 0);
    const PropertyRef value = module->propertyTemplates().findProperty(1);
    EXPECT_EQ(module->valueType(value), ValueType::kFloat);
    // Sets the type directly, without the property, and the value's type and editor must follow
    // all the same.
    module->setSignalType(1);
    EXPECT_EQ(module->valueType(value), ValueType::kInteger);
    EXPECT_EQ(module->editorKind(value), EditorKind::kIntegerField);
    EXPECT_EQ(module->setFloatValue(precision, 1.0, nullptr), 0) << "floats only for scalar values";
}

TEST(PortTypes, CompareSizeAndTellPlainScalars)
{
    // The second field is ignored when the third is -1: 2 and 3 then count as the same type. With
    // 0 in the third field the difference matters.
    EXPECT_TRUE(samePortType({1, 2, -1}, {1, 3, -1}));
    EXPECT_FALSE(samePortType({1, 2, 0}, {1, 3, 0}));
    EXPECT_FALSE(samePortType({1, 2, -1}, {2, 0, -1}));
    EXPECT_EQ(portValueBytes({1, 2, -1}), 4);
    EXPECT_EQ(portValueBytes({1, 3, -1}), 8);
    EXPECT_EQ(portValueBytes({2, 0, -1}), 4);
    // A kind with no plain value size answers 0.
    EXPECT_EQ(portValueBytes({6, 0, -1}), 0);
    EXPECT_TRUE(isPlainScalar({2, 0, -1}));
    EXPECT_FALSE(isPlainScalar({1, 2, 0}));
}

TEST(GrowableInputs, ResizingMovesTheFirstRecordsAndTheirReferences)
{
    TestRoot root;
    auto* provider = new TestInternalModule(&root);
    // The pin keeps the provider in place while its reference count drops to 0 twice below; an
    // internal module that nobody holds removes itself.
    provider->pin();
    ASSERT_TRUE(provider->insert(false, false, nullptr));
    GrowableInputs inputs;
    EXPECT_EQ(inputs.count, 2);
    // Ids start at 1000, so a count of 2 covers 1000 and 1001, and both neighbours, 999 and 1002,
    // have no record.
    EXPECT_NE(inputs.record(1001), nullptr);
    EXPECT_EQ(inputs.record(1002), nullptr);
    EXPECT_EQ(inputs.record(999), nullptr);
    *inputs.record(1001) = {provider, 1u | kTentative | kHoldsReference};
    // The record was filled by hand with the flag for a held reference, so the matching reference
    // must be added by hand too.
    provider->addReference();
    inputs.resize(5);
    // Growing resizes first and then raises the count, shrinking below does the reverse, so the
    // count does not run past the array.
    inputs.count = 5;
    EXPECT_EQ(inputs.record(1001)->source, provider) << "moved with its reference";
    EXPECT_EQ(inputs.record(1004)->word, kNoPin);
    inputs.count = 1;
    inputs.resize(1);
    EXPECT_EQ(provider->referenceCount(), 0) << "the dropped record gave its reference back";
    *inputs.record(1000) = {provider, 1u | kTentative | kHoldsReference};
    provider->addReference();
    inputs.releaseAll();
    EXPECT_EQ(provider->referenceCount(), 0);
    // After releaseAll even the first id has no record.
    EXPECT_EQ(inputs.record(1000), nullptr);
    provider->unpin();
}

} // namespace
