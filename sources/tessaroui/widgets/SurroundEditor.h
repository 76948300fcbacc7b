#pragma once
// The surround panner's position editor: a square field with up to 16
// loudspeakers at fixed places and up to 16 sources dragged with the mouse.
// Positions are fractions 0..1 of the usable field, x rightwards and y
// downwards. A link mode decides how the other sources follow the dragged
// one; every source's new position goes to the listeners (100001, a
// SurroundEditorNotice each). The owner writes them to the engine. UI thread.

#include "vux/core/src/controls/Control.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/PictureManager.h"
#include "vux/resource/ResourceRef.h"

#include <cstdint>
#include <string>

struct SurroundEditorNotice {
    int32_t sourceCode = 0;
    void* sourceEvent = nullptr;
    int32_t reserved = 0;
    int32_t source = 0;
    float x = 0.0f;
    float y = 0.0f;
};

class SurroundEditor : public OV::VUX::Control {
public:
    static const char* TypeName() { return "SurroundEditor"; }
    static constexpr int32_t kMaxPoints = 16;
    // Link modes: 0 all at one point, 1 moved together, 2 on a circle,
    // 3 mirrored in x, 4 in y, 5 in both, 6 each alone.
    static constexpr int32_t kLinkModeCount = 7;

    SurroundEditor();
    ~SurroundEditor() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(OV::VUX::ControlParent* parent) override;
    void detach() override;
    void draw(OV::UIA::Picture& picture) override;

    void SetResources(uint32_t speakerFont, uint32_t sourceFont, uint32_t speakerPicture, uint32_t sourcePicture,
                      uint32_t secondPicture);
    // Counts are clamped to 0..16.
    void SetSpeakerCount(int32_t count);
    void SetSpeaker(int32_t index, float x, float y, const std::string& name, bool shown);
    void SetSourceCount(int32_t count);
    void SetSource(int32_t index, float x, float y);
    // The source's current (modulated) place, drawn apart when it differs.
    void SetSecondPosition(int32_t index, float x, float y);
    void SetGuideScale(float scale) { guideScale_ = scale; }
    void SetLinkMode(int32_t mode) { linkMode_ = mode; }
    int32_t GetLinkMode() const { return linkMode_; }
    // Source 0 at (0.5, 0.2) when alone, else at (0.2, 0.2); nothing reported.
    void PlaceFirstSource();
    // The others arranged around source 0 by the link mode, each reported.
    void ApplyLinkMode();

    int32_t GetSpeakerCount() const { return speakerCount_; }
    int32_t GetSourceCount() const { return sourceCount_; }
    float SourceX(int32_t i) const { return sourceX_[i]; }
    float SourceY(int32_t i) const { return sourceY_[i]; }
    float SecondX(int32_t i) const { return secondX_[i]; }
    float SecondY(int32_t i) const { return secondY_[i]; }
    const std::string& SpeakerName(int32_t i) const { return speakerNames_[i]; }
    bool SpeakerShown(int32_t i) const { return speakerShown_[i]; }
    // The rectangle a source is drawn in, in the form's coordinates.
    OV::GP::Rect SourceRect(int32_t i) const { return sourceRect(sourceX_[i], sourceY_[i]); }
    int32_t DraggedSource() const { return dragged_; }

private:
    using PictureRef = OV::VUX::DETAIL::ResourceRef<OV::UIA::Picture, OV::VUX::PictureManager>;
    using FontRef = OV::VUX::DETAIL::ResourceRef<OV::VUX::Font, OV::VUX::FontManager>;

    int32_t pictureWidth() const;
    int32_t pictureHeight() const;
    OV::GP::Point cellOrigin(float x, float y) const;
    OV::GP::Rect sourceRect(float x, float y) const;
    void applyLinkRule(int32_t dragged, float a, float b);
    void notifyAll(int32_t code, void* event);
    void drawGuide(OV::UIA::Picture& picture) const;

    FontRef speakerFont_;
    FontRef sourceFont_;
    PictureRef speakerPicture_;
    PictureRef sourcePicture_;
    PictureRef secondPicture_;
    int32_t linkMode_ = 0;
    int32_t speakerCount_ = 0;
    float speakerX_[kMaxPoints] = {};
    float speakerY_[kMaxPoints] = {};
    std::string speakerNames_[kMaxPoints];
    bool speakerShown_[kMaxPoints] = {};
    int32_t sourceCount_ = 0;
    float sourceX_[kMaxPoints] = {};
    float sourceY_[kMaxPoints] = {};
    float secondX_[kMaxPoints] = {};
    float secondY_[kMaxPoints] = {};
    float guideScale_ = 1.0f;
    int32_t dragged_ = -1;
};
