#pragma once
// The instrument as the program builds, starts and ends it: the engine's face
// and the host's side of it, and the few steps only the program takes (the
// capacities, the defaults it starts with, the end of processing). UI thread.

#include <cstdint>
#include <functional>
#include <memory>

class BEngineDialogs;
class BEngineOperations;
class BInstrument;
class ScriptStatusText;
namespace OV::AB {
class IInstrument;
class InterfaceBase;
}

class BProgramInstrument {
public:
    // One made without a host is its maker's; one handed to a host is the
    // host's, which deletes it through its host side.
    virtual ~BProgramInstrument() = default;

    // The engine as the interface and the patch files reach it.
    virtual BEngineOperations& Engine() = 0;
    // What the audio host drives: processing, rate, buses and state.
    virtual OV::AB::IInstrument& HostSide() = 0;
    // The instrument whole, for the remote automation that drives it.
    virtual BInstrument& Instrument() = 0;

    // The voice capacity and the first output's channel count set, then the
    // voice pools and the render prepared; false when memory runs short.
    virtual bool PrepareToPlay(int32_t voiceCapacity, int32_t outputChannels) = 0;
    // The dialogs the engine's questions open; null asks nothing.
    virtual void SetEngineDialogs(BEngineDialogs* dialogs) = 0;
    // The program's output configuration and the user's default multi, once.
    virtual void InitProgramDefaults() = 0;
    // Processing ends before the program does; with `detachInterface` the
    // engine lets go of the front end as well.
    virtual void ShutdownProcessing(bool detachInterface) = 0;
    // The scripts' message lines, which the console prints.
    virtual ScriptStatusText& GetScriptStatusText() = 0;
    // Voices whose render failed (since the last reset with `reset`).
    virtual uint32_t GetVoiceRenderFailures(bool reset) = 0;

    // An instrument built by the program: the default instrument put at the
    // program index, and the load's finishing once its zones are in place.
    virtual void NewDefaultInstrument(int32_t programIndex) = 0;
    virtual void FinishBuiltInstruments() = 0;
};

// A new instrument attached to `host` (its clock and tempo, mode 1 and level
// 85) and handed to it: the host owns it from here on.
BProgramInstrument& AttachNewInstrument(OV::AB::InterfaceBase& host);
// A new instrument without a host, its caller's.
std::unique_ptr<BProgramInstrument> MakeInstrument();

// Process-wide: what runs on the editing thread after each edit of a zone's
// sample, once the slot plays again (the program's question about keeping
// edited samples). Installed once at start; replaces and destroys the one
// before.
void SetSampleEditHook(std::function<void()> hook);
