// The form manager's engine side: busy phases, the refresh of everything,
// locate requests from other threads, and the tick that serves them all on
// the UI thread.

#include "tessaroui/frontend/TessaroFormManager.h"

#include "engine/face/BEngineOperations.h"
#include "engine/core/EngineMessageBoxes.h"
#include "engine/processing/BSampleBackgroundLoad.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgramContainer.h"
#include "tessaroui/panels/Module.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/WindowingFrame.h"

namespace {

// The program index of the slot's shown program: a bank's current one, else its first.
int32_t fmShownProgramIndex(int32_t slot, BProgramContainer& container)
{
    int32_t entry = 0;
    // The entry the engine plays (a program change names an entry, not a place in the bank's list).
    const int32_t playing = container.GetPlayingEntry();
    if (container.slotKind == BProgramContainer::kKindBank && container.GetProgram(playing) != nullptr)
        entry = playing;
    else
        for (int32_t e = 0; e < BProgramContainer::kProgramCount; ++e)
            if (container.GetProgram(e) != nullptr) {
                entry = e;
                break;
            }
    return slot * BBank::kProgramsPerSlot + entry;
}

} // namespace

void TessaroFormManager::SetEngine(BEngineOperations* engine)
{
    host_.SetEngine(engine);
}

bool TessaroFormManager::IsUiThread() const
{
    return uiThread_.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void TessaroFormManager::SetEngineBusy(bool busy)
{
    const int32_t before = host_.AdjustBusyCount(busy);
    const bool wasBusy = before > 0;
    const bool isBusy = busy || before > 1;
    if (wasBusy == isBusy) return;
    // An engine thread only counts: the tick hides, shows and refreshes.
    if (!IsUiThread()) {
        if (!isBusy) refreshPending_.store(true, std::memory_order_release);
        return;
    }
    ShowBusyState(isBusy);
    if (!isBusy) RefreshAllForms();
}

void TessaroFormManager::ShowBusyState(bool busy)
{
    if (busy == busyShown_) return;
    busyShown_ = busy;
    if (viewMode_ == 1) return;
    if (mainForms_.header != nullptr) mainForms_.header->setActive(!busy);
    if (mainForms_.rack != nullptr) mainForms_.rack->setActive(!busy);
}

void TessaroFormManager::RefreshAll()
{
    if (!IsUiThread()) {
        refreshPending_.store(true, std::memory_order_release);
        return;
    }
    RefreshAllForms();
}

void TessaroFormManager::RefreshAllForms()
{
    BEngineOperations* engine = GetEngine();
    if (engine != nullptr) engine->TakePendingUINotification();
    if (mainForms_.rack != nullptr) mainForms_.rack->RefreshFromEngine();
    host_.QueueNotification({-1, 0}, nullptr);
    if (engine == nullptr || engine->GetRack() == nullptr) return;
    for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot) {
        BProgramContainer* container = engine->GetRack()->GetSlot(slot);
        if (container == nullptr || !container->IsInUse()) continue;
        host_.QueueNotification({fmShownProgramIndex(slot, *container), 0}, nullptr);
    }
}

void TessaroFormManager::RefreshForms()
{
    setWholeWindowDirty();
}

void TessaroFormManager::ShowWaitCursor(bool on)
{
    constexpr int32_t kWaitCursor = 11;
    // An edit run by a worker leaves the window alone: it is the UI thread's.
    OV::VUX::WindowingFrame* frame = getWindowingFrame();
    if (frame == nullptr || !IsUiThread()) return;
    if (on)
        frame->setCursor(kWaitCursor);
    else
        frame->resetCursor();
}

void TessaroFormManager::LocateSample(BPath& result, const BPath& start)
{
    Locate(false, result, start);
}

void TessaroFormManager::LocateFolder(BPath& result, const BPath& start)
{
    Locate(true, result, start);
}

void TessaroFormManager::Locate(bool folder, BPath& result, const BPath& start)
{
    if (IsUiThread()) {
        result = RunLocateDialog(folder, start);
        return;
    }
    // Each caller waits for its own answer; two threads asking at once both get one.
    LocateRequest request;
    request.folder = folder;
    request.start = start;
    std::unique_lock lock(locateMutex_);
    // A manager on its way out answers nothing.
    if (locateClosed_) {
        result = BPath();
        return;
    }
    ++locateWaiters_;
    locateRequests_.push_back(&request);
    locateServed_.wait(lock, [&] { return request.served; });
    --locateWaiters_;
    result = request.result;
    locateServed_.notify_all();
}

BPath TessaroFormManager::RunLocateDialog(bool folder, const BPath& start) const
{
    if (!locateDialog_) return BPath();
    if (folder) return locateDialog_(true, start, BPath());
    // The nearest folder that still exists, and the sample's own name.
    BPath startFolder = start.GetFolder();
    while (!startFolder.IsEmpty() && !startFolder.Exists())
        if (!startFolder.RemoveTrailingFolders(1)) startFolder.Clear();
    return locateDialog_(false, startFolder, start.GetFileName());
}

void TessaroFormManager::ServeLocateRequests()
{
    std::deque<LocateRequest*> pending;
    {
        std::lock_guard lock(locateMutex_);
        pending.swap(locateRequests_);
    }
    if (pending.empty()) return;
    // The dialogs run without the lock: another thread may ask meanwhile.
    for (LocateRequest* request : pending) request->result = RunLocateDialog(request->folder, request->start);
    std::lock_guard lock(locateMutex_);
    for (LocateRequest* request : pending) request->served = true;
    locateServed_.notify_all();
}

void TessaroFormManager::EndLocateRequests()
{
    std::unique_lock lock(locateMutex_);
    locateClosed_ = true;
    for (LocateRequest* request : locateRequests_) request->served = true;
    locateRequests_.clear();
    locateServed_.notify_all();
    locateServed_.wait(lock, [&] { return locateWaiters_ == 0; });
}

void TessaroFormManager::OnTimer(void* record)
{
    if (!timerHasRun_.exchange(true, std::memory_order_acq_rel))
        uiThread_.store(std::this_thread::get_id(), std::memory_order_release);
    ServeLocateRequests();
    const bool busy = host_.GetBusyCount() > 0;
    ShowBusyState(busy);
    if (busy) return;
    BEngineOperations* engine = GetEngine();
    // A script's zone edits reach the mapping editor with this tick's notices.
    const bool mappingChanged = engine != nullptr && engine->TakeMappingChanged();
    if (refreshPending_.exchange(false, std::memory_order_acq_rel) || mappingChanged) RefreshAllForms();
    host_.ProcessQueue();
    ServeRelayoutRequest();
    if (engine != nullptr && engine->TakePendingUINotification()) RefreshAllForms();
    // Without an engine the forms still tick: carets, hints and repeats do not wait for one.
    FormManager::handleEvent(OV::VUX::ToolkitEvent::kTick, record);
    // Once per shortage; a box still open (its loop ticks us too) is not opened again.
    if (!lowMemoryBoxOpen_ && TakeLowMemoryFlag()) {
        lowMemoryBoxOpen_ = true;
        ShowLowMemoryWarning();
        lowMemoryBoxOpen_ = false;
    }
    if (engine != nullptr) {
        engine->FollowTempoChange();
        // The change marks the panels read this tick make way for the next ones.
        engine->RollParameterFlags();
    }
}
