#pragma once
// Drag and drop for the controls: the process-wide delegate through which
// they read what a drag carries and start drags of their own, the drag state
// of the UI thread, and the drag events.
//
//   1300 drag over (also on enter), record Event, to the window's target
//   1301 drop, record Event, to the current drop target in the coordinates
//        its drag-over came in, then the listeners in the window's ones
//   1303 drag leave, no record, to the drop target, then the listeners
//   1304 drag finished, record uint32_t result effect, to the source target,
//        then the listeners (64 cancelled, 128 nothing taken)
//
// Everything here runs on the UI thread.

#include "gp/FilePath.h"
#include "uia/ClipBoardFormat.h"
#include "uia/DragDropData.h"
#include "uia/Event.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace OV::UIA {

class EventTarget;
class Picture;
class WindowBase;

namespace DragEvent {
constexpr int32_t kOver = 1300;
constexpr int32_t kDrop = 1301;
constexpr int32_t kLeave = 1303;
constexpr int32_t kFinished = 1304;
} // namespace DragEvent

namespace DragResult {
constexpr uint32_t kCancelled = 64;
constexpr uint32_t kNone = 128;
} // namespace DragResult

using DragFinishedCallback = std::function<void()>;

namespace DragDropSupport {

// The picture shown under the pointer; whoever starts the drag keeps the
// picture alive until the drag started.
struct DragImage {
    const Picture* picture = nullptr;
    int32_t x = 0; // the pointer's place in the picture
    int32_t y = 0;
};
using DragImageRef = std::shared_ptr<DragImage>;

// Runs a drag of one format until it is dropped or cancelled.
void startDrag(const ClipBoardFormat& format, uint32_t allowedEffects, DragImageRef image,
               DragFinishedCallback onFinished);
void startInternalDrag(std::shared_ptr<DragDropData> payload, uint32_t allowedEffects, WindowBase* sourceWindow,
                       DragImageRef image, DragFinishedCallback onFinished);

} // namespace DragDropSupport

class IDragDropDelegate {
public:
    virtual ~IDragDropDelegate() = default;
    virtual DragDropData* getInternalDragObject(const Event& event, int32_t tag) = 0;
    virtual bool getDragFormatData(const Event& event, ClipBoardFormat& format) = 0;
    virtual bool hasInternalDragObject(const Event& event, int32_t tag) = 0;
    virtual bool hasDragFormat(const Event& event, uint32_t formatId) = 0;
    virtual std::optional<std::vector<GP::FilePath>> getDragFileList(const Event& event) = 0;
    virtual std::optional<std::string> getDragText(const Event& event) = 0;
    virtual DragDropData* getInternalDragData(const Event& event) = 0;
    virtual bool hasDragText(const Event& event) = 0;
    virtual bool hasDragFileList(const Event& event) = 0;
    virtual int32_t registerDragFormat(const std::string& name) = 0;
    virtual void startTextDrag(const std::string& text, uint32_t allowedEffects, DragDropSupport::DragImageRef image,
                               DragFinishedCallback onFinished) = 0;
    virtual void startInternalDrag(std::shared_ptr<DragDropData> payload, uint32_t allowedEffects,
                                   WindowBase* sourceWindow, DragDropSupport::DragImageRef image,
                                   DragFinishedCallback onFinished) = 0;
    virtual void startInternalDragFrom(EventTarget* sourceTarget, std::shared_ptr<DragDropData> payload,
                                       uint32_t allowedEffects, WindowBase* sourceWindow,
                                       DragDropSupport::DragImageRef image, DragFinishedCallback onFinished) = 0;
    virtual DETAIL::DirectDataObject* getNativeDataObject(const Event& event) = 0;
};

// Until the application object exists: nothing is there, nothing starts.
class NOPDragDropDelegate : public IDragDropDelegate {
public:
    DragDropData* getInternalDragObject(const Event&, int32_t) override { return nullptr; }
    bool getDragFormatData(const Event&, ClipBoardFormat&) override { return false; }
    bool hasInternalDragObject(const Event&, int32_t) override { return false; }
    bool hasDragFormat(const Event&, uint32_t) override { return false; }
    std::optional<std::vector<GP::FilePath>> getDragFileList(const Event&) override { return std::nullopt; }
    std::optional<std::string> getDragText(const Event&) override { return std::nullopt; }
    DragDropData* getInternalDragData(const Event&) override { return nullptr; }
    bool hasDragText(const Event&) override { return false; }
    bool hasDragFileList(const Event&) override { return false; }
    int32_t registerDragFormat(const std::string&) override { return 0; }
    void startTextDrag(const std::string&, uint32_t, DragDropSupport::DragImageRef, DragFinishedCallback) override {}
    void startInternalDrag(std::shared_ptr<DragDropData>, uint32_t, WindowBase*, DragDropSupport::DragImageRef,
                           DragFinishedCallback) override
    {
    }
    void startInternalDragFrom(EventTarget*, std::shared_ptr<DragDropData>, uint32_t, WindowBase*,
                               DragDropSupport::DragImageRef, DragFinishedCallback) override
    {
    }
    DETAIL::DirectDataObject* getNativeDataObject(const Event&) override { return nullptr; }
};

class WindowingDragDropDelegate : public IDragDropDelegate {
public:
    DragDropData* getInternalDragObject(const Event& event, int32_t tag) override;
    bool getDragFormatData(const Event& event, ClipBoardFormat& format) override;
    bool hasInternalDragObject(const Event& event, int32_t tag) override;
    bool hasDragFormat(const Event& event, uint32_t formatId) override;
    std::optional<std::vector<GP::FilePath>> getDragFileList(const Event& event) override;
    std::optional<std::string> getDragText(const Event& event) override;
    DragDropData* getInternalDragData(const Event& event) override;
    bool hasDragText(const Event& event) override;
    bool hasDragFileList(const Event& event) override;
    int32_t registerDragFormat(const std::string& name) override;
    void startTextDrag(const std::string& text, uint32_t allowedEffects, DragDropSupport::DragImageRef image,
                       DragFinishedCallback onFinished) override;
    void startInternalDrag(std::shared_ptr<DragDropData> payload, uint32_t allowedEffects, WindowBase* sourceWindow,
                           DragDropSupport::DragImageRef image, DragFinishedCallback onFinished) override;
    void startInternalDragFrom(EventTarget* sourceTarget, std::shared_ptr<DragDropData> payload,
                               uint32_t allowedEffects, WindowBase* sourceWindow, DragDropSupport::DragImageRef image,
                               DragFinishedCallback onFinished) override;
    DETAIL::DirectDataObject* getNativeDataObject(const Event& event) override;
};

// The drag state of the UI thread.
struct DragState {
    EventTarget* currentDropTarget = nullptr;
    uint32_t currentAcceptedEffect = 0;
    // From the window's coordinates to the drop target's, as its drag-over was routed.
    GP::Point currentDropShift;
    // Ordered by address, which is also the order in which they hear events.
    std::set<EventTarget*> listeners;
    EventTarget* sourceTarget = nullptr;
    bool running = false;
    std::shared_ptr<DragDropData> payload;
    DragFinishedCallback onFinished;
};
DragState& dragState();

// The installed delegate: a NOPDragDropDelegate until one is installed;
// installing none puts a fresh one back.
IDragDropDelegate& dragDropDelegate();
void installDragDropDelegate(std::unique_ptr<IDragDropDelegate> delegate);

// A target that goes away leaves the drag state.
void forgetDropTarget(EventTarget* target);

DragDropData* getInternalDragObject(const Event& event, int32_t tag);
bool hasInternalDragObject(const Event& event, int32_t tag);
bool getDragFormatData(const Event& event, ClipBoardFormat& format);
bool hasDragFormat(const Event& event, uint32_t formatId);
std::optional<std::string> getDragText(const Event& event);
bool hasDragText(const Event& event);
int32_t registerDragFormat(const std::string& name);
void startTextDrag(const std::string& text, uint32_t allowedEffects, DragDropSupport::DragImageRef image,
                   DragFinishedCallback onFinished);
void startInternalDrag(std::shared_ptr<DragDropData> payload, uint32_t allowedEffects, WindowBase* sourceWindow,
                       DragDropSupport::DragImageRef image, DragFinishedCallback onFinished);

namespace DETAIL {
// The native handle an internal drag names its source window by; 0 for none.
uint64_t dragWindowHandle(const WindowBase* window);
} // namespace DETAIL

} // namespace OV::UIA
