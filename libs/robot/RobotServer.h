#pragma once
// The remote automation server: the Robot Framework remote-library protocol
// over XML-RPC on the loopback address, polled on the UI thread by a timer;
// keyword handlers run there and call the rack directly.

#include "robot/HttpRpcServer.h"
#include "robot/RemoteLibrary.h"
#include "uia/EventTarget.h"

#include <cstdint>
#include <memory>
#include <string>

class BInstrument;

class RobotServer : public OV::UIA::EventTarget {
public:
    static constexpr uint16_t kPort = 8270;
    static constexpr uint32_t kPollIntervalMs = 40;
    static constexpr int kWorkMilliseconds = 10;

    // Serving when it returns; throws std::runtime_error when the port cannot
    // be bound. productLabel is the program's name and version.
    RobotServer(BInstrument* instrument, const std::string& productLabel, uint16_t port = kPort);
    ~RobotServer() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    uint16_t port() const { return server_->port(); }
    ov::robot::detail::remote_library& library() { return *library_; }
    BInstrument* instrument() const { return instrument_; }

private:
    std::unique_ptr<ov::robot::detail::remote_library> library_;
    std::unique_ptr<ov::robot::HttpRpcServer> server_;
    OV::UIA::EventTimer* timer_ = nullptr;
    BInstrument* instrument_;
};
