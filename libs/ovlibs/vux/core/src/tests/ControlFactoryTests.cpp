/*
 * Checks that the control factory maps exact names to concrete control classes, that its entries
 * come and go with the toolkit, and that a second start without an end terminates the process. One
 * table of names and expected types serves twice: while the toolkit runs each row must give its
 * type or null, and after the exit each row must give null. The first test needs a stopped toolkit
 * when it begins and stops it again before it ends.
 */
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/containers/StackedSubFormControl.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/GenericControl.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/LevelMonitorControl.h"
#include "vux/core/src/controls/ObjectBoxControl.h"
#include "vux/core/src/controls/ScopeControl.h"
#include "vux/core/src/controls/SelectorControl.h"
#include "vux/core/src/controls/ShadeAreaControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/lists/ListControl.h"
#include "vux/core/src/lists/ListControl2.h"
#include "vux/core/src/lists/TreeControl.h"
#include "vux/core/src/menus/ButtonMenuControl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

namespace {

namespace VUX = OV::VUX;

// A class of its own, so that typeid can tell a control made by the test's entry from a
// GenericControl made by the toolkit's.
class LateGeneric : public VUX::Control {};

VUX::Control* makeLateGeneric()
{
    return new LateGeneric();
}

struct Created {
    const char* name;
    const std::type_info* type; // null: nothing is made
};

TEST(ControlFactory, CreatesByExactNameAndForgetsEverythingAtExit)
{
    // A toolkit already running would make the next start end the whole process, so the test gives
    // up here instead.
    ASSERT_FALSE(VUX::isToolkitInitialised());
    ASSERT_TRUE(VUX::initToolkit());
    // The toolkit's entry comes first and hides a later one of the same name.
    VUX::registerControlType("Generic", makeLateGeneric);
    // No toolkit entry has this name, so here the test's own function is the one that must be
    // found.
    VUX::registerControlType("Late", makeLateGeneric);

    // Several names may lead to one class, as "Scope" and "scope.dll" do. The null rows are near
    // misses of "Generic": another case, one letter short, one blank too many.
    const Created cases[] = {
        {"Generic", &typeid(VUX::GenericControl)},
        {"SubForm", &typeid(VUX::SubFormControl)},
        {"StackedSubForm", &typeid(VUX::StackedSubFormControl)},
        {"Label", &typeid(VUX::LabelControl)},
        {"Selector", &typeid(VUX::SelectorControl)},
        {"selector.dll", &typeid(VUX::SelectorControl)},
        {"Switch", &typeid(VUX::SwitchControl)},
        {"switch.dll", &typeid(VUX::SwitchControl)},
        {"ShadeArea", &typeid(VUX::ShadeAreaControl)},
        {"Shade Area", &typeid(VUX::ShadeAreaControl)},
        {"Scope", &typeid(VUX::ScopeControl)},
        {"scope.dll", &typeid(VUX::ScopeControl)},
        {"LevelMonitor", &typeid(VUX::LevelMonitorControl)},
        {"levelMonitor.dll", &typeid(VUX::LevelMonitorControl)},
        {"ObjectBoxControl", &typeid(VUX::ObjectBoxControl)},
        {"List2", &typeid(VUX::ListControl2)},
        {"Tree View", &typeid(VUX::TreeControl)},
        {"ButtonMenu", &typeid(VUX::ButtonMenuControl)},
        {"ButtonMenuControl2", &typeid(VUX::ButtonMenuControl2)},
        {"Late", &typeid(LateGeneric)},
        {"generic", nullptr},
        {"Generi", nullptr},
        {"Generic ", nullptr},
        {"", nullptr},
        {"Unknown", nullptr},
    };
    for (const Created& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<VUX::Control> control(VUX::createControl(c.name));
        if (c.type == nullptr) {
            EXPECT_EQ(control, nullptr);
            // The checks below dereference the control, so a row that expects null must not reach
            // them.
            continue;
        }
        ASSERT_NE(control, nullptr);
        // typeid gives the class of the object made only when applied to the object; applied to
        // the pointer it would give the pointer's type.
        const VUX::Control& made = *control;
        EXPECT_EQ(typeid(made), *c.type);
        // The control reports the name it was asked for, not one name per class: made as
        // "switch.dll" it answers "switch.dll", although "Switch" gives the same class.
        EXPECT_EQ(control->getTypeName(), c.name);
    }

    // "List" only once the application asks for it.
    EXPECT_EQ(VUX::createControl("List"), nullptr);
    VUX::registerListControl();
    std::unique_ptr<VUX::Control> simple(VUX::createControl("List"));
    EXPECT_NE(dynamic_cast<VUX::ListControl*>(simple.get()), nullptr);

    // What the create functions set up besides the classes' own defaults.
    std::unique_ptr<VUX::Control> label(VUX::createControl("Label"));
    EXPECT_EQ(label->getLayer(), 0);
    // The unchecked cast relies on the table above, which has already tied "Label" to
    // LabelControl.
    EXPECT_EQ(static_cast<VUX::LabelControl&>(*label).item().fillMode(), int32_t(VUX::DETAIL::PanelItem::kColourFill));
    std::unique_ptr<VUX::Control> selector(VUX::createControl("selector.dll"));
    EXPECT_TRUE(selector->canFocus());
    std::unique_ptr<VUX::Control> shade(VUX::createControl("Shade Area"));
    EXPECT_EQ(shade->getLayer(), 4);

    VUX::exitToolkit();
    EXPECT_FALSE(VUX::isToolkitInitialised());
    // This covers "Late" too, so the exit must also drop entries added after the start.
    for (const Created& c : cases) EXPECT_EQ(VUX::createControl(c.name), nullptr) << c.name;
    EXPECT_TRUE(VUX::formFactories.empty());

    // An exit must leave a state from which the toolkit can start and fill the factory again.
    ASSERT_TRUE(VUX::initToolkit());
    std::unique_ptr<VUX::Control> again(VUX::createControl("Generic"));
    EXPECT_NE(again, nullptr);
    VUX::exitToolkit();
}

// The statement runs in a child process, so neither start reaches the toolkit state of the other
// tests. The child must exit with code 1 and have the quoted text in its error output.
TEST(ControlFactoryDeathTest, SecondStartWithoutEndIsFatal)
{
    EXPECT_EXIT(
        {
            VUX::initToolkit();
            VUX::initToolkit();
        },
        testing::ExitedWithCode(1), testing::HasSubstr("Error libs/ovlibs/vux/core/src/init_vux:55"));
}

} // namespace
