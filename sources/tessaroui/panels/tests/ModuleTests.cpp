// The panel base and its host: adopting the creating host, queued
// notifications and the refresh that activating a listed panel asks for.

#include "tessaroui/panels/Module.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/widgets/TranslateText.h"

#include <gtest/gtest.h>

namespace module_test {
namespace {

// Counts refreshes and reports program 3 unless told otherwise, the id a null notification is
// queued under.
class CountingPanel : public Module {
public:
    explicit CountingPanel(int32_t program = 3) : program_(program) {}
    bool onControlEvent(int32_t, int32_t, void*) override { return false; }
    void RefreshFromEngine() override { ++refreshes; }
    int32_t GetProgramIndex() const override { return program_; }

    int32_t refreshes = 0;

private:
    int32_t program_;
};

TEST(Module, APanelTakesTheHostThatIsCreatingModulesAndNoneOutsideIt)
{
    ModuleHost host;
    CountingPanel inside;
    CountingPanel outside;
    host.BeginModuleCreation();
    // Creation calls nest: after two begins and one end the host is still the creating one, so
    // inside finds it during initialize. The second end clears it before outside is initialized.
    host.BeginModuleCreation();
    host.EndModuleCreation();
    inside.initialize();
    host.EndModuleCreation();
    outside.initialize();
    EXPECT_EQ(inside.GetHost(), &host);
    EXPECT_EQ(outside.GetHost(), nullptr);
    EXPECT_EQ(ModuleHost::CreatingModuleHost(), nullptr);
    // Without a host nothing is queued and there is no engine.
    outside.NotifyFormManager(nullptr, true);
    EXPECT_EQ(outside.GetEngine(), nullptr);
}

TEST(Module, NotificationsWithoutSenderAreQueuedOnce)
{
    ModuleHost host;
    CountingPanel panel;
    panel.SetHost(&host);
    // With true the entry carries no sender and an equal one already queued suppresses it. Four
    // calls thus leave three entries: 3 without sender, -1 without sender, and 3 with the panel as
    // sender.
    panel.NotifyFormManager(nullptr, true);
    panel.NotifyFormManager(nullptr, true);
    const ModuleNotification any{-1, 0};
    panel.NotifyFormManager(&any, true);
    panel.NotifyFormManager(nullptr, false);
    // Hands over the queue and leaves it empty, as the last check shows.
    const std::vector<ModuleHost::QueuedNotification> queued = host.TakeNotifications();
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(queued[0].entry.id, 3) << "null stands for the panel's instrument";
    EXPECT_EQ(queued[0].sender, nullptr);
    EXPECT_EQ(queued[1].entry.id, -1);
    EXPECT_EQ(queued[2].sender, &panel) << "with a sender it is queued again";
    EXPECT_TRUE(host.QueuedNotifications().empty());
}

TEST(Module, ActivatingAListedPanelRefreshesTheShownPanels)
{
    ModuleHost host;
    CountingPanel listed;
    CountingPanel shown;
    CountingPanel unlisted;
    for (CountingPanel* panel : {&listed, &shown, &unlisted}) panel->SetHost(&host);
    host.AddPanel(&listed);
    host.AddPanel(&shown);
    // Being listed and active is what earns a refresh. listed is still inactive here and is passed
    // over, which is why its own count is only 1 after its activation below.
    shown.SetActive(true);
    EXPECT_EQ(shown.refreshes, 1);
    unlisted.SetActive(true);
    EXPECT_EQ(shown.refreshes, 1) << "a panel outside the list refreshes nothing";
    // Goes from inactive to active, so both listed panels refresh: listed to 1 and shown to 2.
    // Setting the same state again or deactivating adds nothing.
    listed.SetActive(true);
    EXPECT_EQ(listed.refreshes, 1);
    EXPECT_EQ(shown.refreshes, 2);
    listed.SetActive(true);
    EXPECT_EQ(shown.refreshes, 2) << "no change, no refresh";
    listed.SetActive(false);
    EXPECT_EQ(shown.refreshes, 2);
}

TEST(TranslateText, WithoutACatalogueTheSourceTextIsShownAndKeptByAddress)
{
    // Static, so the address that serves as the key stays valid and unique until the process ends.
    // Both calls must return the same string object, not just equal text.
    static const char kLearn[] = "Learn";
    const std::string& first = TranslateText(kLearn);
    EXPECT_EQ(first, "Learn");
    EXPECT_EQ(&TranslateText(kLearn), &first);
}

} // namespace
} // namespace module_test
