#include "uia/DragDropSupport.h"

#include "platform/NativeWindow.h"
#include "platform/Xdnd.h"
#include "uia/DirectDataObject.h"
#include "uia/EventTimer.h"
#include "uia/ExchangeTargets.h"
#include "uia/NestedLoop.h"
#include "uia/Picture.h"
#include "uia/Window.h"

#include <utility>

namespace OV::UIA {

namespace drag_drop_support_detail {

std::unique_ptr<IDragDropDelegate>& installed()
{
    // Made at first use, which is before any window exists; never destroyed
    // before the drags of static objects are over.
    static auto* delegate = new std::unique_ptr<IDragDropDelegate>(std::make_unique<NOPDragDropDelegate>());
    return *delegate;
}

bool readFormat(const Event& event, ClipBoardFormat& format)
{
    return event.data != nullptr && readClipBoardFormat(*event.data, format);
}

std::shared_ptr<DragDropData> internalPayload(const Event& event)
{
    InternalClipBoardFormat internal;
    return readFormat(event, internal) ? internal.payload() : nullptr;
}

// Keeps the drag's loop turning: each tick polls the pointer and repeats
// the position for targets that asked for it.
class DragTicker : public EventTarget {
public:
    explicit DragTicker(platform::xdnd::DragSession& session) : session_(session) { timer_ = startTimer(kTickMs); }
    ~DragTicker() override { killTimer(timer_); }

    bool onEvent(int32_t event, void*, intptr_t) override
    {
        if (event != kTimerEvent)
            return false;
        platform::xdnd::tick(session_);
        return true;
    }

private:
    static constexpr uint32_t kTickMs = 20;
    platform::xdnd::DragSession& session_;
    EventTimer* timer_ = nullptr;
};

uint32_t chosenEffect(uint32_t allowedEffects, uint32_t modifiers)
{
    Event choice;
    choice.offeredEffects = allowedEffects;
    choice.modifiers = modifiers;
    choice.acceptDrop(nullptr, allowedEffects);
    return choice.acceptedEffect;
}

// Hands the data to the system's drag and waits for its end; the result effect.
uint32_t runSystemDrag(DETAIL::DirectDataObject& data, uint32_t allowedEffects, WindowBase* sourceWindow,
                       const DragDropSupport::DragImage* image)
{
    platform::xdnd::DragRequest request;
    if (!exchangeContentOf(data, request.content))
        return DragResult::kNone;
    request.allowedEffects = allowedEffects;
    request.effectFor = [allowedEffects](uint32_t modifiers) { return chosenEffect(allowedEffects, modifiers); };
    request.sourceWindow =
        sourceWindow != nullptr ? static_cast<platform::NativeWindow*>(sourceWindow->getNativeHandle()) : nullptr;
    if (image != nullptr && image->picture != nullptr && image->picture->pixels() != nullptr) {
        const Picture& picture = *image->picture;
        request.image.assign(picture.pixels(), picture.pixels() + size_t(picture.width()) * size_t(picture.height()));
        request.imageWidth = picture.width();
        request.imageHeight = picture.height();
        request.hotX = image->x;
        request.hotY = image->y;
    }
    platform::xdnd::DragSessionHandle session = platform::xdnd::beginDrag(std::move(request));
    if (!session)
        return DragResult::kNone;
    {
        DragTicker ticker(*session);
        runLoopUntil([&session] { return platform::xdnd::finished(*session); });
    }
    return platform::xdnd::result(*session);
}

void runDrag(EventTarget* sourceTarget, const std::shared_ptr<DETAIL::DirectDataObject>& data, uint32_t allowedEffects,
             WindowBase* sourceWindow, DragDropSupport::DragImageRef image, DragFinishedCallback onFinished)
{
    DragState& state = dragState();
    // The system runs one drag at a time: a start inside a running drag is dropped.
    if (state.running)
        return;
    state.sourceTarget = sourceTarget;
    state.onFinished = std::move(onFinished);
    state.running = true;
    const uint32_t result = runSystemDrag(*data, allowedEffects, sourceWindow, image.get());
    image.reset();
    if (state.sourceTarget != nullptr) {
        uint32_t record = result;
        state.sourceTarget->handleEvent(DragEvent::kFinished, &record);
        for (EventTarget* listener : std::set<EventTarget*>(state.listeners))
            listener->postEvent(DragEvent::kFinished, &record);
    }
    state.sourceTarget = nullptr;
    state.listeners.clear();
    state.running = false;
    // Taken out first: the callback may start the next drag.
    DragFinishedCallback finished = std::move(state.onFinished);
    state.onFinished = nullptr;
    if (finished)
        finished();
}

void runInternalDrag(EventTarget* sourceTarget, std::shared_ptr<DragDropData> payload, uint32_t allowedEffects,
                     WindowBase* sourceWindow, DragDropSupport::DragImageRef image, DragFinishedCallback onFinished)
{
    DragState& state = dragState();
    if (state.running || !payload)
        return;
    InternalClipBoardFormat internal;
    internal.dragObject = addLiveDragObject(payload);
    internal.sourceWindow = DETAIL::dragWindowHandle(sourceWindow);
    const std::shared_ptr<DETAIL::DirectDataObject> data = DETAIL::DirectDataObject::create(internal);
    if (!payload->exportedFiles.empty()) {
        FileListClipBoardFormat files;
        files.files = payload->exportedFiles;
        auto block = std::make_shared<MemoryBlock>();
        if (files.writeToHandle(*block))
            data->setData(FormatDescription{files.formatId()}, StorageMedium{kStorageMemory, std::move(block), {}}, true);
    }
    state.payload = std::move(payload);
    runDrag(sourceTarget, data, allowedEffects, sourceWindow, std::move(image), std::move(onFinished));
    // A block read after the drag finds nothing.
    removeLiveDragObject(internal.dragObject);
    state.payload = nullptr;
}

} // namespace drag_drop_support_detail

using namespace drag_drop_support_detail;

DragState& dragState()
{
    static auto* state = new DragState;
    return *state;
}

IDragDropDelegate& dragDropDelegate()
{
    return *installed();
}

void installDragDropDelegate(std::unique_ptr<IDragDropDelegate> delegate)
{
    installed() = delegate ? std::move(delegate) : std::make_unique<NOPDragDropDelegate>();
}

void forgetDropTarget(EventTarget* target)
{
    DragState& state = dragState();
    if (state.currentDropTarget == target) {
        state.currentDropTarget = nullptr;
        state.currentAcceptedEffect = 0;
    }
    // Neither a listener nor the source may be called once gone.
    state.listeners.erase(target);
    if (state.sourceTarget == target)
        state.sourceTarget = nullptr;
}

uint64_t DETAIL::dragWindowHandle(const WindowBase* window)
{
    const auto* native = window != nullptr ? static_cast<platform::NativeWindow*>(window->getNativeHandle()) : nullptr;
    return native != nullptr ? native->xWindow() : 0;
}

void DragDropSupport::startDrag(const ClipBoardFormat& format, uint32_t allowedEffects, DragImageRef image,
                                DragFinishedCallback onFinished)
{
    runDrag(nullptr, DETAIL::DirectDataObject::create(format), allowedEffects, nullptr, std::move(image),
            std::move(onFinished));
}

void DragDropSupport::startInternalDrag(std::shared_ptr<DragDropData> payload, uint32_t allowedEffects,
                                        WindowBase* sourceWindow, DragImageRef image, DragFinishedCallback onFinished)
{
    runInternalDrag(nullptr, std::move(payload), allowedEffects, sourceWindow, std::move(image), std::move(onFinished));
}

DragDropData* WindowingDragDropDelegate::getInternalDragObject(const Event& event, int32_t tag)
{
    DragDropData* payload = getInternalDragData(event);
    return payload != nullptr && payload->formatTag == tag ? payload : nullptr;
}

bool WindowingDragDropDelegate::getDragFormatData(const Event& event, ClipBoardFormat& format)
{
    return readFormat(event, format);
}

bool WindowingDragDropDelegate::hasInternalDragObject(const Event& event, int32_t tag)
{
    return getInternalDragObject(event, tag) != nullptr;
}

bool WindowingDragDropDelegate::hasDragFormat(const Event& event, uint32_t formatId)
{
    return event.data != nullptr && event.data->queryGetData(FormatDescription{formatId}) == kDataOk;
}

std::optional<std::vector<GP::FilePath>> WindowingDragDropDelegate::getDragFileList(const Event& event)
{
    // A drag of this run carries its files for other programs: here its payload speaks.
    FileListClipBoardFormat list;
    if (internalPayload(event) != nullptr || !readFormat(event, list))
        return std::nullopt;
    return std::move(list.files);
}

std::optional<std::string> WindowingDragDropDelegate::getDragText(const Event& event)
{
    TextClipBoardFormat text;
    if (!readFormat(event, text))
        return std::nullopt;
    return text.getText();
}

DragDropData* WindowingDragDropDelegate::getInternalDragData(const Event& event)
{
    // The live table keeps the payload for as long as its drag runs.
    return internalPayload(event).get();
}

bool WindowingDragDropDelegate::hasDragText(const Event& event)
{
    return hasDragFormat(event, kTextClipBoardFormatId);
}

bool WindowingDragDropDelegate::hasDragFileList(const Event& event)
{
    return internalPayload(event) == nullptr && hasDragFormat(event, kFileListClipBoardFormatId);
}

int32_t WindowingDragDropDelegate::registerDragFormat(const std::string& name)
{
    return DETAIL::dragFormatTag(name);
}

void WindowingDragDropDelegate::startTextDrag(const std::string& text, uint32_t allowedEffects,
                                              DragDropSupport::DragImageRef image, DragFinishedCallback onFinished)
{
    TextClipBoardFormat format;
    format.setText(text);
    runDrag(nullptr, DETAIL::DirectDataObject::create(format), allowedEffects, nullptr, std::move(image),
            std::move(onFinished));
}

void WindowingDragDropDelegate::startInternalDrag(std::shared_ptr<DragDropData> payload, uint32_t allowedEffects,
                                                  WindowBase* sourceWindow, DragDropSupport::DragImageRef image,
                                                  DragFinishedCallback onFinished)
{
    runInternalDrag(nullptr, std::move(payload), allowedEffects, sourceWindow, std::move(image), std::move(onFinished));
}

void WindowingDragDropDelegate::startInternalDragFrom(EventTarget* sourceTarget, std::shared_ptr<DragDropData> payload,
                                                      uint32_t allowedEffects, WindowBase* sourceWindow,
                                                      DragDropSupport::DragImageRef image,
                                                      DragFinishedCallback onFinished)
{
    runInternalDrag(sourceTarget, std::move(payload), allowedEffects, sourceWindow, std::move(image),
                    std::move(onFinished));
}

DETAIL::DirectDataObject* WindowingDragDropDelegate::getNativeDataObject(const Event& event)
{
    return event.data.get();
}

DragDropData* getInternalDragObject(const Event& event, int32_t tag)
{
    return dragDropDelegate().getInternalDragObject(event, tag);
}

bool hasInternalDragObject(const Event& event, int32_t tag)
{
    return dragDropDelegate().getInternalDragObject(event, tag) != nullptr;
}

bool getDragFormatData(const Event& event, ClipBoardFormat& format)
{
    return dragDropDelegate().getDragFormatData(event, format);
}

bool hasDragFormat(const Event& event, uint32_t formatId)
{
    return dragDropDelegate().hasDragFormat(event, formatId);
}

std::optional<std::string> getDragText(const Event& event)
{
    return dragDropDelegate().getDragText(event);
}

bool hasDragText(const Event& event)
{
    return dragDropDelegate().hasDragText(event);
}

int32_t registerDragFormat(const std::string& name)
{
    return dragDropDelegate().registerDragFormat(name);
}

void startTextDrag(const std::string& text, uint32_t allowedEffects, DragDropSupport::DragImageRef image,
                   DragFinishedCallback onFinished)
{
    dragDropDelegate().startTextDrag(text, allowedEffects, std::move(image), std::move(onFinished));
}

void startInternalDrag(std::shared_ptr<DragDropData> payload, uint32_t allowedEffects, WindowBase* sourceWindow,
                       DragDropSupport::DragImageRef image, DragFinishedCallback onFinished)
{
    dragDropDelegate().startInternalDrag(std::move(payload), allowedEffects, sourceWindow, std::move(image),
                                         std::move(onFinished));
}

} // namespace OV::UIA
