#pragma once
// The authoring tool's side of the link as the program's tests speak it,
// through the peer program: calls of the program's services and what the
// peer's debugging service received (notifications and script messages).

#include "../../../libs/scrivo-common/ipc/tests/LinkTestSupport.h"

#include "scrivo-common/data/Json.h"
#include "scrivo-common/data/Object.h"

#include <msgpack.hpp>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace app_test {

// The first line the peer printed for the reply: "c0 " and the result's
// bytes, or the error's. Parameters too long for an argument go through a
// file in `folder`.
inline std::string CallService(const std::filesystem::path& folder, const std::string& service,
                               const std::string& major, const std::string& method, const std::string& params)
{
    const auto output = folder / "call.txt";
    std::string argument = params;
    if (params.size() > 100000) {
        const auto file = folder / "params.txt";
        std::ofstream(file) << params;
        argument = "@" + file.string();
    }
    const int status = testing_support::runToEnd(
        {testing_support::besideProgramText(TESSARO_LINK_PEER), "call", service, major, method, argument},
        testing_support::environmentWith("X", "1"), output.string());
    std::ifstream in(output);
    std::string line;
    std::getline(in, line);
    return status == 0 ? line : "status " + std::to_string(status);
}

inline std::string CallInstruments(const std::filesystem::path& folder, const std::string& method,
                                   const std::string& params)
{
    return CallService(folder, "Quillo Tessaro Instrument Service", "11", method, params);
}

// The parameters of "setInstrument": the instrument named by its handle in
// slot 0, and the object's JSON form as MessagePack bytes.
inline std::string PushParams(const ov::scrivo::data::Object& instrument, uint64_t handle)
{
    const std::vector<uint8_t> bytes = nlohmann::json::to_msgpack(ov::scrivo::data::toJson(instrument));
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    packer.pack_array(2);
    packer.pack_array(4);
    packer.pack(handle);
    packer.pack(std::string());
    packer.pack(0);
    packer.pack(true);
    packer.pack_array(1);
    packer.pack_bin(static_cast<uint32_t>(bytes.size()));
    packer.pack_bin_body(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    return link_test::hex(std::string(buffer.data(), buffer.size()));
}

// Kind and text of each "notify" the peer got, in order.
inline std::vector<std::pair<int32_t, std::string>> Notifications(const std::vector<std::string>& lines)
{
    std::vector<std::pair<int32_t, std::string>> found;
    for (const std::string& line : lines) {
        if (line.rfind("notify ", 0) != 0)
            continue;
        const std::string bytes = link_test::unhex(line.substr(7));
        const msgpack::object_handle handle = msgpack::unpack(bytes.data(), bytes.size());
        found.emplace_back(handle.get().via.array.ptr[0].as<int32_t>(), handle.get().via.array.ptr[1].as<std::string>());
    }
    return found;
}

} // namespace app_test
