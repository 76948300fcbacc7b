#pragma once
// What an edit asks of the engine once it changed the rack: the scripts, the
// interface, the automation lists and the host follow; the slot files are read
// and written through the patch layer's table. Editing threads only; the
// engine implements it (BEngineEditFollowUps).

#include "engine/core/BEngineTypes.h"

#include <cstdint>

class BEngineDialogs;
class BPath;
class BProgram;

class BEditFollowUps {
public:
    // The scripts of the instrument at the program index, recompiled when out of date.
    virtual void UpdateScripts(int32_t programIndex) = 0;
    virtual void NotifyUserInterface() = 0;
    // The post-load finishing of one instrument, the interface not refreshed.
    virtual void FinishLoad(int32_t programIndex) = 0;
    // Every slot's keyboard display.
    virtual void ClearKeyboardDisplay() = 0;
    virtual void OnGroupCountChanged(BProgram& program) = 0;
    virtual void RebuildAutomationLists(int32_t slot) = 0;
    // A plug-in host is shown the rack's controller pages again; stand-alone nothing.
    virtual void PublishControllerPages() = 0;
    // Audio thread, from a task: the render takes the slots' solo and mute flags anew.
    virtual void RequestSoloMuteUpdate() = 0;
    // Null while no dialogs are attached (tests, the command line).
    virtual BEngineDialogs* GetEngineDialogs() const = 0;
    virtual int32_t LoadPatchFile(const BEngineTypes::SlotFileIO& io, int32_t programIndex, const BPath& path,
                                  bool quiet, bool withProgress, bool adoptFileNames, bool merge) = 0;
    virtual int32_t SavePatchFile(const BEngineTypes::SlotFileIO& io, const BEngineTypes::SlotSaveRequest& request) = 0;

protected:
    ~BEditFollowUps() = default;
};
