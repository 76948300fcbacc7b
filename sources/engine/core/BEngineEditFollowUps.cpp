/*
 * Hands each follow-up of an edit to the engine, filling in the arguments an edit has no say in.
 * Patch files go the other way round: the caller brings the load and save functions in a
 * SlotFileIO, and the engine is added as their first argument. Their result codes come back
 * unchanged.
 */
#include "engine/core/BEngineEditFollowUps.h"

#include "engine/core/BEngine.h"

void BEngineEditFollowUps::UpdateScripts(int32_t programIndex) { engine_.UpdateScripts(programIndex); }

void BEngineEditFollowUps::NotifyUserInterface() { engine_.NotifyUserInterface(); }

// Neither a bank nor a single group (-1), so the engine also recompiles the scripts and, if the
// setting asks for it, unwinds automation ids.
void BEngineEditFollowUps::FinishLoad(int32_t programIndex) { engine_.FinishLoad(programIndex, false, -1, false); }

void BEngineEditFollowUps::ClearKeyboardDisplay() { engine_.ClearKeyboardDisplay(true); }

void BEngineEditFollowUps::OnGroupCountChanged(BProgram& program) { engine_.OnGroupCountChanged(program); }

void BEngineEditFollowUps::RebuildAutomationLists(int32_t slot) { engine_.RebuildAutomationLists(slot); }

void BEngineEditFollowUps::PublishControllerPages()
{
    if (engine_.HasHostInterface())
        engine_.PublishControllerPages(true, false);
}

void BEngineEditFollowUps::RequestSoloMuteUpdate()
{
    // Only raises a request. The release store lets a reader that acquires the flag see the edits
    // made before it.
    engine_.GetRenderState().muteRequest.store(true, std::memory_order_release);
}

BEngineDialogs* BEngineEditFollowUps::GetEngineDialogs() const { return engine_.GetEngineDialogs(); }

int32_t BEngineEditFollowUps::LoadPatchFile(const BEngineTypes::SlotFileIO& io, int32_t programIndex,
                                            const BPath& path, bool quiet, bool withProgress, bool adoptFileNames,
                                            bool merge)
{
    return io.loadPatch(engine_, programIndex, path, quiet, withProgress, adoptFileNames, merge);
}

int32_t BEngineEditFollowUps::SavePatchFile(const BEngineTypes::SlotFileIO& io,
                                            const BEngineTypes::SlotSaveRequest& request)
{
    return io.savePatch(engine_, request);
}
