#pragma once
// The level meter of the output channel strips: a picture background chosen
// by the style (connected or not), grey bar and peak of that style, no track.

#include "tessaroui/widgets/LevelMeter2.h"
#include "vux/resource/PictureManager.h"
#include "vux/resource/ResourceRef.h"

class LevelMeter3 : public LevelMeter2 {
public:
    static const char* TypeName() { return "LevelMeter3"; }
    static constexpr uint32_t kConnectedPicture = 787;
    static constexpr uint32_t kDisconnectedPicture = 963;

    LevelMeter3();
    ~LevelMeter3() override;

    void attach(OV::VUX::ControlParent* parent) override;
    void detach() override;
    void UpdateColors() override;

    // The picture follows at the next paint; the owner invalidates.
    void SetStyle(uint8_t value);

    uint8_t style = 1;

protected:
    void drawMeterBackground(OV::UIA::Picture& picture) override;
    bool drawsUnlitTrack() const override { return false; }

private:
    OV::VUX::DETAIL::ResourceRef<OV::UIA::Picture, OV::VUX::PictureManager> connected_;
    OV::VUX::DETAIL::ResourceRef<OV::UIA::Picture, OV::VUX::PictureManager> disconnected_;
};
