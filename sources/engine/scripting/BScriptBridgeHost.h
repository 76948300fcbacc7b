#pragma once
// What the script bridge's answers read of the engine beyond its parts: the
// tempo, the calling thread, the debugger and the host. The engine implements it.

class BScriptBridgeHost {
public:
    // Beats per minute of the host, else of the rack.
    virtual float GetTempoBpm() const = 0;
    virtual bool IsOnAudioThread() const = 0;
    virtual bool IsDebuggerConnected() const = 0;
    virtual bool HasHostInterface() const = 0;

protected:
    ~BScriptBridgeHost() = default;
};
