#pragma once
// The records of the user-interface controls a script declares in its init
// callback. Plain data stored by value in one list per kind: the script reads
// and writes them on the audio thread without allocating; only texts take
// storage, from the script pool, and those a running script writes have their
// full length reserved when the control is made.

#include "memory/BPoolString.h"
#include "script/BScriptParser.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A control parameter as a control answers it; kind none: no such parameter.
struct ControlParValue {
    enum Kind : uint8_t { kNone, kBool, kInt, kReal, kText };
    Kind kind = kNone;
    int32_t integer = 0;
    double real = 0.0;
    const char* text = nullptr;

    static ControlParValue None() { return {}; }
    static ControlParValue Bool(bool value) { return {kBool, value ? 1 : 0, 0.0, nullptr}; }
    static ControlParValue Int(int32_t value) { return {kInt, value, 0.0, nullptr}; }
    static ControlParValue Real(double value) { return {kReal, 0, value, nullptr}; }
    static ControlParValue Text(const BPoolString& value) { return {kText, 0, 0.0, value.c_str()}; }
};

struct BScriptParser::UIControl {
    // The grid: 6 columns of 92 pixels, 16 rows of 21.
    static constexpr int32_t kGridColumns = 6;
    static constexpr int32_t kGridRows = 16;
    static constexpr int32_t kColumnWidth = 92;
    static constexpr int32_t kRowHeight = 21;
    static constexpr int32_t kLayerNotSet = 2147483647;
    static constexpr uint8_t kHideWhole = 16;

    UIControl() = default;
    // Copies serve the front end's snapshot of the controls.
    UIControl(const UIControl&) = default;
    UIControl& operator=(const UIControl&) = default;
    UIControl(UIControl&&) noexcept = default;
    UIControl& operator=(UIControl&&) noexcept = default;
    virtual ~UIControl() = default;

    virtual ControlParValue GetControlPar(int32_t id) const;
    virtual ControlParValue GetControlParAt(int32_t, int32_t) const { return ControlParValue::None(); }
    // The declared size of a label or a label-sized control: 1..6 columns, 1..16 rows.
    void SetLabelGridSize(int32_t columns, int32_t rows);
    // The host automation settings of the kinds a host can automate, else null.
    virtual UIAutomatable* GetAutomation() { return nullptr; }

    int32_t uiId = -1;
    BPoolString name;
    int32_t value = 0;
    uint32_t modifiers = 0;
    int32_t gridX = -1;
    int32_t gridY = -1;
    int32_t x = -1;
    int32_t y = -1;
    int32_t gridWidth = 1;
    int32_t gridHeight = 1;
    int32_t width = 87;
    int32_t height = 18;
    bool pixelPlacement = false;
    uint8_t hideFlags = 0;
    int32_t zLayer = kLayerNotSet;
    int32_t parentPanel = 0;
    MPrsCallback* callback = nullptr;
};

struct BScriptParser::UIButtonControl : UIControl {
    ControlParValue GetControlPar(int32_t id) const override;
    int32_t textOffsetY = 0;
    int32_t textAlignment = 0;
    bool textShiftingDisabled = false;
    int32_t fontType = 0;
    std::array<int32_t, 5> stateFontTypes{};
    BPoolString picture;
};

struct BScriptParser::UIMenuControl : UIButtonControl {
    struct Item {
        BPoolString text;
        int32_t value = -1;
        bool visible = true;
    };
    ControlParValue GetControlPar(int32_t id) const override;
    ControlParValue GetControlParAt(int32_t id, int32_t index) const override;
    // The list holds only the "<empty>" item.
    bool placeholder = true;
    std::vector<Item> items;
};

struct BScriptParser::UIAutomatable {
    bool automationAllowed = true;
    BPoolString automationName;
    bool automationNameSet = false;
};

struct BScriptParser::UIKnobControl : UIControl, UIAutomatable {
    ControlParValue GetControlPar(int32_t id) const override;
    // The declared range; the knob starts at its minimum.
    void SetKnobRange(int32_t low, int32_t high, int32_t ratio);
    int32_t minimum = 0;
    int32_t maximum = 100;
    int32_t displayRatio = 1;
    BPoolString label;
    int32_t unit = 0;
    int32_t defaultValue = 0;
    UIAutomatable* GetAutomation() override { return this; }
};

struct BScriptParser::UIValueEditControl : UIControl {
    ControlParValue GetControlPar(int32_t id) const override;
    // The declared range: a negative ratio is 1; ratio 0 shows note names,
    // so the range stays within 0..127. The value starts at the minimum.
    void SetValueEditRange(int32_t low, int32_t high, int32_t ratio);
    int32_t minimum = 0;
    int32_t maximum = 127;
    int32_t displayRatio = 1;
    int32_t pictureState = 0;
    int32_t fontType = 0;
    int32_t textOffsetY = 0;
    int32_t showArrows = 1;
    int32_t valueOffsetY = 0;
    BPoolString picture;
};

struct BScriptParser::UILabelControl : UIControl {
    ControlParValue GetControlPar(int32_t id) const override;
    BPoolString text;
    int32_t textOffsetY = 0;
    int32_t textAlignment = 0;
    int32_t fontType = 0;
    int32_t pictureState = 0;
    BPoolString picture;
    int32_t dragBehaviour = 0;
    int32_t exportArea = 0;
};

struct BScriptParser::UILevelMeterControl : UIControl {
    ControlParValue GetControlPar(int32_t id) const override;
    uint32_t backgroundColour = 0xFF5E5E5E;
    uint32_t offColour = 0xFF686868;
    uint32_t onColour = 0xFFFFFFFF;
    uint32_t peakColour = 0xFFFFFFFF;
    uint32_t overloadColour = 0xFFFF0000;
    int32_t sourceGroup = 0;
    int32_t sourceSlot = 0;
    int32_t sourceBus = 0;
    int32_t sourceChannel = 0;
    bool vertical = false;
    int32_t rangeMinimum = 0;
    int32_t rangeMaximum = 1000000;
};

struct BScriptParser::UISliderControl : UIControl, UIAutomatable {
    ControlParValue GetControlPar(int32_t id) const override;
    // The declared range; the slider starts at its minimum.
    void SetSliderRange(int32_t low, int32_t high);
    int32_t minimum = 0;
    int32_t maximum = 100;
    int32_t defaultValue = 0;
    int32_t mouseBehaviour = 1500;
    BPoolString label;
    BPoolString picture;
    UIAutomatable* GetAutomation() override { return this; }
};

struct BScriptParser::UISwitchControl : UIButtonControl, UIAutomatable {
    ControlParValue GetControlPar(int32_t id) const override;
    BPoolString label;
    UIAutomatable* GetAutomation() override { return this; }
};

struct BScriptParser::UITableControl : UIControl {
    static constexpr int32_t kMaxColumns = 128;
    ControlParValue GetControlPar(int32_t id) const override;
    ControlParValue GetControlParAt(int32_t id, int32_t index) const override;
    // 2..6 columns; one row, or 2..6.
    void SetTableGridSize(int32_t columns, int32_t rows, int32_t valueRange);
    std::array<int32_t, kMaxColumns> columns{};
    int32_t size = 2;
    int32_t shownColumns = 2;
    int32_t activeIndex = 0;
    int32_t pointerIndex = 0;
    int32_t range = 100;
    uint32_t backgroundColour = 0xFFFFFFFF;
    uint32_t barColour = 0xFFFFFFFF;
    uint32_t zeroLineColour = 0xFFFFFFFF;
    int32_t pictureState = 0;
    BPoolString picture;
};

struct BScriptParser::UIWaveFormControl : UIControl {
    static constexpr int32_t kTableSize = 256;
    ControlParValue GetControlPar(int32_t id) const override;
    // Item values are the table's, in millionths.
    ControlParValue GetControlParAt(int32_t id, int32_t index) const override;
    int32_t zoneId = -1;
    int32_t flags = 0;
    int32_t playCursor = -1;
    int32_t activeIndex = -1;
    int32_t dragStartNote = 60;
    uint32_t barColour = 0x003690FF;
    int32_t displayMode = 0;
    uint32_t backgroundColour = 0xFF1C1C1C;
    uint32_t waveColour = 0x00FFFFFF;
    uint32_t sliceMarkerColour = 0x00FFFFFF;
    uint32_t waveCursorColour = 0x00FFFFFF;
    BPoolString picture;
    int32_t pictureState = 0;
    // set_ui_wf_property's table.
    std::array<int32_t, kTableSize> tableValues{};
};

struct BScriptParser::UIWaveTableControl : UIControl {
    ControlParValue GetControlPar(int32_t id) const override;
    int32_t zoneId = -1;
    int32_t displayMode = 1;
    uint32_t backgroundColour = 0xFF1C1C1C;
    uint32_t wavetableColour = 0x50FFFFFF;
    uint32_t waveColour = 0xFFFFFFFF;
    uint32_t wavetableEndColour = 0x50FFFFFF;
    uint32_t waveEndColour = 0xFFFFFFFF;
    int32_t parallaxX = 0;
    int32_t parallaxY = 0;
};

struct BScriptParser::UIFileSelectorControl : UIControl {
    ControlParValue GetControlPar(int32_t id) const override;
    BPoolString filePath;
    BPoolString fileName;
    BPoolString fileStem;
    BPoolString basePath;
    int32_t fileType = 0;
    int32_t fontType = 0;
    int32_t columnWidth = 0;
    bool basePathChanged = true;
    // fs_navigate's moves not yet taken by the panel: above 0 next, below previous.
    int32_t navigation = 0;
};

struct BScriptParser::UITextEditControl : UIControl {
    ControlParValue GetControlPar(int32_t id) const override;
    BPoolString text;
    int32_t textOffsetY = 0;
    int32_t textAlignment = 0;
    int32_t fontType = 0;
    int32_t pictureState = 0;
    BPoolString picture;
};

struct BScriptParser::UIXYControl : UIControl {
    static constexpr int32_t kMaxValues = 32;
    struct Entry {
        double value = 0.0;
        int32_t automationId = 0;
        bool automationNameSet = false;
        int32_t flags = 0;
        BPoolString automationName;
        BPoolString label;
        BPoolString cursorPicture;
    };
    ControlParValue GetControlPar(int32_t id) const override;
    ControlParValue GetControlParAt(int32_t id, int32_t index) const override;
    int32_t pictureState = 0;
    int32_t mouseMode = 0;
    int32_t eventValue = 0;
    BPoolString picture;
    int32_t mouseBehaviourX = 1000;
    int32_t mouseBehaviourY = 1000;
    int32_t valueCount = 2;
    int32_t activeIndex = 0;
    int32_t pointerIndex = 0;
    std::array<Entry, kMaxValues> entries{};
};

struct BScriptParser::UIMouseArea : UIControl {
    static constexpr int32_t kDropListSize = 512;
    // The panel's drop lists: 2 MIDI files, 3 script arrays, 4 audio files.
    static constexpr int32_t kFirstDropList = 2;
    static constexpr int32_t kDropLists = 3;
    ControlParValue GetControlPar(int32_t id) const override;
    // The dropped items of a list, filled by the panel before the area's
    // callback runs; an empty entry is none. Sized on the first drop.
    std::array<std::vector<std::string>, kDropLists> dropItems;
    bool receiveDragEvents = false;
    int32_t eventValues[2] = {};
    int32_t acceptAudio = 0;
    int32_t acceptMidi = 0;
    int32_t acceptArrays = 0;
};

struct BScriptParser::UIPanelControl : UIControl {
    ControlParValue GetControlPar(int32_t id) const override;
};

// Every declared control, one list per front-end kind (1..16).
class BScriptParser::UIControlLists {
public:
    UIControlLists();
    // The control at an index of a front-end kind's list; null outside.
    UIControl* At(int32_t kind, int32_t index);
    const UIControl* At(int32_t kind, int32_t index) const;
    int32_t Count(int32_t kind) const;
    // Appends a default record of the kind; its index.
    int32_t Append(int32_t kind);
    void Clear();

    std::vector<UIButtonControl> buttons;
    std::vector<UIKnobControl> knobs;
    std::vector<UIMenuControl> menus;
    std::vector<UIValueEditControl> valueEdits;
    std::vector<UILabelControl> labels;
    std::vector<UITableControl> tables;
    std::vector<UIWaveFormControl> waveForms;
    std::vector<UIWaveTableControl> waveTables;
    std::vector<UISliderControl> sliders;
    std::vector<UITextEditControl> textEdits;
    std::vector<UIFileSelectorControl> fileSelectors;
    std::vector<UISwitchControl> switches;
    std::vector<UIXYControl> xyPads;
    std::vector<UILevelMeterControl> levelMeters;
    std::vector<UIMouseArea> mouseAreas;
    std::vector<UIPanelControl> panels;
};
