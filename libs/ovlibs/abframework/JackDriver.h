#pragma once
// The driver of the Jack audio server: one client of the program's own
// (JackClient), three devices that differ in how they treat the Jack
// transport, and the MIDI ports the MIDI driver opens on the same client.
// When the server goes away its devices are reported removed; while no
// server runs the driver looks for one twice a second and, when it is back,
// lists its devices again.
//
// Everything but the Jack callbacks runs on the UI thread. The callbacks
// only raise flags that the driver's timer reads, so no Jack thread ever
// waits for the UI thread while the UI thread waits for the server.

#include "abframework/AudioDriver.h"
#include "abframework/JackClient.h"
#include "abframework/JackMidiPorts.h"
#include "uia/EventTarget.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace OV::HAF {

class JackAudioDevice;

class JackDriver : public AudioDriver<int>, public JackClient::Listener, public UIA::EventTarget {
public:
    static constexpr uint32_t kTimerIntervalMs = 100;
    // Ticks between two looks for a server while none runs.
    static constexpr int32_t kServerLookTicks = 5;
    // Opens tried at the start while the server answers, and the pause between two.
    static constexpr int32_t kStartOpenAttempts = 6;
    static constexpr uint32_t kStartOpenPauseMs = 250;

    explicit JackDriver(AudioEngine* engine);
    ~JackDriver() override;

    std::string getName() override { return "Jack"; }
    // False without the library, a table entry, or a server that takes the
    // client; until the library proves missing the driver keeps looking for
    // a server. The library is loaded only while a server may run and stays
    // loaded only while a client is open or the server it had went away.
    bool scanDevices() override;
    void releaseDevices() override;

    // The server answered at the start but took no client, however often
    // asked (it may hold as many as it can); until a later open succeeds.
    bool wasRefused() const { return refused_; }
    JackMidiPorts& getMidiPorts() { return midiPorts_; }
    JackClient* getClient() const { return client_.get(); }
    bool isLibraryLoaded() const { return module_ != nullptr; }
    JackAudioDevice* getPlainDevice() const { return plain_; }
    JackAudioDevice* getSlaveDevice() const { return slave_; }
    JackAudioDevice* getMasterDevice() const { return master_; }

    // The timer's tick: the server's reports, the look for a server.
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    // Jack's threads.
    void jackServerGone() override;
    void jackPortsChanged() override;
    void jackBufferSizeChanged(uint32_t frames) override;
    void jackSampleRateChanged(uint32_t rate) override;

protected:
    // Between two opens at the start.
    virtual void waitBeforeNextOpen();

private:
    // A client on the server with the devices listed; false when no server
    // accepts one.
    bool connectToServer();
    // False, for good, when the library or one of its functions is missing.
    bool loadLibrary();
    void unloadLibrary();
    bool createDevices();
    // Each device told to the engine as removed, then deleted.
    void removeDevices();
    // The MIDI ports, the devices (each told to the engine) and the client go.
    void closeClient();
    // The server went: the client goes and the look for a server begins.
    void dropServer();
    void startTimerOnce();
    JackAudioDevice* openDevice() const;

    void* module_ = nullptr;
    bool libraryMissing_ = false;
    bool refused_ = false;
    JackApi api_;
    std::unique_ptr<JackClient> client_;
    JackAudioDevice* plain_ = nullptr;
    JackAudioDevice* slave_ = nullptr;
    JackAudioDevice* master_ = nullptr;
    JackMidiPorts midiPorts_;
    UIA::EventTimer* timer_ = nullptr;
    int32_t ticksToLook_ = 0;
    std::atomic<bool> serverGone_{false};
    std::atomic<bool> bufferSizeChanged_{false};
    std::atomic<bool> sampleRateChanged_{false};
};

} // namespace OV::HAF
