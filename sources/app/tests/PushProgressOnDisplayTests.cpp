// A push of the authoring tool in the running program on a test X server:
// the tool (a program of its name, and the peer serving its debugging
// service) pushes the rack's instrument back with many zones, and the
// program builds it under its modal progress window, titled by the
// instrument's name and telling the group it builds; the window goes once
// the tool heard the outcome.

#include "app/InstrumentMaker.h"
#include "app/tests/AuthoringToolPeerCalls.h"
#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/SineBurstWav.h"
#include "app/tests/XwdPicture.h"

#include "scrivo-common/data/ScalarObject.h"
#include "scrivo-common/data/StructObject.h"
#include "scrivo-common/data/VectorObject.h"
#include "scrivo-common/instrument/InstrumentTypes.h"

#include "platform/SimulatedAudioDriver.h"
#include "testing/AuthoringToolProcess.h"
#include "testing/SharedXvfbServer.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace push_progress_on_display_tests {

using app_test::ProgramRun;
using app_test::WaitFor;
using Notification = std::pair<int32_t, std::string>;

// Zones enough for a build that lasts well past the progress window's delay
// (each zone builds the key table anew: some 7 s in the checked build).
constexpr int kPushedZones = 6000;

class PushProgressOnDisplay : public app_test::ProgramOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded())
            return;
        home_.write("tone.wav", app_test::SineBurstWav(44100, 4410, 0, 440.0, 0.3));
        InstrumentSpec instrument;
        instrument.name = "Linked";
        instrument.zones.emplace_back().sample = home_.path() / "tone.wav";
        // What it prints tells that the tool's debugging service is connected.
        instrument.script = "on init\nset_listener($OV_SIGNAL_TIMER_MS, 50000)\nend on\n"
                            "on listener\nmessage(\"tick\")\nend on\n";
        std::string error;
        const auto file = home_.path() / "linked.qzi";
        ASSERT_TRUE(MakeSampleInstrument(file, instrument, error)) << error;
        tool_.emplace(home_.path());
        ASSERT_GT(tool_->pid, 0);
        peer_.serve("Quillo Tessaro Debugging Service", 5);
        run_ = std::make_unique<ProgramRun>(
            home_.path(), std::vector<std::string>{"--device", platform::audio::kWavFileDeviceName, file.string()},
            ProgramRun::Input::kNone, "push", std::string(), x_->display(),
            std::vector<std::string>{tool_->prefixSetting()});
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    }
    void TearDown() override
    {
        tool_.reset();
        ProgramOnDisplayTest::TearDown();
    }
    std::string Progress() const { return testing_support::findWindowByTitle(*x_, "Progress"); }

    std::optional<testing_support::AuthoringToolProcess> tool_;
    link_test::PeerProcess peer_{TESSARO_LINK_PEER};
};

TEST_F(PushProgressOnDisplay, TheProgressWindowShowsTheBuildOfAPushedInstrumentUntilTheToolHeardTheOutcome)
{
    ASSERT_TRUE(app_test::Eventually([&] {
        for (const std::string& line : peer_.received())
            if (line.rfind("logMessage ", 0) == 0)
                return true;
        return false;
    })) << run_->err();

    // The rack's instrument as the tool reads it, its one zone made many.
    const std::string listed = app_test::CallInstruments(home_.path(), "listInstruments", "90");
    ASSERT_EQ(listed.substr(0, 3), "c0 ") << listed;
    const std::string list = link_test::unhex(listed.substr(3));
    const msgpack::object_handle entries = msgpack::unpack(list.data(), list.size());
    const uint64_t handle = entries.get().via.array.ptr[0].via.array.ptr[0].as<uint64_t>();
    msgpack::sbuffer request;
    msgpack::packer<msgpack::sbuffer> packer(request);
    packer.pack_array(1);
    packer.pack_array(4);
    packer.pack(handle);
    packer.pack(std::string());
    packer.pack(0);
    packer.pack(true);
    const std::string read =
        app_test::CallInstruments(home_.path(), "instrument", link_test::hex(std::string(request.data(), request.size())));
    ASSERT_EQ(read.substr(0, 3), "c0 ") << read;
    const std::string reply = link_test::unhex(read.substr(3));
    const msgpack::object_handle replied = msgpack::unpack(reply.data(), reply.size());
    const msgpack::object& data = replied.get().via.array.ptr[0];
    const ov::scrivo::tessaro_instrument::InstrumentTypes types;
    const auto instrument = ov::scrivo::data::asStruct(ov::scrivo::data::fromJson(
        types.instrument, ov::scrivo::data::parseMessagePack(
                              std::vector<uint8_t>(data.via.bin.ptr, data.via.bin.ptr + data.via.bin.size))));
    ASSERT_NE(instrument, nullptr);
    const auto zones = instrument->getVector("groups")->structAt(0)->getVector("zones");
    for (int i = 1; i < kPushedZones; ++i)
        zones->append(zones->structAt(0)->clone());

    // The call returns once the push is over.
    std::future<std::string> pushed = std::async(std::launch::async, [&] {
        return app_test::CallInstruments(home_.path(), "setInstrument", app_test::PushParams(*instrument, handle));
    });
    // The build has begun once the tool hears so; the window then shows
    // before the program settles.
    ASSERT_TRUE(app_test::Eventually([&] {
        const std::vector<Notification> heard = app_test::Notifications(peer_.received());
        return !heard.empty() && heard.front() == Notification{0, "Preparing"};
    })) << run_->err();
    std::string progress;
    ASSERT_TRUE(WaitFor([&] { return !(progress = Progress()).empty(); })) << run_->out() << run_->err();
    ASSERT_TRUE(app_test::WaitUntilViewable(*x_, progress));
    app_test::ExpectWindowMatchesGolden(
        [&] { return app_test::ReadXwd(x_->output({"xwd", "-id", progress, "-silent"})); }, "push-progress-building",
        "PushProgressOnDisplay.*");
    EXPECT_EQ(pushed.get(), "c0 c0");

    ASSERT_TRUE(WaitFor([&] { return Progress().empty(); })) << "the window stays after the push";
    const std::vector<Notification> expected = {
        {0, "Preparing"}, {1, "Group 0/1"}, {1, "Verifying"}, {2, ""}, {5, ""}};
    ASSERT_TRUE(app_test::Eventually(
        [&] { return app_test::Notifications(peer_.received()).size() >= expected.size(); }));
    EXPECT_EQ(app_test::Notifications(peer_.received()), expected);
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

} // namespace push_progress_on_display_tests
