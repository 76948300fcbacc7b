#pragma once
// The drop target of one native window that asked for drops: turns the
// system's drag over, leave and drop into drag events for the window.

#include "platform/Xdnd.h"
#include "uia/Event.h"

#include <memory>

namespace OV::UIA {

class WindowBase;

namespace DETAIL {

class WindowImplBase;

class DropTargetImpl : public platform::xdnd::DropTargetListener {
public:
    // Null when the window cannot take drops (no X).
    static std::unique_ptr<DropTargetImpl> create(WindowImplBase& window);

    uint32_t onDragOver(const platform::xdnd::Offer& offer, int32_t x, int32_t y, uint32_t modifiers) override;
    void onDragLeave() override;
    uint32_t onDrop(const platform::xdnd::Offer& offer, int32_t x, int32_t y, uint32_t modifiers) override;

private:
    explicit DropTargetImpl(WindowImplBase& window) : window_(window) {}
    // The data of the drag as the delegate reads it.
    static std::shared_ptr<DirectDataObject> dataOf(const platform::xdnd::Offer& offer);
    static Event dragEvent(const platform::xdnd::Offer& offer, int32_t x, int32_t y, uint32_t modifiers);
    // A drag this window must not take: another run's internal payload, or
    // ours from another window.
    bool refuses(const platform::xdnd::Offer& offer, const Event& event) const;

    WindowImplBase& window_;
    platform::xdnd::DropTargetHandle handle_;
};

} // namespace DETAIL

} // namespace OV::UIA
