#include "ControlProperties.h"

#include "vux/core/src/controls/Control.h"
#include "vux/core/src/detail/PanelItem.h"
#include "vux/core/src/detail/TextPanelItem.h"

namespace OV::RESC {

namespace {

using PropertyReader = void (*)(VUX::Control&, RescLine&);

struct KindProperties {
    const char* typeName;
    PropertyReader read;
};

// The factory's own names; a kind that is not listed takes the Control record's properties only.
constexpr KindProperties kKinds[] = {
    {"Label", readLabelProperties},
    {"Switch", readSwitchProperties},
    {"Selector", readSelectorProperties},
    {"ShadeArea", readShadeAreaProperties},
    {"Scope", readScopeProperties},
    {"LevelMonitor", readLevelMonitorProperties},
    {"SubForm", readSubFormProperties},
    {"StackedSubForm", readSubFormProperties},
    {"ValueEdit", readValueEditProperties},
    {"List2", readList2Properties},
};

// "picture" alone, or after a prefix in lower camel case: "trackPicture".
std::string rescPropertyName(const std::string& prefix, const char* word)
{
    if (prefix.empty()) return word;
    std::string name = prefix + word;
    name[prefix.size()] = static_cast<char>(name[prefix.size()] - 'a' + 'A');
    return name;
}

} // namespace

void readControlProperties(const std::string& typeName, VUX::Control& control, RescLine& words)
{
    for (const KindProperties& kind : kKinds) {
        if (typeName == kind.typeName) {
            kind.read(control, words);
            return;
        }
    }
    while (!words.atEnd())
        readControlProperty(control, words.word("property"), words);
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
        item.setInsetLeft(words.int32("left inset"));
        item.setInsetRight(words.int32("right inset"));
        item.setInsetTop(words.int32("top inset"));
        item.setInsetBottom(words.int32("bottom inset"));
    } else {
        return readPanelProperty(item, property, words);
    }
    return true;
}

} // namespace OV::RESC
