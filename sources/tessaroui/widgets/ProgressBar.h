#pragma once
// A progress bar with a caption, or in busy mode a block a fifth of the bar
// wide that bounces from end to end on the form's tick. The owner sets the
// colour and font before showing it, and the busy offset and step whenever it
// switches busy mode on. UI thread.

#include "vux/core/src/controls/Control.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/ResourceRef.h"

#include <cstdint>
#include <string>

class ProgressBar : public OV::VUX::Control {
public:
    static const char* TypeName() { return "ProgressBar"; }

    ProgressBar() { setTypeName(TypeName()); }
    ~ProgressBar() override { font_.release(); }

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(OV::VUX::ControlParent* parent) override;
    void detach() override;
    void draw(OV::UIA::Picture& picture) override;

    // A negative progress keeps the old one; the text is replaced either way.
    void SetProgress(float value, const std::string& caption);
    // Resolved at once while attached, else on attach.
    void setFontId(uint32_t id);
    uint32_t getFontId() const { return font_.id(); }
    OV::VUX::Font* getFont() const { return font_.get(); }

    float progress = 0.0f;
    std::string text;
    // Fully transparent until the owner gives it a colour: nothing is drawn.
    uint32_t barColor = 0;
    uint8_t busy = 0;
    int32_t busyOffset = 0;
    int32_t busyStep = 0;

private:
    void tick();

    OV::VUX::DETAIL::ResourceRef<OV::VUX::Font, OV::VUX::FontManager> font_;
};
