#pragma once
// An envelope of eight handles shown over an impulse response: the handles
// are dragged with the left button (the first stays at position 0, the last
// at 1, each between its neighbours), the curve runs straight between them.
// The owner reads and writes the handles and is told once a drag has ended.
// UI thread only.

#include "tessaroui/widgets/GraphDisplay.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/ResourceRef.h"

#include <array>
#include <cstdint>

// What the owner hears when a drag ends: the event that ended it.
struct IREnvelopeNotice {
    int32_t event = 0;
    void* record = nullptr;
};

class IREnvelope : public GraphDisplay {
public:
    static constexpr const char* kTypeName = "IREnvelope";
    static const char* TypeName() { return kTypeName; }
    static constexpr int32_t kHandles = 8;
    static constexpr int32_t kHandleSize = 6;

    IREnvelope();
    ~IREnvelope() override { font_.release(); }

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(OV::VUX::ControlParent* parent) override;
    void detach() override;
    void draw(OV::UIA::Picture& picture) override;

    void SetFontId(uint32_t id);
    // The box handle i is drawn and hit in, kept inside the control.
    OV::GP::Rect HandleBox(int32_t handle) const;
    int32_t GetSelected() const { return selected_; }

    // Written and read by the owner, who invalidates after writing.
    uint32_t handleColor = 0xFFC06040;
    std::array<float, kHandles> levels{};
    std::array<float, kHandles> positions{};

private:
    void fillValues();
    void drag(int32_t x, int32_t y);

    OV::VUX::DETAIL::ResourceRef<OV::VUX::Font, OV::VUX::FontManager> font_;
    int32_t selected_ = -1;
    int32_t pressX_ = 0;
    int32_t pressY_ = 0;
    bool changed_ = false;
};
