#pragma once
// The mapping editor's list view beside the zone map's row mode: one row per
// group header and per zone of an open group, in the instrument's row list
// order, the rows lined up with the map's. Group rows show an open or closed
// icon, the group's name and its solo and mute cells ("S", "M", lit while
// on), zone rows the zone's colour and its sample's file name. A press on a
// group's icon opens or closes it (with Shift every group), on its "S" or
// "M" toggles the group's solo or mute, on a zone selects it (Ctrl toggles,
// Shift selects the range up to the current zone). It keeps no data: every paint and click reads the
// instrument afresh. UI thread only.

#include "platform/Rect.h"
#include "vux/core/src/controls/Control.h"
#include "vux/resource/Font.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/PictureManager.h"
#include "vux/resource/ResourceRef.h"

#include <cstdint>

class BEngineOperations;
class BProgram;

namespace OV::UIA {
class Picture;
}

class ZoneList : public OV::VUX::Control {
public:
    static constexpr const char* kTypeName = "ZoneList";
    static constexpr uint32_t kHeaderFill = 0xff252525;
    // A group row's icon takes this many pixels from its left.
    static constexpr int32_t kIconWidth = 10;
    // The "S" and "M" cells end a group row, this wide each.
    static constexpr int32_t kFlagCellWidth = 12;
    static constexpr uint32_t kSoloLit = 0xffd8b020;
    static constexpr uint32_t kMuteLit = 0xffc83c32;
    static constexpr uint32_t kFlagOff = 0xff3c3c3c;

    using EngineGetter = BEngineOperations* (*)(void* context);
    using SlotGetter = int32_t (*)(void* context);

    // What the list tells its listeners with 100001 after a click changed
    // something.
    struct Notice {
        int32_t sourceCode;
        void* sourceEvent;
    };
    static constexpr uint32_t kShiftBit = 0x10000000;
    static constexpr uint32_t kCtrlBit = 0x20000000;

    ZoneList();
    ~ZoneList() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    // Enabled exactly while shown.
    void setVisible(bool visible) override;
    void attach(OV::VUX::ControlParent* parent) override;
    void detach() override;
    void draw(OV::UIA::Picture& picture) override;

    // The fonts and icons by id, resolved at once while attached, else on attach.
    void SetResources(uint32_t zoneFontId, uint32_t secondFontId, uint32_t closedIconId, uint32_t openIconId);
    // A press at the point (the list's own coordinates, rowTop taken off);
    // true when it changed a group or the selection.
    bool Click(OV::GP::Point point, bool shift, bool ctrl);

    OV::VUX::DETAIL::ResourceRef<OV::VUX::Font, OV::VUX::FontManager> zoneFont;
    // Held with the list; nothing draws with it.
    OV::VUX::DETAIL::ResourceRef<OV::VUX::Font, OV::VUX::FontManager> secondFont;
    OV::VUX::DETAIL::ResourceRef<OV::UIA::Picture, OV::VUX::PictureManager> closedIcon;
    OV::VUX::DETAIL::ResourceRef<OV::UIA::Picture, OV::VUX::PictureManager> openIcon;
    void* engineContext = nullptr;
    EngineGetter getEngine = nullptr;
    SlotGetter getSlot = nullptr;
    // 0 hides the rows.
    int32_t rowHeight = 0;
    // The first row's offset, kept equal to the zone map's vertical scroll.
    int32_t rowTop = 0;

private:
    int32_t slot() const;
    BProgram* program() const;
    bool clickGroup(BProgram& program, int32_t groupIndex, OV::GP::Point point, bool shift);
    bool clickZone(BProgram& program, int32_t zoneIndex, bool shift, bool ctrl);
};
