// Data objects: attachment and the upward check, scalar values and their
// signal, structures, vectors with their modification records, variants,
// enumerations, blobs, and paths.

#include "DataTestSupport.h"

#include "scrivo-common/data/BlobObject.h"
#include "scrivo-common/data/EnumObject.h"
#include "scrivo-common/data/Identifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace object_tests {

using namespace data_test_support;

// An object has one holder at a time. These cases show when an object itself goes in and when a
// copy must take its place.
TEST(Attachment, HeldObjectsAndCyclesGetCopies)
{
    KnobSchema schema;
    auto first = make<StructObject>(schema.knob);
    auto second = make<StructObject>(schema.knob);
    auto name = first->getString("name");
    // The value differs from the initial one, so the check below can tell a copy from a fresh
    // default.
    name->setValue("held");
    second->set(0, name);
    EXPECT_NE(second->find("name"), name) << "a copy went in";
    EXPECT_EQ(second->getString("name")->value(), "held");
    EXPECT_EQ(name->parent(), first) << "the original stays with its holder";
    EXPECT_EQ(first->find("name"), name);

    // A structure into its own variant: a copy, no cycle.
    auto point = make<StructObject>(schema.point);
    auto shape = make<VariantObject>(schema.shape);
    shape->setValue(point);
    // A free object goes in itself, without a copy.
    EXPECT_EQ(shape->value(), point);
    // The second argument is the would-be holder. An object cannot hold itself, nor, as the next
    // case shows, go into a field below it.
    EXPECT_FALSE(canAdopt(*point, *point));
    EXPECT_FALSE(canAdopt(*first, *first->getInt("min"))) << "the holder's chain reaches it";

    // Into its own subtree: a variant holding an (empty) list, appended to that list.
    const auto node = std::make_shared<Variant>(TypeInfo{"Node"});
    const auto nodes = std::make_shared<Vector>(TypeInfo{"Nodes"}, node);
    node->declare({nodes});
    auto root = make<VariantObject>(node);
    root->setValue(make<VectorObject>(nodes));
    auto list = std::static_pointer_cast<VectorObject>(root->value());
    // The root has no parent, so being held is not the reason for the copy here. The list's parent
    // is the root, and adopting it would close a ring.
    list->append(root);
    EXPECT_NE(list->at(0), root) << "a copy, no cycle";
    EXPECT_EQ(root->parent(), nullptr);
    // The element is already held by this very list. A copy also keeps its pointers distinct,
    // which the unique index inside VectorObject requires.
    list->append(list->at(0));
    EXPECT_EQ(list->size(), 2u);

    // A former holder that is gone counts as none.
    auto orphan = make<StructObject>(schema.knob)->getString("name");
    EXPECT_EQ(orphan->parent(), nullptr);
    second->set(0, orphan);
    EXPECT_EQ(second->find("name"), orphan);

    // The two casts differ on a mismatch: checkedCast throws with both kinds in its message,
    // objectCast returns null, as it also does for a null pointer.
    EXPECT_EQ(thrown([&] { checkedCast<RealObject>(make<IntObject>(std::make_shared<IntScalar>(TypeInfo{"Cardinal"}))); }),
              "invalid type, expected Real, got Cardinal'Int");
    EXPECT_EQ(objectCast<IntObject>(name), nullptr);
    EXPECT_EQ(objectCast<IntObject>(nullptr), nullptr);
}

TEST(Attachment, AThrowingCheckLeavesTheParentAsItWas)
{
    KnobSchema schema;
    auto knob = make<StructObject>(schema.knob);
    auto loose = make<IntObject>(schema.midi);
    // 200 cannot stand in 0..127: set without the check, then attach.
    loose->storeUnchecked(200);
    // Position 1 is the "default" field. The refused value must end up without a parent, and the
    // field must keep its former 64.
    EXPECT_NE(thrown([&] { knob->set(1, loose); }), "");
    EXPECT_EQ(loose->parent(), nullptr);
    EXPECT_EQ(knob->getInt("default")->value(), 64);
    // An object on the stack has no shared_ptr owner, so it cannot be handed out as a parent. This
    // is why createObject uses make_shared.
    StructObject unshared(schema.knob);
    EXPECT_THROW(attach(loose, unshared), std::bad_weak_ptr);
}

TEST(ScalarObjects, SettingSignalsAndRestoring)
{
    KnobSchema schema;
    auto midi = make<IntObject>(schema.midi);
    int calls = 0;
    midi->changed.connect([&] { ++calls; });
    // 500 lies outside 0..127. If setting the held value again ran the check, the next line would
    // throw; the count of 0 also shows that storeUnchecked fires no signal.
    midi->storeUnchecked(500);
    midi->setValue(500);
    EXPECT_EQ(calls, 0) << "the held value runs no check and fires nothing";
    midi->setValue(3);
    EXPECT_EQ(calls, 1);
    bool later = false;
    // Listeners run in the order they were connected. This one throws, so the one after it is not
    // reached, the error passes out of setValue, and the value goes back from 4 to 3.
    midi->changed.connect([] { throw std::runtime_error("refused"); });
    midi->changed.connect([&] { later = true; });
    EXPECT_EQ(thrown([&] { midi->setValue(4); }), "refused");
    EXPECT_EQ(midi->value(), 3);
    EXPECT_FALSE(later);

    // An identifier's validation adjusts the value before it is announced.
    auto id = make<StringObject>(std::make_shared<StringScalar>(
        TypeInfo{"Id"}, std::make_shared<traits::Identifier>(traits::IdentifierMode::Identifier)));
    // Records what a listener sees at the moment of the signal. One entry without the blanks means
    // that the raw text was not announced first.
    std::vector<std::string> seen;
    id->changed.connect([&] { seen.push_back(id->value()); });
    id->setValue("  knob_1 ");
    EXPECT_EQ(seen, std::vector<std::string>{"knob_1"});

    // A NaN equals only a NaN: a Real can leave it again.
    auto real = make<RealObject>(std::make_shared<RealScalar>(TypeInfo{"r"}));
    real->setValue(std::nan(""));
    // Tested with isnan because NaN compares unequal to itself, so an ordinary equality check
    // would fail.
    EXPECT_TRUE(std::isnan(real->value()));
    real->setValue(2.5);
    EXPECT_EQ(real->value(), 2.5);
    // Setting a value also needs an object owned by a shared_ptr, even when it has no parent.
    RealObject unshared(std::make_shared<RealScalar>(TypeInfo{"r"}));
    EXPECT_THROW(unshared.setValue(1), std::bad_weak_ptr);
}

TEST(StructObjects, FieldsPrototypeAndReplacedValues)
{
    KnobSchema schema;
    auto knob = make<StructObject>(schema.knob);
    EXPECT_NE(knob->find("points"), nullptr) << "required fields are made";
    EXPECT_EQ(thrown([&] { knob->find("nope"); }), "invalid name, expected existing, got nope");
    // Six fields take positions 0 to 5, so 6 is the first one refused.
    EXPECT_EQ(thrown([&] { knob->find(6); }), "invalid index, size is 6, got 6");
    // Same name and kind as the schema's text type but a separate type object. Types match by
    // identity, so it is refused, and the message prints the same name twice.
    const auto other = std::make_shared<StringScalar>(TypeInfo{"Text"});
    EXPECT_EQ(thrown([&] { knob->set(0, make<StringObject>(other)); }),
              "invalid type, expected Text'String, got Text'String");

    const auto old = knob->getString("name");
    auto fresh = make<StringObject>(schema.text);
    knob->set(0, fresh);
    EXPECT_EQ(old->parent(), nullptr) << "a replaced value is detached";
    EXPECT_EQ(fresh->parent(), knob);

    // Optional fields exist only where the prototype holds them.
    const auto optional = std::make_shared<Struct>(
        TypeInfo{"Opt"}, std::vector<StructField>{StructField("a", schema.number, 0), StructField("b", schema.number, 0)});
    auto prototype = make<StructObject>(optional);
    // Unlike find, get makes a missing optional field, so the prototype now holds "a" but not "b".
    prototype->get("a");
    std::static_pointer_cast<IntObject>(prototype->get("a"))->setValue(9);
    // The prototype is itself an object of this type, so it has to exist before the trait can be
    // set.
    optional->setTrait(std::make_shared<StructInitialTrait>(prototype));
    auto made = make<StructObject>(optional);
    ASSERT_NE(made->find("a"), nullptr);
    // The new object gets its own copy of the prototype's field; a shared one would let a change
    // in one object show up in the other.
    EXPECT_NE(made->find("a"), prototype->find("a"));
    EXPECT_EQ(made->findInt("a")->value(), 9);
    EXPECT_EQ(made->find("b"), nullptr);
    EXPECT_TRUE(made->clone()->equals(*made));
    // This adds "b", and presence alone makes the two objects unequal.
    auto extra = made->get("b");
    EXPECT_FALSE(made->equals(*make<StructObject>(optional)));
    // Position 1 is "b", which the prototype lacks, so resetting the field removes it and detaches
    // its value.
    made->resetField(1);
    EXPECT_EQ(made->find("b"), nullptr);
    EXPECT_EQ(extra->parent(), nullptr);
}

// Turns the signals of a vector into lines of text, in firing order, so that a test can compare a
// whole sequence at once. The callbacks keep a plain pointer to the recorder, so it must be alive
// while the vector changes.
struct Recorder {
    std::vector<std::string> events;
    void connect(VectorObject& vector)
    {
        // The size is read inside the callback, which reveals whether the element is still in the
        // list when its removal is announced.
        vector.removed.connect([this, &vector](uint64_t i, const std::shared_ptr<Object>&) {
            events.push_back("removed " + std::to_string(i) + " size " + std::to_string(vector.size()));
        });
        vector.inserted.connect([this](uint64_t i) { events.push_back("inserted " + std::to_string(i)); });
        // The kind is written as its enum number: 0 inserted, 1 removed, 2 replaced, 4 reset.
        vector.modified.connect([this](const VectorObject::ModificationData& m) {
            events.push_back("record " + std::to_string(int(m.kind)) + " " + std::to_string(m.index) + " " +
                             std::to_string(m.count) + (m.object ? " object" : ""));
        });
    }
};

TEST(VectorObjects, ShrinkResetAndLimits)
{
    const auto number = std::make_shared<IntScalar>(TypeInfo{"n"});
    const auto list = std::make_shared<Vector>(TypeInfo{"L"}, number, std::make_shared<MinMaxVectorSize>(1, 5));
    auto vector = make<VectorObject>(list);
    EXPECT_EQ(vector->size(), 1u);
    vector->resize(5);
    Recorder recorder;
    recorder.connect(*vector);
    // Asking for the present size is not a change and fires nothing.
    vector->resize(5);
    EXPECT_TRUE(recorder.events.empty());
    vector->resize(2);
    // Shrinking from 5 to 2 announces positions 2, 3 and 4 in rising order. The size stays at 5
    // throughout because the elements are erased after the last announcement.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"removed 2 size 5", "record 1 2 1 object", "removed 3 size 5",
                                                         "record 1 3 1 object", "removed 4 size 5",
                                                         "record 1 4 1 object"}));
    EXPECT_EQ(vector->size(), 2u);
    // The limits are 1 and 5, so 0 and 6 are the nearest sizes refused. Both checks run before any
    // change, and the size stays 2.
    EXPECT_EQ(thrown([&] { vector->resize(0); }), "requested vector size out of limits, min. size: 1");
    EXPECT_EQ(thrown([&] { vector->resize(6); }), "requested vector size out of limits, max. size: 5");
    EXPECT_EQ(vector->size(), 2u);
    vector->resize(3);
    recorder.events.clear();
    vector->reset();
    // Three removals, then one insertion for the initial size of 1, then the Reset record, which
    // carries no object and so has no " object" at its end.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"removed 0 size 3", "record 1 0 1 object", "removed 1 size 3",
                                                         "record 1 1 1 object", "removed 2 size 3",
                                                         "record 1 2 1 object", "inserted 0", "record 0 0 1 object",
                                                         "record 4 0 0"}));
    vector->resize(5);
    EXPECT_EQ(thrown([&] { vector->append(make<IntObject>(number)); }), "cannot insert element, max. size 5 reached");
    // The vector is still full, yet the type is what gets reported, so append checks the type
    // before the size. Both types are called "n" but are separate objects.
    EXPECT_EQ(thrown([&] { vector->append(make<IntObject>(std::make_shared<IntScalar>(TypeInfo{"n"}))); }),
              "invalid type, expected n'Int, got n'Int");

    const auto first = vector->at(0);
    const auto previous = vector->set(0, make<IntObject>(number));
    EXPECT_EQ(previous, first);
    EXPECT_EQ(previous->parent(), nullptr);
    // The same element again: a copy goes in, the element comes back detached.
    const auto element = vector->at(1);
    EXPECT_EQ(vector->set(1, element), element);
    EXPECT_NE(vector->at(1), element);

    auto a = make<VectorObject>(list);
    auto b = make<VectorObject>(list);
    a->resize(2);
    b->resize(2);
    // The lists become {1, 0} and {0, 1}: same size and same values, so the difference in position
    // is what makes them unequal.
    std::static_pointer_cast<IntObject>(a->at(0))->setValue(1);
    std::static_pointer_cast<IntObject>(b->at(1))->setValue(1);
    EXPECT_FALSE(a->equals(*b));
}

TEST(VariantEnumBlob, ValuesAndSignals)
{
    KnobSchema schema;
    auto shape = make<VariantObject>(schema.shape);
    auto empty = make<VariantObject>(schema.shape);
    EXPECT_EQ(shape->toString(), "");
    EXPECT_TRUE(shape->isDefault());
    EXPECT_TRUE(shape->isLeaf());
    EXPECT_EQ(shape->alternativeIndex(), std::nullopt);
    EXPECT_TRUE(shape->equals(*empty));
    int changes = 0;
    shape->changed.connect([&] { ++changes; });
    // An empty variant that is set to null stays as it was, so no signal fires.
    shape->setValue(nullptr);
    EXPECT_EQ(changes, 0);
    auto point = make<StructObject>(schema.point);
    shape->setValue(point);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(shape->toString(), "Point");
    EXPECT_FALSE(shape->equals(*empty));
    EXPECT_FALSE(empty->equals(*shape));
    // The object already held is no change.
    shape->setValue(point);
    EXPECT_EQ(changes, 1);
    // This point has equal contents but is another object. That counts as a change, and the former
    // point is let go.
    shape->setValue(make<StructObject>(schema.point));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(point->parent(), nullptr);
    // The type must be one of the declared alternatives; the message lists them in braces after
    // the variant's own name.
    EXPECT_EQ(thrown([&] { shape->setValue(make<StructObject>(schema.knob)); }),
              "invalid type, expected Shape'Variant{Point'Struct}, got Knob'Struct");
    std::string visited;
    // The callback is picked by the type of the held value.
    shape->visit({{schema.point, [&](std::shared_ptr<Object>) { visited = "point"; }}});
    EXPECT_EQ(visited, "point");

    // The last argument is the initial position, so a new object starts at 1, "Normal".
    const auto layer = std::make_shared<Enum>(TypeInfo{"Layer"}, std::vector<std::string>{"Back", "Normal", "Front"}, 1);
    auto choice = make<EnumObject>(layer);
    EXPECT_EQ(choice->toString(), "Normal");
    EXPECT_EQ(thrown([&] { choice->setValue(3); }), "invalid value, size 3, got 3");
    int enumChanges = 0;
    choice->changed.connect([&] { ++enumChanges; });
    // Two changes, 1 to 2 and then back to 1 through reset, so a reset that alters the value is
    // signalled as well.
    choice->setValue(2);
    choice->reset();
    EXPECT_EQ(enumChanges, 2);
    EXPECT_EQ(choice->value(), 1u);
    // Position 7 has no entry in a list of one, so the text falls back to the number itself.
    const auto beyond = std::make_shared<Enum>(TypeInfo{"Far"}, std::vector<std::string>{"a"}, 7);
    EXPECT_EQ(make<EnumObject>(beyond)->toString(), "7");

    auto blob = make<BlobObject>(std::make_shared<Blob>(TypeInfo{"b"}));
    EXPECT_EQ(blob->toString(), "Blob, size 0");
}

TEST(Paths, TheCasesOfTheSyntax)
{
    KnobSchema schema;
    auto knob = make<StructObject>(schema.knob);
    knob->getVector("points")->resize(3);
    const auto last = knob->getVector("points")->at(2);
    struct Case {
        const char* path;
        std::shared_ptr<Object> found;
    };
    // A path starts with one slash and has no empty step, so a trailing or doubled slash finds
    // nothing. A position is read as the number at the front of the step: " 2" and "2x" both mean
    // 2. With three points, 3 and -1 fall outside and give null, not an error.
    for (const Case& c : {Case{"/name", knob->find("name")}, Case{"/name/", nullptr}, Case{"name", nullptr},
                          Case{"", nullptr}, Case{"/", nullptr}, Case{"//name", nullptr}, Case{"/points/2", last},
                          Case{"/points/ 2", last}, Case{"/points/2x", last}, Case{"/points/3", nullptr},
                          Case{"/points/-1", nullptr}, Case{"/nope", nullptr}})
        EXPECT_EQ(resolvePath(knob, c.path), c.found) << c.path;
    // A step without a leading number, or with one too large to convert, throws the exceptions of
    // the standard string conversions and does not return null.
    EXPECT_THROW(resolvePath(knob, "/points/x"), std::invalid_argument);
    EXPECT_THROW(resolvePath(knob, "/points/4294967296"), std::out_of_range);

    // The variant is still empty, so there is nothing to step into.
    EXPECT_EQ(resolvePath(knob, "/v/x"), nullptr);
    auto point = make<StructObject>(schema.point);
    knob->getVector("points");
    std::static_pointer_cast<VariantObject>(knob->get("v"))->setValue(point);
    // The path goes straight through the variant to the field of the value it holds, with no step
    // for the alternative.
    EXPECT_EQ(resolvePath(knob, "/v/x"), point->find("x"));

    // Resolving creates nothing.
    const auto optional = std::make_shared<Struct>(TypeInfo{"Opt"}, std::vector<StructField>{StructField("a", schema.number, 0)});
    auto sparse = make<StructObject>(optional);
    // The field is declared but absent. The path gives null, and the find afterwards confirms that
    // looking did not make it, as get would have.
    EXPECT_EQ(resolvePath(sparse, "/a"), nullptr);
    EXPECT_EQ(sparse->find("a"), nullptr);
}

} // namespace object_tests
