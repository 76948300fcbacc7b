/*
 * Turns the property words left on a control's line into setter calls on the control object.
 * readControlProperties picks one reader by the object's run-time class, and that reader takes
 * over the line. The shared readers build on each other: readTextPanelProperty passes a word it
 * does not know to readPanelProperty, which answers false for one it does not know either, while
 * readControlProperty throws RescFailure instead. All of them draw from the same RescLine, so
 * values must be read in the order they are written.
 */
#include "ControlProperties.h"

#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/Control.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/LevelMonitorControl.h"
#include "vux/core/src/controls/ScopeControl.h"
#include "vux/core/src/controls/SelectorControl.h"
#include "vux/core/src/controls/ShadeAreaControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/core/src/detail/PanelItem.h"
#include "vux/core/src/detail/RecordIO.h"
#include "vux/core/src/lists/ListControlDefImpl.h"
#include "vux/core/src/detail/TextPanelItem.h"

namespace OV::RESC {

namespace {

// "picture" alone, or after a prefix in lower camel case: "trackPicture".
std::string rescPropertyName(const std::string& prefix, const char* word)
{
    if (prefix.empty()) return word;
    std::string name = prefix + word;
    // Raises the word's first letter, which must be a to z: "track" and "picture" join to
    // "trackpicture", index 5 is 'p', and the result is "trackPicture".
    name[prefix.size()] = static_cast<char>(name[prefix.size()] - 'a' + 'A');
    return name;
}

using PropertyReader = void (*)(VUX::Control&, RescLine&);

template <typename Kind> bool rescIsKind(VUX::Control& control)
{
    // The pointer form gives null on a mismatch, where a reference cast would throw. It also
    // accepts classes derived from Kind, so the order of the table's rows matters.
    return dynamic_cast<Kind*>(&control) != nullptr;
}

struct KindProperties {
    bool (*matches)(VUX::Control&);
    PropertyReader read;
};

// By the class the factory made, so that its other names (the older ".dll" ones) and the
// sub-form's stacked kind read the same properties; any other class has the Control record's.
// The first match counts: a list is also a sub-form control, so it comes first.
const KindProperties kKinds[] = {
    {rescIsKind<VUX::DETAIL::ListControlDefImpl>, readList2Properties},
    {rescIsKind<VUX::LabelControl>, readLabelProperties},
    {rescIsKind<VUX::SwitchControl>, readSwitchProperties},
    {rescIsKind<VUX::SelectorControl>, readSelectorProperties},
    {rescIsKind<VUX::ShadeAreaControl>, readShadeAreaProperties},
    {rescIsKind<VUX::ScopeControl>, readScopeProperties},
    {rescIsKind<VUX::LevelMonitorControl>, readLevelMonitorProperties},
    {rescIsKind<VUX::SubFormControl>, readSubFormProperties},
    {rescIsKind<VUX::ValueEditControl>, readValueEditProperties},
    {rescIsKind<VUX::TextEditControl>, readTextEditProperties},
};

} // namespace

void readControlProperties(VUX::Control& control, RescLine& words)
{
    for (const KindProperties& kind : kKinds) {
        if (kind.matches(control)) {
            kind.read(control, words);
            return;
        }
    }
    // Reached only when no row matched. Each pass takes a name and readControlProperty takes its
    // value, so the next pass starts at a name again.
    while (!words.atEnd())
        readControlProperty(control, words.word("property"), words);
}

int32_t rescCoordinate(RescLine& words, const char* what)
{
    constexpr int32_t kBound = VUX::DETAIL::kMaxRecordCoordinate;
    const int32_t value = words.int32(what);
    // Both bounds are themselves allowed.
    if (value < -kBound || value > kBound)
        throw RescFailure{std::string(what) + " must be " + std::to_string(-kBound) + " to " + std::to_string(kBound)};
    return value;
}

void readControlProperty(VUX::Control& control, const std::string& property, RescLine& words)
{
    if (property == "transparent")
        control.setTransparent(words.flag("transparent"));
    else if (property == "hint")
        control.setHint(words.word("hint"));
    else
        throw RescFailure{"unknown property " + property};
}

bool readPanelProperty(VUX::DETAIL::PanelItem& panel, const std::string& property, RescLine& words,
                       const std::string& prefix)
{
    // The word also selects the matching fill mode, so the line needs no separate fillMode.
    // Properties apply in written order, so a fillMode after the picture has the last say.
    if (property == rescPropertyName(prefix, "picture")) {
        panel.setFillMode(VUX::DETAIL::PanelItem::kPictureFill);
        panel.setPictureId(words.id("picture id"), nullptr, true);
    } else if (property == rescPropertyName(prefix, "colour")) {
        panel.setFillMode(VUX::DETAIL::PanelItem::kColourFill);
        panel.setColour(words.uint32("colour"));
    } else if (property == rescPropertyName(prefix, "fillMode")) {
        const int32_t mode = words.int32("fill mode");
        if (mode < 0 || mode > 3) throw RescFailure{"fill mode must be 0 to 3"};
        panel.setFillMode(mode);
    } else {
        // No value has been taken from the line yet, so the caller can still offer the same
        // property to another reader or prefix.
        return false;
    }
    return true;
}

bool readTextPanelProperty(VUX::DETAIL::TextPanelItem& item, const std::string& property, RescLine& words)
{
    if (property == "text") {
        item.setText(words.word("text"));
    } else if (property == "font") {
        item.setFontId(words.id("font id"), nullptr);
    } else if (property == "horizontalAlignment" || property == "verticalAlignment") {
        const int32_t alignment = words.int32("alignment");
        if (alignment < 0 || alignment > 2) throw RescFailure{"alignment must be 0 to 2"};
        if (property == "horizontalAlignment")
            item.setHorizontalAlignment(alignment);
        else
            item.setVerticalAlignment(alignment);
    } else if (property == "insets") {
        // Separate statements fix the reading order: "insets 4 5 2 3" gives left 4, right 5, top
        // 2, bottom 3.
        item.setInsetLeft(rescCoordinate(words, "left inset"));
        item.setInsetRight(rescCoordinate(words, "right inset"));
        item.setInsetTop(rescCoordinate(words, "top inset"));
        item.setInsetBottom(rescCoordinate(words, "bottom inset"));
    } else {
        // Without a prefix, only the plain names "picture", "colour" and "fillMode" match here.
        return readPanelProperty(item, property, words);
    }
    return true;
}

} // namespace OV::RESC
