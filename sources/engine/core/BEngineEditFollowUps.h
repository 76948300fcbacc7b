/*
 * Lets editing code trigger engine work through the BEditFollowUps interface, without depending on
 * BEngine itself. Each override passes its call on to the one engine given at construction, and
 * the object keeps no other state.
 */
#pragma once
// The engine's answers to the follow-ups of an edit.

#include "engine/editing/BEditFollowUps.h"

class BEngine;

// Copying is ruled out, so an instance stays tied to its engine.
class BEngineEditFollowUps final : public BEditFollowUps {
public:
    explicit BEngineEditFollowUps(BEngine& engine) : engine_(engine) {}
    BEngineEditFollowUps(const BEngineEditFollowUps&) = delete;
    BEngineEditFollowUps& operator=(const BEngineEditFollowUps&) = delete;

    void UpdateScripts(int32_t programIndex) override;
    void NotifyUserInterface() override;
    void FinishLoad(int32_t programIndex) override;
    void ClearKeyboardDisplay() override;
    void OnGroupCountChanged(BProgram& program) override;
    void RebuildAutomationLists(int32_t slot) override;
    void PublishControllerPages() override;
    void RequestSoloMuteUpdate() override;
    BEngineDialogs* GetEngineDialogs() const override;
    int32_t LoadPatchFile(const BEngineTypes::SlotFileIO& io, int32_t programIndex, const BPath& path, bool quiet,
                          bool withProgress, bool adoptFileNames, bool merge) override;
    int32_t SavePatchFile(const BEngineTypes::SlotFileIO& io, const BEngineTypes::SlotSaveRequest& request) override;

private:
    // Not owned: the engine must outlive this object.
    BEngine& engine_;
};
