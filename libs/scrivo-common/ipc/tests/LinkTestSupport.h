#pragma once
// What the link's tests share: a clock they step, the records the link logs,
// and tables of their own service (removed again at the end).

#include "scrivo-common/ipc/LinkClock.h"
#include "scrivo-common/ipc/ShmemAccess.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "BesideProgram.h"
#include "ChildProcess.h"
#include "HangGuard.h"

#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace link_test {

// The tables that the program's services and the peers make under this test
// program's services table. The program keeps its tables for the tool to
// find; a test's are of no use once it ended.
inline void removeOwnServicesTables()
{
    for (const char* name : {"Quillo Tessaro Instrument Service", "Quillo Tessaro Debugging Service",
                             "Quillo Tessaro Packaging Service"}) {
        ov::scrivo::ipc::ServiceDiscoverySettings settings;
        settings.endpoint.name = name;
        const std::string stem = ov::scrivo::ipc::shmemNameStem(settings);
        boost::interprocess::shared_memory_object::remove((stem + "_shm").c_str());
        boost::interprocess::shared_memory_object::remove((stem + "_mtx").c_str());
    }
}

// Set before main, before any thread: this test program, the programs and
// peers it starts inherit it and share a services table no other test
// program sees. Its tables go when the test program ends; a child forked
// from it that exits leaves them to the test program.
inline const bool kOwnServicesTable = [] {
    static const pid_t owner = getpid();
    if (setenv("TESSARO_LINK_TABLE", ("test" + std::to_string(owner)).c_str(), 1) != 0)
        return false;
    std::atexit([] {
        if (getpid() == owner)
            removeOwnServicesTables();
    });
    return true;
}();

class ManualClock : public ov::scrivo::ipc::LinkClock {
public:
    uint64_t steadyMs() const override { return steady; }
    int64_t systemTicks() const override { return ticks; }
    void advanceMs(int64_t ms)
    {
        steady += static_cast<uint64_t>(ms);
        ticks += ms * 10000;
    }
    uint64_t steady = 1000000;
    int64_t ticks = 17000000000000000;
};

class LogRecorder : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> messages() const
    {
        std::lock_guard lock(copyMutex_);
        return messages_;
    }
    size_t count(const std::string& text) const
    {
        const auto all = messages();
        return static_cast<size_t>(std::count(all.begin(), all.end(), text));
    }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override
    {
        std::lock_guard lock(copyMutex_);
        messages_.emplace_back(message.payload.data(), message.payload.size());
    }
    void flush_() override {}

private:
    mutable std::mutex copyMutex_;
    std::vector<std::string> messages_;
};

// Routes the default logger to a recorder for the test's life.
class RecordedLog {
public:
    RecordedLog()
        : recorder_(std::make_shared<LogRecorder>()), previous_(spdlog::default_logger())
    {
        auto logger = std::make_shared<spdlog::logger>("link-test", recorder_);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    ~RecordedLog() { spdlog::set_default_logger(previous_); }
    LogRecorder& operator*() const { return *recorder_; }
    LogRecorder* operator->() const { return recorder_.get(); }

private:
    std::shared_ptr<LogRecorder> recorder_;
    std::shared_ptr<spdlog::logger> previous_;
};

// Settings of a service no other test or process uses; its table goes at the end.
class OwnService {
public:
    explicit OwnService(const std::string& tag, ov::scrivo::ipc::Version version = {11, 0})
    {
        settings.endpoint.name = "Tessaro Test Service " + std::to_string(getpid()) + " " + tag;
        settings.endpoint.version = version;
        settings.endpoint.computerId = {0x001A2B3C4D5E0000ull, 0x0000000500000003ull};
        settings.endpoint.port = 40001;
        stem = ov::scrivo::ipc::shmemNameStem(settings);
    }
    ~OwnService()
    {
        boost::interprocess::shared_memory_object::remove((stem + "_shm").c_str());
        boost::interprocess::shared_memory_object::remove((stem + "_mtx").c_str());
    }
    ov::scrivo::ipc::ServiceDiscoverySettings settings;
    std::string stem;
};

inline std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        text += digits[static_cast<unsigned char>(c) >> 4];
        text += digits[static_cast<unsigned char>(c) & 15];
    }
    return text;
}

inline std::string unhex(const std::string& text)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return bytes;
}

// Runs the context's ready handlers until `done` holds.
template <class Done>
bool pollUntil(boost::asio::io_context& context, Done done)
{
    const auto limit = std::chrono::steady_clock::now() + testing_support::kHangGuard;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        context.run_one_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The tool's end of the link: the peer program serving a debugging service of
// the test's own name, which writes each notification it gets to a file.
class PeerProcess {
public:
    explicit PeerProcess(const char* program) : program_(program)
    {
        const char* folder = std::getenv("TEST_TMPDIR");
        output_ = std::string(folder != nullptr ? folder : "/tmp") + "/link-peer-" + std::to_string(getpid()) + ".txt";
    }
    ~PeerProcess()
    {
        kill();
        std::remove(output_.c_str());
    }
    void serve(const std::string& name, int major)
    {
        pid_ = testing_support::spawn({testing_support::besideProgramText(program_), "serve", name,
                                       std::to_string(major), output_},
                                      testing_support::environmentWith("TESSARO_LINK_PEER", "1"));
        ASSERT_GT(pid_, 0);
    }
    void kill()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // "method hex-of-params", one a line, in the order received. A line the
    // peer is still writing (its stream flushes at its buffer's end too) has
    // no newline yet and is left for the next read.
    std::vector<std::string> received() const
    {
        std::vector<std::string> lines;
        std::ifstream in(output_);
        std::string line;
        while (std::getline(in, line) && !in.eof())
            lines.push_back(line);
        return lines;
    }

private:
    const char* program_;
    std::string output_;
    int pid_ = -1;
};

} // namespace link_test
