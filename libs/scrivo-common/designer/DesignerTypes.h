#pragma once
// The performance view as the authoring tool describes it: a view with a
// size, background, icon and a list of controls of sixteen kinds, each kind a
// structure whose new objects start from the kind's initial object. One per
// engine, built when the engine is, read-only afterwards. Several types share
// a name ("IntInterval", "WaveformColors"): readers name the member.

#include "scrivo-common/data/Enum.h"
#include "scrivo-common/data/Scalar.h"
#include "scrivo-common/data/Struct.h"
#include "scrivo-common/data/StructObject.h"
#include "scrivo-common/data/Variant.h"
#include "scrivo-common/data/Vector.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace ov::scrivo::tessaro_designer {

struct DesignerTypes {
    DesignerTypes();
    DesignerTypes(const DesignerTypes&) = delete;
    DesignerTypes& operator=(const DesignerTypes&) = delete;

    std::shared_ptr<data::StringScalar> stringType;
    std::shared_ptr<data::IntScalar> intType;
    std::shared_ptr<data::RealScalar> realType;
    std::shared_ptr<data::IntScalar> cardinalType;
    std::shared_ptr<data::IntScalar> byteType;
    std::shared_ptr<data::IntScalar> colorRGBType;
    std::shared_ptr<data::StringScalar> imageType;
    std::shared_ptr<data::BoolScalar> boolTrueType;
    std::shared_ptr<data::BoolScalar> boolFalseType;
    std::shared_ptr<data::IntScalar> mouseScaleType;
    std::shared_ptr<data::IntScalar> intIntervalType;
    std::shared_ptr<data::IntScalar> intInterval100Type;
    std::shared_ptr<data::IntScalar> automationIdType;
    std::shared_ptr<data::Enum> valueZLayerType;
    std::shared_ptr<data::Enum> textAlignmentType;
    std::shared_ptr<data::Enum> cursorMouseModeType;
    std::shared_ptr<data::Enum> fontPresetType;
    std::shared_ptr<data::Enum> fileKindType;
    std::shared_ptr<data::Enum> unitsType;
    std::shared_ptr<data::StringScalar> customFontType;
    std::shared_ptr<data::Struct> fontType;
    std::shared_ptr<data::StringScalar> controlIdType;
    std::shared_ptr<data::Struct> fontTypesType;
    std::shared_ptr<data::Struct> pointType;
    std::shared_ptr<data::Struct> sizeType;
    std::shared_ptr<data::Struct> valueRangeType;
    std::shared_ptr<data::Struct> hostAutomationType;
    std::shared_ptr<data::Struct> automationType;
    std::shared_ptr<data::Struct> commonType;
    std::shared_ptr<data::Variant> controlType;
    std::shared_ptr<data::Vector> controlsType;
    std::shared_ptr<data::Struct> buttonTextType;
    std::shared_ptr<data::Struct> buttonType;
    std::shared_ptr<data::Struct> switchType;
    std::shared_ptr<data::Struct> menuEntryType;
    std::shared_ptr<data::Vector> menuEntriesType;
    std::shared_ptr<data::Struct> menuType;
    std::shared_ptr<data::Struct> knobType;
    std::shared_ptr<data::Struct> valueEditValueRangeType;
    std::shared_ptr<data::Struct> valueEditTextType;
    std::shared_ptr<data::Struct> valueEditBackgroundType;
    std::shared_ptr<data::Struct> valueEditType;
    std::shared_ptr<data::Enum> sliderMouseOrientationType;
    std::shared_ptr<data::Struct> sliderMouseBehaviorType;
    std::shared_ptr<data::Struct> sliderType;
    std::shared_ptr<data::BoolScalar> dragAndDropType;
    std::shared_ptr<data::Struct> labelTextType;
    std::shared_ptr<data::Struct> labelBackgroundType;
    std::shared_ptr<data::Struct> labelType;
    std::shared_ptr<data::Struct> textEditTextType;
    std::shared_ptr<data::Struct> textEditBackgroundType;
    std::shared_ptr<data::Struct> textEditType;
    std::shared_ptr<data::Struct> fileSelectorType;
    std::shared_ptr<data::Enum> waveformModeType;
    std::shared_ptr<data::Struct> waveformColorsType;
    std::shared_ptr<data::Struct> waveformType;
    std::shared_ptr<data::Enum> waveTableModeType;
    std::shared_ptr<data::IntScalar> parallaxType;
    std::shared_ptr<data::Struct> waveTableGradientColorsType;
    std::shared_ptr<data::Struct> waveTableColorsType;
    std::shared_ptr<data::Struct> waveTableType;
    std::shared_ptr<data::IntScalar> stepsRangeType;
    std::shared_ptr<data::Struct> tableStepsType;
    std::shared_ptr<data::Struct> tableColorsType;
    std::shared_ptr<data::Struct> tableType;
    std::shared_ptr<data::Enum> levelMeterAlignmentType;
    std::shared_ptr<data::Struct> levelMeterColorsType;
    std::shared_ptr<data::Struct> levelMeterType;
    std::shared_ptr<data::Struct> xyPadMouseType;
    std::shared_ptr<data::Struct> xyPadCursorAxisType;
    std::shared_ptr<data::Struct> xyPadCursorType;
    std::shared_ptr<data::Vector> xyPadCursorsType;
    std::shared_ptr<data::Struct> xyPadType;
    std::shared_ptr<data::Enum> dndAcceptedItemsEnumType;
    std::shared_ptr<data::Struct> dndAcceptedItemsType;
    std::shared_ptr<data::Struct> mouseAreaType;
    std::shared_ptr<data::Struct> panelType;
    std::shared_ptr<data::Struct> iconType;
    std::shared_ptr<data::Struct> viewBackgroundType;
    std::shared_ptr<data::IntScalar> viewWidthType;
    std::shared_ptr<data::IntScalar> viewHeightType;
    std::shared_ptr<data::Struct> viewSizeType;
    std::shared_ptr<data::Struct> viewType;
    std::shared_ptr<data::Struct> uiType;

    // {"size": {"width": 87, "height": 18}}, the "common" of the controls' initial documents.
    nlohmann::json commonTemplate;
    // The initial document of "Button", "Switch" and "Menu".
    nlohmann::json buttonTemplate;

    std::shared_ptr<data::StructObject> buttonInitial;
    std::shared_ptr<data::StructObject> switchInitial;
    std::shared_ptr<data::StructObject> menuInitial;
    std::shared_ptr<data::StructObject> knobInitial;
    std::shared_ptr<data::StructObject> valueEditInitial;
    std::shared_ptr<data::StructObject> textEditInitial;
    std::shared_ptr<data::StructObject> labelInitial;
    std::shared_ptr<data::StructObject> fileSelectorInitial;
    std::shared_ptr<data::StructObject> tableInitial;
    std::shared_ptr<data::StructObject> levelMeterInitial;
    std::shared_ptr<data::StructObject> xyPadInitial;
    std::shared_ptr<data::StructObject> mouseAreaInitial;
    std::shared_ptr<data::StructObject> waveformInitial;
    std::shared_ptr<data::StructObject> waveTableInitial;
    std::shared_ptr<data::StructObject> viewInitial;
};

} // namespace ov::scrivo::tessaro_designer
