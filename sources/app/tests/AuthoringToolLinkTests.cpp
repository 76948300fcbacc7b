// The program's link with the authoring tool: while a program of the tool's
// name runs, the program finds the tool's debugging service (a peer program
// of the tests' own) and sends it what the instrument's script prints; the
// tool lists the rack, reads an instrument and pushes it back changed
// through the instrument service.

#include "app/InstrumentMaker.h"
#include "app/tests/AuthoringToolPeerCalls.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/SineBurstWav.h"

#include "scrivo-common/data/Json.h"
#include "scrivo-common/data/ScalarObject.h"
#include "scrivo-common/data/StructObject.h"
#include "scrivo-common/data/VectorObject.h"
#include "scrivo-common/instrument/InstrumentTypes.h"

#include "platform/SimulatedAudioDriver.h"
#include "platform/Process.h"
#include "testing/AuthoringToolProcess.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

namespace {

using link_test::unhex;

using app_test::ProgramRun;

// Source and text of each "logMessage" the peer got.
std::vector<std::pair<std::string, std::string>> scriptMessages(const std::vector<std::string>& lines)
{
    std::vector<std::pair<std::string, std::string>> messages;
    for (const std::string& line : lines) {
        if (line.rfind("logMessage ", 0) != 0)
            continue;
        const std::string bytes = unhex(line.substr(11));
        const msgpack::object_handle handle = msgpack::unpack(bytes.data(), bytes.size());
        const msgpack::object& m = handle.get();
        messages.emplace_back(m.via.array.ptr[0].as<std::string>(), m.via.array.ptr[6].as<std::string>());
    }
    return messages;
}

// The tool, as the process list shows it (a program of its name), its
// debugging service (the peer) and the program with an instrument loaded.
class AuthoringToolLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        home.write("tone.wav", app_test::SineBurstWav(44100, 4410, 0, 440.0, 0.3));
        InstrumentSpec instrument;
        instrument.name = "Linked";
        instrument.zones.emplace_back().sample = home.path() / "tone.wav";
        instrument.script = "on init\nset_listener($OV_SIGNAL_TIMER_MS, 50000)\nend on\n"
                            "on listener\nmessage(\"tick from the script\")\nend on\n";
        std::string error;
        const auto file = home.path() / "linked.qzi";
        ASSERT_TRUE(MakeSampleInstrument(file, instrument, error)) << error;

        tool.emplace(home.path());
        ASSERT_GT(tool->pid, 0);

        peer.serve("Quillo Tessaro Debugging Service", 5);
        run = std::make_unique<ProgramRun>(home.path(),
                                           std::vector<std::string>{"--device", platform::audio::kWavFileDeviceName,
                                                                    file.string()},
                                           ProgramRun::Input::kNone, "link", std::string(), std::string(),
                                           std::vector<std::string>{tool->prefixSetting()});
        ASSERT_TRUE(run->started());
        ASSERT_TRUE(run->WaitForOutput("Ctrl-C quits")) << run->out() << run->err();
    }
    void TearDown() override
    {
        tool.reset();
        if (run != nullptr) {
            EXPECT_EQ(run->Signal(SIGTERM), 0) << run->out() << run->err();
        }
    }
    std::string callService(const std::string& service, const std::string& major, const std::string& method,
                            const std::string& params)
    {
        return app_test::CallService(home.path(), service, major, method, params);
    }

    struct Listed {
        uint64_t handle;
        std::string name;
        int64_t slot;
        bool editable;
        bool operator==(const Listed&) const = default;
    };
    // "listInstruments" as the tool reads it.
    std::vector<Listed> listInstruments()
    {
        const std::string reply = callService("Quillo Tessaro Instrument Service", "11", "listInstruments", "90");
        if (reply.substr(0, 3) != "c0 ")
            return {};
        const std::string bytes = unhex(reply.substr(3));
        const msgpack::object_handle handle = msgpack::unpack(bytes.data(), bytes.size());
        std::vector<Listed> listed;
        for (const msgpack::object& item : handle.get().as<std::vector<msgpack::object>>()) {
            const msgpack::object* f = item.via.array.ptr;
            listed.push_back({f[0].as<uint64_t>(), f[1].as<std::string>(), f[2].as<int64_t>(), f[3].as<bool>()});
        }
        return listed;
    }
    // The parameters of a call naming one instrument.
    static std::string info(uint64_t handle, int64_t slot)
    {
        msgpack::sbuffer buffer;
        msgpack::packer<msgpack::sbuffer> packer(buffer);
        packer.pack_array(1);
        packer.pack_array(4);
        packer.pack(handle);
        packer.pack(std::string());
        packer.pack(slot);
        packer.pack(true);
        return link_test::hex(std::string(buffer.data(), buffer.size()));
    }

    testing_support::TempFolder home;
    std::optional<testing_support::AuthoringToolProcess> tool;
    link_test::PeerProcess peer{TESSARO_LINK_PEER};
    std::unique_ptr<ProgramRun> run;
};

TEST_F(AuthoringToolLink, WhileTheToolRunsTheScriptsMessagesReachItsDebuggingService)
{
    ProgramRun& run = *this->run;
    ASSERT_TRUE(run.Eventually([&] { return !scriptMessages(peer.received()).empty(); })) << run.err();
    const auto first = scriptMessages(peer.received()).front();
    EXPECT_EQ(first.second, "tick from the script");
    // The instrument by its name in the rack (its file's), then the multi's.
    EXPECT_EQ(first.first, "linked - New (default)");

    // The tool lists the rack through the instrument service and asks for
    // change counts: a handle it was not given, or a slot outside the rack,
    // never reaches the rack.
    const auto callInstruments = [&](const std::string& method, const std::string& params) {
        return callService("Quillo Tessaro Instrument Service", "11", method, params);
    };
    const std::vector<Listed> listing = listInstruments();
    ASSERT_EQ(listing.size(), 1u);
    const uint64_t handle = listing[0].handle;
    EXPECT_EQ(listing[0], (Listed{handle, "linked", 0, true})) << "in slot 0, editable";
    EXPECT_EQ(callInstruments("lastInstrumentChange", info(handle, 0)).substr(0, 3), "c0 ");
    const std::string stale = callInstruments("lastInstrumentChange", info(handle + 1000, 0));
    EXPECT_NE(stale.substr(0, 2), "c0") << stale;
    EXPECT_EQ(callInstruments("lastInstrumentChange", info(handle, 9000)), "c0 00") << "slot 9000";
    EXPECT_EQ(callInstruments("lastInstrumentChange", info(handle, -1)), "c0 00") << "slot -1";

    // The tool reads the instrument: the bytes of its JSON form as
    // MessagePack, which the data model reads back.
    const std::string read = callInstruments("instrument", info(handle, 0));
    ASSERT_EQ(read.substr(0, 3), "c0 ") << read;
    const std::string reply = unhex(read.substr(3));
    const msgpack::object_handle replied = msgpack::unpack(reply.data(), reply.size());
    ASSERT_EQ(replied.get().type, msgpack::type::ARRAY);
    const msgpack::object& data = replied.get().via.array.ptr[0];
    ASSERT_EQ(data.type, msgpack::type::BIN);
    const std::vector<uint8_t> form(data.via.bin.ptr, data.via.bin.ptr + data.via.bin.size);
    const ov::scrivo::tessaro_instrument::InstrumentTypes types;
    const auto object = ov::scrivo::data::asStruct(
        ov::scrivo::data::fromJson(types.instrument, ov::scrivo::data::parseMessagePack(form)));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getString("name")->value(), "linked");
    const auto zones = object->getVector("groups")->structAt(0)->getVector("zones");
    ASSERT_EQ(zones->size(), 1u);
    EXPECT_EQ(zones->structAt(0)->getString("file")->value(), (home.path() / "tone.wav").string());
    EXPECT_EQ(zones->structAt(0)->getInt("sampleEnd")->value(), 4410);
    EXPECT_NE(callInstruments("instrument", info(handle + 1000, 0)).substr(0, 2), "c0") << "stale handle";
    EXPECT_EQ(callInstruments("instrument", info(handle, 9000)), "c0 91c400") << "slot 9000: no instrument";

    // The tool turns the zone down and pushes the instrument back; it hears
    // of the outcome through its debugging service, and then that the
    // scripts compile anew.
    const auto push = [&](const ov::scrivo::data::Object& instrument, uint64_t named) {
        return callInstruments("setInstrument", app_test::PushParams(instrument, named));
    };
    const auto notifications = [&] { return app_test::Notifications(peer.received()); };
    zones->structAt(0)->getReal("volume")->setValue(-6.0);
    EXPECT_EQ(push(*object, handle), "c0 c0");
    using Notification = std::pair<int32_t, std::string>;
    const std::vector<Notification> built = {{0, "Preparing"}, {1, "Group 0/1"}, {1, "Verifying"}, {2, ""}, {5, ""}};
    ASSERT_TRUE(run.Eventually([&] { return notifications().size() >= built.size(); })) << run.err();
    EXPECT_EQ(notifications(), built);
    const std::string reread = unhex(callInstruments("instrument", info(handle, 0)).substr(3));
    const msgpack::object_handle rereplied = msgpack::unpack(reread.data(), reread.size());
    const msgpack::object& again = rereplied.get().via.array.ptr[0];
    const auto changed = ov::scrivo::data::asStruct(ov::scrivo::data::fromJson(
        types.instrument, ov::scrivo::data::parseMessagePack(
                              std::vector<uint8_t>(again.via.bin.ptr, again.via.bin.ptr + again.via.bin.size))));
    EXPECT_NEAR(changed->getVector("groups")->structAt(0)->getVector("zones")->structAt(0)->getReal("volume")->value(),
                -6.0, 1e-3);

    // A push that names a file no longer there fails part-way: the rack is
    // put back, and the tool is told why.
    object->getVector("groups")->resize(2);
    object->getVector("groups")->structAt(1)->getVector("zones")->append(zones->structAt(0)->clone());
    const auto lost = ov::scrivo::data::asStruct(object->getVector("groups")->structAt(1)->getVector("zones")->at(0));
    lost->getString("file")->setValue((home.path() / "gone.wav").string());
    EXPECT_NE(push(*object, handle).substr(0, 2), "c0");
    ASSERT_TRUE(run.Eventually([&] { return notifications().size() >= built.size() + 5; })) << run.err();
    const std::vector<Notification> all = notifications();
    const std::vector<Notification> failed(all.begin() + std::ptrdiff_t(built.size()), all.end());
    // The zone was made from its bytes, as zone 1, before its file was looked for.
    const std::string reason = "push failed (apply zone failed, zoneIndex 1, file doesn't exist '\"" +
                               (home.path() / "gone.wav").string() + "\"')";
    // The restored rack's scripts compile once, after the outcome.
    EXPECT_EQ(failed,
              (std::vector<Notification>{{0, "Preparing"}, {1, "Group 0/2"}, {1, "Group 1/2"}, {3, reason}, {5, ""}}));
    // Put back as it was, as another instrument: the old handle names none.
    const std::vector<Listed> back = listInstruments();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].name, "linked");
    EXPECT_NE(back[0].handle, handle);
    EXPECT_NE(callInstruments("instrument", info(handle, 0)).substr(0, 2), "c0");
    EXPECT_NE(run.out().find(reason + ", restoring succeeded"), std::string::npos) << run.out();

    // A new script source: the tool hears the outcome, that the scripts
    // compile anew, then what the new script prints.
    const std::string tock = "on init\nset_listener($OV_SIGNAL_TIMER_MS, 50000)\nend on\n"
                             "on listener\nmessage(\"tock from the pushed script\")\nend on\n";
    changed->getVector("scripts")->structAt(0)->getString("sourceCode")->setValue(tock);
    const size_t before = notifications().size();
    EXPECT_EQ(push(*changed, back[0].handle), "c0 c0");
    ASSERT_TRUE(run.Eventually([&] { return notifications().size() >= before + built.size(); })) << run.err();
    const std::vector<Notification> later = notifications();
    EXPECT_EQ(std::vector<Notification>(later.begin() + std::ptrdiff_t(before), later.end()), built);
    ASSERT_TRUE(run.Eventually([&] {
        const auto messages = scriptMessages(peer.received());
        return !messages.empty() && messages.back().second == "tock from the pushed script";
    })) << run.err();
}

// The tool has a library packed: the answer comes when the packing starts,
// the outcome through the state it asks for afterwards; folders that climb
// out or that would write into the library being read are refused.
TEST_F(AuthoringToolLink, TheToolHasALibraryPackedAndAsksHowItWent)
{
    for (const char* folder : {"Src/Samples", "Src/Instruments", "Dest"})
        std::filesystem::create_directories(home.path() / folder);
    home.write("Src/Samples/tone.wav", app_test::SineBurstWav(44100, 4410, 0, 440.0, 0.3));
    home.write("Src/Lib.qzlb", "library");
    InstrumentSpec instrument;
    instrument.name = "Packed";
    instrument.zones.emplace_back().sample = home.path() / "Src/Samples/tone.wav";
    std::string error;
    ASSERT_TRUE(MakeSampleInstrument(home.path() / "Src/Instruments/packed.qzi", instrument, error)) << error;
    const auto callPackaging = [&](const std::string& method, const std::string& params) {
        return callService("Quillo Tessaro Packaging Service", "1", method, params);
    };
    const auto request = [](const std::vector<std::string>& texts) {
        msgpack::sbuffer buffer;
        msgpack::packer<msgpack::sbuffer> packer(buffer);
        packer.pack_array(1);
        packer.pack(texts);
        return link_test::hex(std::string(buffer.data(), buffer.size()));
    };
    const std::string src = (home.path() / "Src").string();
    const std::string dest = (home.path() / "Dest").string();

    EXPECT_EQ(callPackaging("getPackagingState", "90"), "c0 9200a0") << "nothing packed yet";
    EXPECT_NE(callPackaging("getPackagingState", "9101").substr(0, 2), "c0") << "an argument too many";
    EXPECT_EQ(callPackaging("createPackage", "9192a161a162"), "c0 9201b15061636b6167696e672073746172746564");
    ASSERT_TRUE(run->Eventually([&] { return callPackaging("getPackagingState", "90").substr(0, 7) == "c0 9202"; }))
        << "no folders: the packer's first check fails";
    EXPECT_NE(callPackaging("createPackage", "9195a161a162a0a001").substr(0, 2), "c0") << "a flag that is no boolean";
    for (const std::string& target : {src + "/Dest", dest + "/../Src/x"}) {
        std::filesystem::create_directories(target);
        EXPECT_NE(callPackaging("createPackage", request({"Lib", "Keys", src, target})).substr(0, 2), "c0") << target;
    }

    EXPECT_EQ(callPackaging("createPackage", request({"Lib", "Keys", src, dest})),
              "c0 9201b15061636b6167696e672073746172746564");
    std::string state;
    ASSERT_TRUE(run->Eventually([&] {
        state = callPackaging("getPackagingState", "90");
        return state.substr(0, 7) != "c0 9201";
    }));
    EXPECT_EQ(state, "c0 9203b45061636b6167696e67207375636365737366756c") << "[3, \"Packaging successful\"]";
    EXPECT_TRUE(std::filesystem::exists(home.path() / "Dest/Samples/Keys_0.qzx"));
    EXPECT_TRUE(std::filesystem::exists(home.path() / "Dest/Instruments/packed.qzi"));
    const std::vector<Listed> listing = listInstruments();
    ASSERT_EQ(listing.size(), 1u) << "the user's rack never loaded the library";
    EXPECT_EQ(listing[0].name, "linked");
}

} // namespace
