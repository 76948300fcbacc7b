#pragma once
// The instrument side of the contract with the audio host: the host drives
// the instrument only through this interface.

#include <atomic>
#include <cstdint>

namespace OV::AB {

class InterfaceBase;

class IInstrument {
public:
    IInstrument(InterfaceBase* owner, int32_t hostParameterCount)
        : owner_(owner), hostParameterCount_(hostParameterCount)
    {
        ++liveInstruments_;
    }
    IInstrument(const IInstrument&) = delete;
    IInstrument& operator=(const IInstrument&) = delete;
    virtual ~IInstrument() { --liveInstruments_; }

    InterfaceBase* getInterface() const { return owner_; }
    int32_t getHostParameterCount() const { return hostParameterCount_; }

    // Instruments alive in the process.
    static int32_t liveCount() { return liveInstruments_.load(); }

private:
    static inline std::atomic<int32_t> liveInstruments_{0};

    InterfaceBase* owner_;
    int32_t hostParameterCount_;
};

} // namespace OV::AB
