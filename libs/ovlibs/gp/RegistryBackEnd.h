#pragma once
// The process-wide registry back end bound to the application's own key, under
// the current user "Software\\Orvelle\\<name>" and the machine
// "SOFTWARE\\Orvelle\\<name>", and the free functions over it. Root selector of
// reads: 0 user, 1 machine then its 32-bit view, 2 user then both machine views,
// other: nothing. Writes: 0 user, 1 machine (refused once machine writes are
// forbidden), 2 machine (refused when it needs elevation: there is no elevated
// agent here), other: machine.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace OV::GP {

struct IElevatedRegistry;

namespace DETAIL {

class IRegistryImpl {
public:
    virtual ~IRegistryImpl() = default;
    virtual bool readFloat(std::string_view name, float defaultValue, float& out, int32_t root) = 0;
    virtual bool readInt(std::string_view name, int32_t defaultValue, int32_t& out, int32_t root) = 0;
    virtual bool readUInt(std::string_view name, uint32_t defaultValue, uint32_t& out, int32_t root) = 0;
    virtual bool readString(std::string_view name, std::string& out, int32_t root) = 0;
    virtual bool writeFloat(std::string_view name, float value, int32_t root) = 0;
    virtual bool writeInt(std::string_view name, int32_t value, int32_t root) = 0;
    virtual bool writeUInt(std::string_view name, uint32_t value, int32_t root) = 0;
    virtual bool writeString(std::string_view name, std::string_view text, int32_t root) = 0;
    virtual bool setElevatedBase(bool view32) = 0;
    virtual bool deleteValue(std::string_view name, bool localMachine) = 0;
    virtual bool deleteKeyTree(std::string_view subKey, bool localMachine) = 0;
    virtual bool unsupported() = 0;
    virtual void flush() = 0;
    virtual bool needsElevation() const = 0;
    virtual void forbidLocalMachineWrites() = 0;
};

class ATLRegistryImpl final : public IRegistryImpl {
public:
    ATLRegistryImpl() = default;
    ~ATLRegistryImpl() override;

    void open(std::string_view localMachineName, std::string_view currentUserName);
    void closeKeys();

    bool readFloat(std::string_view name, float defaultValue, float& out, int32_t root) override;
    bool readInt(std::string_view name, int32_t defaultValue, int32_t& out, int32_t root) override;
    bool readUInt(std::string_view name, uint32_t defaultValue, uint32_t& out, int32_t root) override;
    bool readString(std::string_view name, std::string& out, int32_t root) override;
    bool writeFloat(std::string_view name, float value, int32_t root) override;
    bool writeInt(std::string_view name, int32_t value, int32_t root) override;
    bool writeUInt(std::string_view name, uint32_t value, int32_t root) override;
    bool writeString(std::string_view name, std::string_view text, int32_t root) override;
    // No elevated agent: false.
    bool setElevatedBase(bool view32) override;
    bool deleteValue(std::string_view name, bool localMachine) override;
    bool deleteKeyTree(std::string_view subKey, bool localMachine) override;
    bool unsupported() override { return false; }
    // Saves both stores; false when either could not be written, or when the
    // user's store could not be written to at all.
    void flush() override;
    bool flushStores();
    bool needsElevation() const override { return needsElevation_; }
    void forbidLocalMachineWrites() override;

    bool isOpen() const { return opened_; }
    const std::string& productKeyName() const { return productKeyName_; }

private:
    struct Key {
        bool valid = false;
        bool writable = false;
        int32_t root = 0; // store: 0 user, 1 machine
        std::string path;
    };
    // Keys tried by a read with the root selector, in order; count returned.
    int32_t readKeys(int32_t root, const Key* keys[3]) const;
    // The key a write with the root selector goes to, or null when refused.
    const Key* writeKey(int32_t root) const;
    bool readNumber(std::string_view name, uint32_t& out, int32_t root) const;

    bool opened_ = false;
    Key currentUser_;
    Key localMachine_;
    Key localMachine32_;
    bool needsElevation_ = true;
    bool localMachineWritesForbidden_ = false;
    std::string productKeyName_;
};

} // namespace DETAIL

// Start-up: creates the process-wide back end and opens it with `name` for both
// roots. Returns true.
bool initRegistry(std::string_view name);
// Opens the existing back end again with another name.
void reopenRegistry(std::string_view name);
// Saves the stores; false when a store could not be written (the user's store
// also when it was not writable from the start).
bool flushRegistry();
// Flushes and deletes the back end. Returns true.
bool shutdownRegistry();
// The process-wide back end, or null (callers hold registryMutex()).
DETAIL::ATLRegistryImpl* registryBackEnd();

// On failure the default goes to the output and the result is false.
bool readRegistryString(std::string_view name, std::string_view defaultText, std::string& out, int32_t root);
bool readRegistryUInt(std::string_view name, uint32_t defaultValue, uint32_t& out, int32_t root);
bool readRegistryInt(std::string_view name, int32_t defaultValue, int32_t& out, int32_t root);

// Root selector 2 skips a write whose value is already stored in the machine key
// when the back end needs elevation.
bool writeRegistryString(std::string_view name, std::string_view text, int32_t root);
bool writeRegistryUInt(std::string_view name, uint32_t value, int32_t root);
bool writeRegistryInt(std::string_view name, int32_t value, int32_t root);
bool deleteRegistryValue(std::string_view name, bool localMachine);

// The agent that creates keys needing the administrator's rights: here the
// machine store itself, opened for writing. Only a process that may write it
// (the super-user) gets one; any other gets null, and its write fails without
// a prompt.
struct IElevatedRegistry {
    virtual ~IElevatedRegistry() = default;
    // Creates "<parent>\\<name>" in the machine store and saves the store;
    // false when the save fails.
    virtual bool createKey(std::string_view parentPath, std::string_view name) = 0;
    // How often the agent was handed out.
    virtual uint32_t useCount() const = 0;
};

// Any thread; the same agent for every call of the process.
IElevatedRegistry* getElevatedRegistryAgent();

} // namespace OV::GP
