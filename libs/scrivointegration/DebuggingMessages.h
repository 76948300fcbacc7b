#pragma once
// What the sampler tells the authoring tool's debugging service, and the one
// place that sends it there. Sends never throw: a failure is logged.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ov::scrivo::ipc {
class ServiceClient;
}

namespace ov::scrivo::tessaro_debugging {

inline constexpr uint64_t kNoPosition = ~uint64_t(0);

struct Message {
    // A warning raised while a script runs, or by its scripted panel.
    static constexpr int32_t kWarning = 2;
    // Notices of the client itself: no source, position or times.
    Message(int32_t type, std::string text) : type(type), text(std::move(text)) {}
    // A watch (a variable id) is type 0 whatever was passed; type 0 otherwise is a print.
    Message(std::string source, uint64_t scriptSlot, uint64_t line, int32_t type, int64_t wallTime, int64_t engineTime,
            std::string text, std::optional<uint32_t> variableId, std::optional<uint32_t> elementIndex);

    std::string source;
    uint64_t scriptSlot = 0;
    uint64_t line = 0;
    int32_t type = 0;
    std::string text;
    int64_t wallTime = 0;   // 100-ns ticks since 1970 UTC
    int64_t engineTime = 0; // microseconds of audio time
    std::optional<uint32_t> variableId;
    std::optional<uint32_t> elementIndex;
};

struct Notification {
    // Scripts of a slot or of the rack compile anew: the tool's views of
    // their messages and watches start over.
    static constexpr int32_t kScriptsRecompiled = 5;
    int32_t kind = 0;
    std::string text;
};

// The packed argument of "logMessage" and "notify", as the tool reads them.
std::string packedParams(const Message& message);
std::string packedParams(const Notification& notification);

class AccessInterface {
public:
    virtual ~AccessInterface() = default;
    virtual void logMessage(const Message& message) = 0;
    virtual void notify(const Notification& notification) = 0;
};

class RemoteAccess final : public AccessInterface {
public:
    // Throws std::invalid_argument "client" without a client.
    explicit RemoteAccess(std::shared_ptr<ipc::ServiceClient> client);
    void logMessage(const Message& message) override;
    void notify(const Notification& notification) override;

private:
    std::shared_ptr<ipc::ServiceClient> client_;
};

} // namespace ov::scrivo::tessaro_debugging
