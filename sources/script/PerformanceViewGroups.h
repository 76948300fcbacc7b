#pragma once
// The property groups several kinds of a performance view's controls share
// (common, text and fonts, background, picture, automation, colours, value
// ranges, mouse, menu entries), each written into a declared control's
// parameters. Documents are read without their types' limits, so an Int is
// held to its type's range here before the engine sees it.

#include "script/BScriptParser.h"

#include "scrivo-common/data/ScalarObject.h"
#include "scrivo-common/data/StructObject.h"
#include "scrivo-common/designer/DesignerTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ov::scrivo::tessaro_designer {

using ControlObject = std::shared_ptr<data::StructObject>;
using IntHandle = std::shared_ptr<data::IntObject>;

struct ValueRange {
    IntHandle defaultValue; // empty when the range declares none
    IntHandle maximum;
    IntHandle minimum;
};
struct TableSteps {
    IntHandle visible;
    IntHandle total;
};

// An Int value held to the range of the type it was declared with.
long long clampToType(const IntHandle& value);

void readCommon(const DesignerTypes& types, BScriptParser& script, const ControlObject& control, int32_t id);
void readText(const DesignerTypes& types, BScriptParser& script, const ControlObject& control, int32_t id);
void readFonts(const DesignerTypes& types, BScriptParser& script, const ControlObject& control, int32_t id);
void readFont(const DesignerTypes& types, BScriptParser& script, const std::shared_ptr<data::Object>& font,
              int32_t id, int32_t parameter);
void readBackground(const DesignerTypes& types, BScriptParser& script, const ControlObject& control, int32_t id,
                    const std::shared_ptr<data::BoolScalar>& showType);
void readImage(const DesignerTypes& types, BScriptParser& script, const ControlObject& control, int32_t id);
void readAutomation(const DesignerTypes& types, BScriptParser& script, const ControlObject& control, int32_t id,
                    int32_t element);
void readColors(const DesignerTypes& types, BScriptParser& script, const ControlObject& control, int32_t id);
ValueRange readValueRange(const DesignerTypes& types, const ControlObject& control);
TableSteps readTableSteps(const DesignerTypes& types, const ControlObject& control);
int32_t readTableRange(const DesignerTypes& types, const ControlObject& control);
void readSliderMouse(const DesignerTypes& types, BScriptParser& script, const ControlObject& control, int32_t id);
void readXYMouse(const DesignerTypes& types, BScriptParser& script, const ControlObject& control, int32_t id);
void readXYCursorAxis(const DesignerTypes& types, BScriptParser& script, const ControlObject& cursor,
                      const std::string& field, int32_t id, int32_t element);
void readMenuEntries(const DesignerTypes& types, BScriptParser& script, int32_t menuId,
                     const std::vector<std::shared_ptr<data::Object>>& entries);

} // namespace ov::scrivo::tessaro_designer
