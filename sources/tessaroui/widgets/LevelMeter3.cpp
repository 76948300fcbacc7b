/*
 * Puts one of two sliced pictures behind the meter and fixes the bar and peak greys by style,
 * while the base class keeps the ballistics and the dirty strips. attach resolves both pictures,
 * so a change of style just selects the other one.
 */
#include "tessaroui/widgets/LevelMeter3.h"

#include "uia/Picture.h"
#include "vux/resource/DefaultAlphaMode.h"

LevelMeter3::LevelMeter3()
{
    setTypeName(TypeName());
    overloadColor = 0xffff4a41;
    connected_.setId(kConnectedPicture);
    disconnected_.setId(kDisconnectedPicture);
    // During base construction the virtual call reached the base version, so this class's colours
    // and flags have to be set here.
    UpdateColors();
}

LevelMeter3::~LevelMeter3()
{
    connected_.release();
    disconnected_.release();
}

void LevelMeter3::attach(OV::VUX::ControlParent* parent)
{
    LevelMeter2::attach(parent);
    OV::VUX::PictureManager* pictures = parent != nullptr ? parent->getPictureManager() : nullptr;
    for (auto* ref : {&connected_, &disconnected_}) {
        ref->resolve(pictures);
        if (ref->get() != nullptr) ref->get()->setAlphaMode(OV::VUX::getDefaultAlphaMode());
    }
}

void LevelMeter3::detach()
{
    connected_.release();
    disconnected_.release();
    LevelMeter2::detach();
}

void LevelMeter3::UpdateColors()
{
    barColor = peakColor = style == 1 ? 0xffdcdcdc : 0xff888d90;
    drawBar = 1;
    drawPeak = 1;
    drawTrack = 0;
    drawBackground = (backgroundColor >> 24) != 0;
    drawOverload = (overloadColor >> 24) != 0;
    backgroundOpaque = (backgroundColor >> 24) == 255;
}

void LevelMeter3::SetStyle(uint8_t value)
{
    style = value;
    UpdateColors();
}

void LevelMeter3::drawMeterBackground(OV::UIA::Picture& picture)
{
    const OV::UIA::Picture* background = style == 1 ? connected_.get() : disconnected_.get();
    // A picture that did not resolve leaves the background undrawn.
    if (background != nullptr) OV::UIA::Picture::drawPictureSliced(picture, rect_, *background, 0, nullptr);
}
