/*
 * Checks quick buses, which form groups by having the same name, and scoped bus definitions and
 * accessors. In a group one bus is the master and the others are numbered members. The fixture
 * subscribes to root, so events of the buses in it arrive in one log. Quick bus tests rename,
 * insert, remove and destroy buses, then compare master, member numbers and the root's registry,
 * where a bus that joins a group as a member no longer appears. Scoped bus tests look at name
 * clean-up, event nesting and the answers for a table of types.
 */
#include "PropertyPublishers.h"
#include "RootFixture.h"

#include "dsp/structure/factories/ModuleClasses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace structure_testing;
using IM::BoolCtlQuickBus;
using IM::ScalarQuickBus;

struct Buses : RootFixture<::testing::Test> {
    Buses()
    {
        for (int32_t type : {0x7FFF0002, 0x7FFF0004, 20000, 20003, 21000, 21003, 0x7FFF0020, 0x7FFF0021, 0x7FFF0022})
            findModuleFactory(type)->initialize();
        listen(root, events);
    }
    // The module belongs to root but is not inserted. Tests that never insert it must delete it
    // themselves or hold it in a unique_ptr.
    template <class M = Module>
    M* create(int32_t type)
    {
        return dynamic_cast<M*>(findModuleFactory(type)->createModule(nullptr, type, &root));
    }
    // Pinned as a user would: an unheld internal module leaves at once.
    QuickBusBase* insertBus(int32_t type = 0x7FFF0002)
    {
        auto* bus = create<QuickBusBase>(type);
        bus->pin();
        EXPECT_TRUE(bus->insert(false, false, nullptr));
        return bus;
    }
    // The edit comes from the caller, so that a test can ask for the previous text and read it
    // after the call.
    static int32_t write(Module& module, uint32_t id, const std::string& text, TextEdit& edit)
    {
        edit.newText.reset(new char[text.size() + 1]);
        std::memcpy(edit.newText.get(), text.c_str(), text.size() + 1);
        return module.setTextValue(module.propertyTemplates().findProperty(id), edit);
    }
    static int32_t rename(Module& bus, const std::string& text)
    {
        TextEdit edit;
        return write(bus, kQuickBusNamePropertyId, text, edit);
    }
    // A bus is its own list node, so the walk casts it to its list base to reach the next one. The
    // order of the result is the order in which buses entered the registry.
    std::vector<const QuickBusBase*> registryEntries() const
    {
        std::vector<const QuickBusBase*> entries;
        for (QuickBusBase* at = root.quickBusRegistry.first(); at != nullptr;
             at = static_cast<OV::GP::DETAIL::ListItemImpl<QuickBusBase>*>(at)->listNext())
            entries.push_back(at);
        return entries;
    }
    // Keeps codes 4014 to 4019 only, so that other events heard from root do not disturb the
    // comparison.
    std::vector<uint32_t> busEvents() const
    {
        std::vector<uint32_t> codes;
        for (uint32_t code : events.codes())
            if (code >= 4014 && code <= 4019)
                codes.push_back(code);
        return codes;
    }
};

TEST_F(Buses, RenamesFormGroupsSplitThemAndHandTheNameOn)
{
    QuickBusBase* a = insertBus();
    QuickBusBase* b = insertBus();
    QuickBusBase* c = insertBus();
    EXPECT_STREQ(a->reportedName(), "");
    EXPECT_EQ(a->getMemberNumber(), -1);
    EXPECT_EQ(registryEntries(), (std::vector<const QuickBusBase*>{a, b, c})) << "entered when first linked";
    EXPECT_EQ(rename(*b, ""), 1);
    EXPECT_EQ(b->group(), nullptr) << "an empty name forms no group";

    // The first bus to take the name becomes master and keeps number -1. The next two join behind
    // it as members 1 and 2 and leave the registry.
    ASSERT_EQ(rename(*a, "Mod"), 1);
    ASSERT_EQ(rename(*b, "Mod"), 1);
    ASSERT_EQ(rename(*c, "Mod"), 1);
    EXPECT_TRUE(a->isMaster());
    EXPECT_EQ(a->getMemberNumber(), -1) << "the master keeps its number";
    EXPECT_EQ(b->getMemberNumber(), 1);
    EXPECT_EQ(c->getMemberNumber(), 2);
    for (QuickBusBase* bus : {a, b, c})
        EXPECT_STREQ(bus->reportedName(), "Mod");
    EXPECT_EQ(registryEntries(), (std::vector<const QuickBusBase*>{a}));

    events.heard.clear();
    // When member 1 leaves, c moves up from 2 to 1. No other bus is called "Env", so b has no
    // group and enters the registry again, behind a.
    ASSERT_EQ(rename(*b, "Env"), 1);
    EXPECT_EQ(busEvents(), (std::vector<uint32_t>{4019, 4018}));
    EXPECT_EQ(c->getMemberNumber(), 1);
    EXPECT_EQ(b->group(), nullptr);
    EXPECT_EQ(registryEntries(), (std::vector<const QuickBusBase*>{a, b}));

    ASSERT_EQ(rename(*b, "Mod"), 1); // back in: member 2 behind c
    // Renaming the master does not rename its group. Member 1, c, becomes master under the old
    // name, b moves from 2 to 1, and c is added to the registry behind a.
    ASSERT_EQ(rename(*a, "Lfo"), 1);
    EXPECT_TRUE(c->isMaster()) << "the first member takes the old name";
    EXPECT_STREQ(c->reportedName(), "Mod");
    EXPECT_EQ(b->getMemberNumber(), 1);
    EXPECT_EQ(a->group(), nullptr);
    EXPECT_STREQ(a->reportedName(), "Lfo");
    EXPECT_EQ(registryEntries(), (std::vector<const QuickBusBase*>{a, c}));

    events.heard.clear();
    // Giving the name a bus already has answers 1 but sends no event. A locked structure answers 0
    // and the name stays.
    EXPECT_EQ(rename(*b, "Mod"), 1);
    EXPECT_TRUE(events.heard.empty()) << "its present name: nothing changes";
    root.lockCount = 1;
    EXPECT_EQ(rename(*b, "Other"), 0);
    root.lockCount = 0;
    EXPECT_STREQ(b->reportedName(), "Mod");
}

TEST_F(Buses, TakingTheMasterOutHandsItsNameOnAndPuttingItBackMakesItAMember)
{
    QuickBusBase* a = insertBus();
    QuickBusBase* b = insertBus();
    QuickBusBase* c = insertBus();
    for (QuickBusBase* bus : {a, b, c})
        rename(*bus, "Gate");
    events.heard.clear();
    // Removal acts like a master's rename for the others: b takes over and c goes from 2 to 1. The
    // removed bus still reports its name.
    ASSERT_TRUE(a->remove(false));
    EXPECT_TRUE(b->isMaster());
    EXPECT_EQ(c->getMemberNumber(), 1);
    EXPECT_STREQ(a->reportedName(), "Gate");
    EXPECT_EQ(busEvents(), (std::vector<uint32_t>{4019})) << "sent though no member moved";
    EXPECT_EQ(registryEntries(), (std::vector<const QuickBusBase*>{b}));
    events.heard.clear();
    // Insertion looks for the group by name again. The old master gets no special place: it joins
    // behind c as member 2.
    ASSERT_TRUE(a->insert(false, false, nullptr));
    EXPECT_EQ(a->getMemberNumber(), 2);
    EXPECT_EQ(busEvents(), (std::vector<uint32_t>{4014}));
    ASSERT_TRUE(a->remove(false));
    ASSERT_TRUE(c->remove(false));
    ASSERT_TRUE(b->remove(false));
    EXPECT_TRUE(b->isMaster()) << "a master without members stays one";
    // Destroying a master passes the group on even though none of these buses is inserted any
    // more. Once c is deleted too, a has nobody left to share with and its group is gone.
    delete b;
    EXPECT_TRUE(a->isMaster()) << "a destroyed master hands its group on";
    EXPECT_STREQ(c->reportedName(), "Gate");
    EXPECT_EQ(registryEntries(), (std::vector<const QuickBusBase*>{a}));
    delete c;
    EXPECT_EQ(a->group(), nullptr);
    delete a;
    EXPECT_TRUE(registryEntries().empty());
}

TEST_F(Buses, AQuickBusNameIsCutToItsTemplatesLength)
{
    QuickBusBase* a = insertBus();
    QuickBusBase* b = insertBus();
    // A name of 1,048,576 characters is accepted and stored as its first 32.
    const std::string huge(1 << 20, 'x');
    ASSERT_EQ(rename(*a, huge), 1);
    EXPECT_EQ(std::strlen(a->reportedName()), 32u);
    // This name has 33 characters and differs from a's only in the last. Cutting comes before the
    // group lookup, so b joins a's group.
    ASSERT_EQ(rename(*b, std::string(32, 'x') + "y"), 1);
    EXPECT_TRUE(a->isMaster()) << "both names cut to the same 32 characters";
    char name[kNameBuffer];
    b->copyBusName(name);
    EXPECT_EQ(std::string(name), std::string(32, 'x'));
}

TEST_F(Buses, AQuickBusStandsWhileItsFeederUsesIt)
{
    // The bus is neither pinned nor inserted by the test, because connecting its input has to do
    // both.
    auto* bus = create<BoolCtlQuickBus>(0x7FFF0004);
    auto* feeder = insert<TestModule>(root);
    ASSERT_TRUE(bus->connect(1, feeder, 1, false, false, 0));
    EXPECT_TRUE(bus->isInserted()) << "pinned by its first user";
    EXPECT_EQ(bus->pinCount(), 1);
    EXPECT_EQ(bus->inputType(1), (PortType{6, 0, -1}));
    // This disconnect deletes the bus, so the pointer must not be used afterwards. The check goes
    // through root instead.
    ASSERT_TRUE(bus->disconnect(1, *bus->inputRecord(1), false, false));
    EXPECT_TRUE(root.internalModules().empty()) << "its last user went: removed and deleted";
}

TEST_F(Buses, AScopedBusDefinitionNormalisesItsPooledName)
{
    Module* distribution = create(20000);
    ASSERT_TRUE(distribution->insert(false, false, nullptr));
    listen(*distribution, events);
    // Two subscribers write into one log: one listens on the module itself, the other through a
    // property publisher.
    PropertyListener listener(*distribution, distribution->propertyTemplates(), {});
    std::vector<std::string> log;
    logInto(listener.setEvents, log, "publisher");
    logInto(events, log, "module");
    TextEdit edit;
    edit.keepPrevious = true;
    ASSERT_EQ(write(*distribution, kScopedBusNamePropertyId, "  Send \t  Bus  ", edit), 1);
    EXPECT_EQ(edit.previous, nullptr) << "the empty name before";
    EXPECT_STREQ(distribution->textValue(distribution->propertyTemplates().findProperty(kScopedBusNamePropertyId)),
                 "Send Bus");
    char shown[kNameBuffer];
    distribution->copyTypeName(shown);
    EXPECT_STREQ(shown, "Send Bus");
    // The publisher's pair encloses the module's own: its 7018 comes first and its 7019 last.
    EXPECT_EQ(log, (std::vector<std::string>{"publisher 7018", "module 7018", "module 7019", "publisher 7019"}));
    log.clear();
    // Unlike a quick bus, a scoped bus announces an unchanged name too. The edit is used again,
    // and its previous text is now the name written above.
    ASSERT_EQ(write(*distribution, kScopedBusNamePropertyId, "Send Bus", edit), 1);
    EXPECT_EQ(log.size(), 4u) << "the present name still announces";
    EXPECT_STREQ(edit.previous.get(), "Send Bus");

    Module* reception = create(21000);
    ASSERT_EQ(write(*reception, kScopedBusNamePropertyId, "Send Bus", edit), 1);
    EXPECT_EQ(static_cast<ScopedBusDefinitionModule*>(reception)->busName(),
              static_cast<ScopedBusDefinitionModule*>(distribution)->busName())
        << "one pooled text";
    delete reception;
}

TEST_F(Buses, DefinitionsAndAccessorsAnswerTheirRolesAndScopes)
{
    // One row of expected answers for a type number. The definitions have direction 1 with an
    // input or -1 with an output, and the accessors have direction 0.
    struct Case {
        int32_t type;
        int32_t direction;
        int32_t icon;
        int32_t role;
        int32_t inputs;
        int32_t outputs;
        PortType pin;
    };
    for (const Case& c : {Case{20000, 1, 40, 1, 1, 0, {1, 1, -1}}, Case{20003, 1, 40, 1, 1, 0, {5, 0, -1}},
                          Case{21000, -1, 41, 1, 0, 1, {1, 1, -1}}, Case{21003, -1, 41, 1, 0, 1, {5, 0, -1}},
                          Case{0x7FFF0022, 0, 0, 3, 1, 0, {11, 0, -1}}, Case{0x7FFF0020, 0, 0, 2, 0, 1, {11, 0, -1}},
                          Case{0x7FFF0021, 0, 0, 2, 0, 1, {11, 0, -1}}}) {
        SCOPED_TRACE(c.type);
        std::unique_ptr<Module> module(create(c.type));
        EXPECT_EQ(module->scopeDirection(), c.direction);
        EXPECT_EQ(module->iconResourceId(), c.icon);
        EXPECT_EQ(module->connectionRole(), c.role);
        EXPECT_EQ(module->inputCount(), c.inputs);
        EXPECT_EQ(module->outputCount(), c.outputs);
        // Each type in the table has a single pin, with id 1, so the side that has it decides
        // which type is asked for.
        EXPECT_EQ(c.inputs > 0 ? module->inputType(1) : module->outputType(1), c.pin);
        // The 5s are marks that getScopeInfo must overwrite: reading 0 from hasState shows that it
        // was written.
        int32_t direction = 0, hasState = 5, state = 5;
        EXPECT_EQ(module->getScopeInfo(direction, hasState, state), c.direction != 0);
        if (c.direction != 0) {
            EXPECT_EQ(direction, c.direction);
            EXPECT_EQ(hasState, 0);
        }
    }
    std::unique_ptr<Module> tap(create(0x7FFF0021));
    std::unique_ptr<Module> pickup(create(0x7FFF0020));
    EXPECT_TRUE(dynamic_cast<ScopedBusPickupBase&>(*tap).isTap());
    EXPECT_FALSE(dynamic_cast<ScopedBusPickupBase&>(*pickup).isTap());
    // Nothing has been inserted into root, so there is no candidate 0 to name and the buffer must
    // keep its text.
    char name[kNameBuffer] = "unchanged";
    dynamic_cast<BusAccessorPublisherModule&>(*tap).copyCandidateName(0, name);
    EXPECT_STREQ(name, "unchanged");
    std::unique_ptr<Module> reception(create(21003));
    EXPECT_STREQ(reception->description(), catalogueText(40049));
}

} // namespace
