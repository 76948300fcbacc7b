#pragma once
// What the script bridge's answers read of the engine beyond its parts: the
// tempo, the calling thread, the debugger, the host and the notification
// queue with its request dispatcher. The engine implements it.

#include <string>

class BEngine;
namespace ov::scrivo {
class ScrivoDebuggingClient;
}
class BEngineNotificationQueue;
class BFormManager;
class BHostTransport;
class BPath;
struct BEngineNotification;

class BScriptBridgeHost {
public:
    // Beats per minute of the host, else of the rack.
    virtual float GetTempoBpm() const = 0;
    virtual bool IsOnAudioThread() const = 0;
    virtual bool IsDebuggerConnected() const = 0;
    // Where script log records go while the debugger is connected.
    virtual ov::scrivo::ScrivoDebuggingClient* GetDebuggingClient() const = 0;
    virtual bool HasHostInterface() const = 0;
    // Null while the engine is built.
    virtual BEngineNotificationQueue* GetNotificationQueue() const = 0;
    virtual void ExecuteRequest(const BEngineNotification& record) = 0;
    // The front end's forms, for the dialogs scripts ask for; null headless.
    virtual BFormManager* GetFormManager() const = 0;
    // The multi script's unload_slot: one slot emptied, or the whole rack.
    virtual int32_t ClearSlot(int32_t slot) = 0;
    virtual int32_t EraseMulti() = 0;
    // The multi script's load_patch and load_next_patch: an instrument file
    // into a program's place (0 on success), and the file beside another.
    virtual int32_t LoadInstrument(int32_t programIndex, int32_t loadFlags, BPath path, int32_t quietOption) = 0;
    virtual BPath GetProgramFilePath(int32_t programIndex) const = 0;
    virtual BPath FindAdjacentFile(const BPath& path, bool next) const = 0;
    // A script control's automation slot taken by a host automation id.
    virtual bool AddScriptAutomation(int32_t programIndex, int32_t scriptSlot, int32_t parameterId,
                                     int32_t automationId, int32_t genericIndex) = 0;
    // The master section: its gain and its tune as a ratio of 440 Hz.
    virtual BHostTransport& HostTransport() = 0;
    // The engine itself: the rack outputs' parameters belong to no instrument.
    virtual BEngine* GetOwnerEngine() = 0;
    // A control's help text, added or replacing the one there.
    virtual bool SetScriptControlHelp(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                      const char* text) = 0;
    virtual bool FindScriptControlHelp(int32_t programIndex, int32_t scriptSlot, int32_t index, int32_t kind,
                                       std::string& text) const = 0;
    // The instrument's library texts by the script's constant (16387
    // copyright, 16388 description, 16389 and 16390 the pictures) and its
    // wallpaper, a file or a picture of its resources.
    virtual void SetProgramLibraryText(int32_t programIndex, const char* text, int32_t constant, bool append) = 0;
    virtual void SetWallpaper(int32_t programIndex, const char* path) = 0;
    // A script's listener set, changed (rate) or ended (rate 0).
    virtual void SetScriptListener(int32_t programIndex, int32_t scriptSlot, int32_t signal, int32_t rate) = 0;
    // The rate of a listener the script has; nothing when it has none.
    virtual void SetListenerRate(int32_t programIndex, int32_t scriptSlot, int32_t signal, int32_t rate) = 0;

protected:
    ~BScriptBridgeHost() = default;
};
