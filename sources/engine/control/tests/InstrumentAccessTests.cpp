// The rack as the instrument service reads it on the UI thread: while a
// progress job changes the rack on its own thread, the UI thread's wait
// delivers the service's calls, which are then refused rather than read
// an instrument half built.

#include "../../parameters/tests/ParameterAccessTestSupport.h"

#include "engine/control/BInstrumentAccess.h"
#include "engine/control/UiThreadCalls.h"
#include "engine/core/BEngineDialogs.h"
#include "uia/InvokeInGuiThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

namespace {

class InstrumentAccess : public ParameterAccessTest {};

TEST_F(InstrumentAccess, CallsDuringAProgressJobAreRefusedAndAnsweredAfterIt)
{
    std::optional<uint64_t> handle;
    std::string refused;
    std::optional<uint64_t> changes;
    // A UI thread of its own, so that no other test runs as the UI thread.
    std::thread ui([&] {
        OV::UIA::InvokeInGuiThread::create();
        BEngineDialogs dialogs;
        engine_->SetEngineDialogs(&dialogs);
        UiThreadCalls calls;
        BInstrumentAccess access(*engine_, calls);
        const auto list = access.listOnUiThread();
        if (list.size() == 1)
            handle = list[0].handle;
        const BInstrumentAccess::InstrumentInfo info{handle.value_or(0), "", kProgram, true};
        dialogs.RunWithProgress(
            [&] {
                // A worker's call, while the job runs.
                try {
                    access.lastInstrumentChange(info);
                } catch (const std::exception& error) {
                    refused = error.what();
                }
            },
            "Progress");
        std::atomic<bool> answered{false};
        std::thread worker([&] {
            changes = access.lastInstrumentChange(info);
            answered = true;
        });
        while (!answered)
            OV::UIA::InvokeInGuiThread::ProcessPending();
        worker.join();
        engine_->SetEngineDialogs(nullptr);
        OV::UIA::InvokeInGuiThread::destroy();
    });
    ui.join();
    ASSERT_TRUE(handle.has_value());
    EXPECT_EQ(refused, "Tessaro is busy loading or building an instrument; ask again later");
    EXPECT_EQ(changes, static_cast<uint64_t>(program_->changeCounter));
}

} // namespace
