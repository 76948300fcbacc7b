#include "platform/NativeWindow.h"

namespace platform {

struct NativeWindow::State {};

std::unique_ptr<NativeWindow> NativeWindow::create(const NativeWindowOptions&, std::string& error)
{
    error = "native windows are not built yet";
    return nullptr;
}

NativeWindow::NativeWindow(std::unique_ptr<State> state) : state_(std::move(state)) {}
NativeWindow::~NativeWindow() = default;
void NativeWindow::destroy() {}
bool NativeWindow::exists() const { return false; }
void NativeWindow::setListener(NativeWindowListener*) {}
void NativeWindow::setApplicationSink(NativeEventSink*) {}
NativeWindowKind NativeWindow::kind() const { return NativeWindowKind::kNormal; }
bool NativeWindow::isChild() const { return false; }
NativeWindow* NativeWindow::owner() const { return nullptr; }
uint64_t NativeWindow::xWindow() const { return 0; }
uint32_t NativeWindow::sdlWindowId() const { return 0; }
void NativeWindow::show(bool) {}
bool NativeWindow::isVisible() const { return false; }
void NativeWindow::raise() {}
void NativeWindow::minimise() {}
void NativeWindow::maximise() {}
void NativeWindow::restore() {}
bool NativeWindow::isMinimised() const { return false; }
bool NativeWindow::isMaximised() const { return false; }
void NativeWindow::setFullScreen(bool) {}
bool NativeWindow::isFullScreen() const { return false; }
void NativeWindow::setTitle(const std::string&) {}
std::string NativeWindow::title() const { return {}; }
OV::GP::Rect NativeWindow::getRect(bool) const { return {}; }
void NativeWindow::setRect(const OV::GP::Rect&, bool) {}
void NativeWindow::setPosition(OV::GP::Point, bool) {}
void NativeWindow::setSize(int32_t, int32_t, bool) {}
OV::GP::Rect NativeWindow::frameBorders() const { return {}; }
void NativeWindow::setSizeLimits(int32_t, int32_t, int32_t, int32_t) {}
OV::GP::Point NativeWindow::clientToScreen(OV::GP::Point p) const { return p; }
OV::GP::Point NativeWindow::screenToClient(OV::GP::Point p) const { return p; }
OV::GP::Rect NativeWindow::workArea() const { return {}; }
void NativeWindow::invalidate(const OV::GP::Rect&) {}
void NativeWindow::invalidateAll() {}
void NativeWindow::update() {}
void NativeWindow::present(const PixelView&, const OV::GP::Rect*, int32_t) {}
void NativeWindow::presentLayered(const PixelView&) {}
void NativeWindow::setFocus() {}
bool NativeWindow::hasFocus() const { return false; }
bool NativeWindow::captureMouse(bool) { return false; }
bool NativeWindow::hasCapture() const { return false; }
void NativeWindow::setRelativeMouse(bool) {}
bool NativeWindow::isRelativeMouse() const { return false; }
void NativeWindow::warpMouse(OV::GP::Point) {}
void NativeWindow::setCursor(int32_t) {}
int32_t NativeWindow::cursor() const { return 0; }

} // namespace platform
