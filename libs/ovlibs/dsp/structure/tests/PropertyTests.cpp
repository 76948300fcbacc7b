/*
 * Builds property template sets by hand and checks how groups and templates are numbered, linked
 * and found, then how a module treats a property of its own set differently from an equal one in
 * another set. Templates are made with new and handed to a set, and no test deletes one. The event
 * part needs the publisher slot filled first; after that one property event is heard at the
 * property and again at the set's publisher.
 */
#include "TestStructures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace structure_testing;

// Item i gets the value i, so position and value agree: item 3 holds 3 and "<", and 6 is one past
// the end.
FixedListPropTpl* compareCriterion()
{
    auto* list = new FixedListPropTpl({1, 0, 2, "Std:Compare/Criterion", 20004}, 6);
    const char* texts[] = {"=", "!=", "<=", "<", ">=", ">"};
    for (int32_t i = 0; i < 6; ++i)
        list->item(i) = {i, texts[i]};
    return list;
}

TEST(PropertyTemplates, GroupsIndexTemplatesFromTheFrontAndSetsClearTwice)
{
    PropertyTemplateSet set;
    PropertyGroup* main = set.findOrAddGroup(1, 1000);
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->name(), "Main");
    EXPECT_EQ(set.findOrAddGroup(1, 1000), main);
    EXPECT_NE(set.findOrAddGroup(0, 1000), set.findOrAddGroup(0, 1000)) << "id 0 always adds";
    // The group with id 1 plus the two added under id 0 make three, so the last one has index 2.
    EXPECT_EQ(set.groupCount(), 3);
    EXPECT_EQ(set.lastGroup()->index(), 2);

    auto* a = new IntegerContPropTpl({0x80000009, 0, 0, "", 20007});
    auto* b = new SingleLineStringPropTpl({0x80000003, 3, 0, "Std:Pin/Name", 20001}, 24);
    auto* c = compareCriterion();
    // addTemplate answers the template that headed the group before the call, so the newest is
    // first while the indexes still count up from 0.
    EXPECT_EQ(set.addTemplate(*main, a), nullptr);
    EXPECT_EQ(set.addTemplate(*main, b), a);
    EXPECT_EQ(set.addTemplate(*main, c), b);
    EXPECT_EQ(a->index(), 0);
    EXPECT_EQ(b->index(), 1);
    EXPECT_EQ(c->index(), 2);
    EXPECT_EQ(main->firstTemplate(), c);
    EXPECT_EQ(set.findProperty(0x80000003).propertyTemplate, b);
    EXPECT_STREQ(a->keyText(), "");
    EXPECT_EQ(b->maxLength(), 24);
    EXPECT_EQ(b->editorKind(), EditorKind::kSingleLineText);

    char text[kItemTextBuffer];
    c->itemText(3, text);
    EXPECT_STREQ(text, "<");
    // One past the last item must empty the buffer, which still holds "<" from the call before.
    c->itemText(6, text);
    EXPECT_STREQ(text, "");
    int32_t accepted = -1;
    EXPECT_FALSE(c->acceptValue(6, accepted));
    EXPECT_TRUE(c->acceptValue(5, accepted));
    EXPECT_EQ(accepted, 5);
    int32_t min = 0, max = 0;
    a->integerRange(min, max);
    EXPECT_EQ(min, INT32_MIN);
    EXPECT_EQ(max, INT32_MAX);

    set.clear();
    set.clear();
    EXPECT_EQ(set.groupCount(), 0);
    EXPECT_NE(set.findOrAddGroup(1, 1000), nullptr) << "a cleared set is built again";
}

// A module's description of its own set, and the events of one property.
TEST(PropertyTemplates, AModuleAnswersItsDescriptionAndAnnouncesOneProperty)
{
    TestRoot root;
    TestModule module(&root);
    PropertyTemplateSet& own = module.propertyTemplates();
    PropertyGroup* main = own.findOrAddGroup(1, 1000);
    own.addTemplate(*main, new MultiLineStringPropTpl({kDescriptionPropertyId, 9, 0, "Std:Description", 20026}, 10485760));
    PropertyTemplateSet other;
    other.addTemplate(*other.findOrAddGroup(1, 1000),
                      new MultiLineStringPropTpl({kDescriptionPropertyId, 9, 0, "Std:Description", 20026}, 10485760));
    const PropertyRef mine = own.findProperty(kDescriptionPropertyId);
    const PropertyRef theirs = other.findProperty(kDescriptionPropertyId);
    // Bits 1 and 2 are taken out and 8 is put in: 7 becomes 4, then 12. The other set's reference
    // has the same id but keeps a plain 7.
    EXPECT_EQ(module.propertyFlags(mine), (7u & ~3u) | 8u);
    EXPECT_EQ(module.propertyFlags(theirs), 7u);
    EXPECT_STREQ(module.textValue(mine), "Test");
    EXPECT_STREQ(module.textValue(theirs), "");
    char name[kNameBuffer];
    module.copyPropertyName(mine, name);
    EXPECT_STREQ(name, "Description");
    module.copyObjectTypeName(&other, name);
    EXPECT_STREQ(name, "");

    auto& slot = module.propertyPublisherSlot(&own);
    slot = std::make_unique<PropertyPublisher>(&module, &own);
    // One group with one template, the shape of the set, so the property's publisher sits at
    // [0][0].
    slot->properties.resize(1);
    slot->properties[0].push_back(std::make_unique<PerPropertyPublisher>(&module, mine));
    RecordingSubscriber property, publisher;
    listen(*slot->properties[0][0], property);
    listen(*slot, publisher);
    notifyProperty(module, own, kDescriptionPropertyId, kPropertyEventA);
    notifyProperty(module, own, 0x12345, kPropertyEventA); // no such property: nothing
    EXPECT_EQ(property.codes(), (std::vector<uint32_t>{5000}));
    ASSERT_EQ(publisher.codes(), (std::vector<uint32_t>{9000}));
    // The publisher's 9000 carries the property's own code, 5000, as its value.
    EXPECT_EQ(publisher.heard[0].value, 5000u);
    notifyPropertyPublisher(module, &own, kPropertyChanged, nullptr);
    EXPECT_EQ(publisher.codes(), (std::vector<uint32_t>{9000, 7019}));
}

} // namespace
