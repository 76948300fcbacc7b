#pragma once
// A search field with suggestions: the typed text filters the provider's
// objects, and the matches show in a drop-down under the field with the best
// one highlighted. Up and Down move the highlight, Enter or a click on a row
// commits, Esc ends the edit keeping the typed text. Which object was chosen
// is matches()[currentMatch()]; the field's text stays as typed. UI thread only.

#include "vux/core/src/controls/ObjectBoxSearch.h"
#include "vux/core/src/controls/ObjectProvider.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/menus/PopupMenuControl.h"

#include <cstdint>
#include <string>
#include <vector>

namespace OV::VUX {

class ObjectBoxControl : public TextEditControl, public ControlListener {
public:
    static constexpr const char* kTypeName = "ObjectBoxControl";

    // The suggestions' popup; a chosen row commits the box.
    class tDropDown : public PopupMenuControl {
    public:
        explicit tDropDown(ObjectBoxControl& box) : objectBox(box) {}
        // The keys are the field's, which goes on taking the typing.
        bool onEvent(int32_t event, void* record, intptr_t extra) override;
        void activateEntry(const DETAIL::MenuPath& path) override;

    private:
        ObjectBoxControl& objectBox;
    };

    ObjectBoxControl();
    ~ObjectBoxControl() override;

    void attach(ControlParent* parent) override;
    void detach() override;
    // Losing the keyboard ends the edit without a commit, unless the drop-down took it.
    void stopEditing() override;
    bool handleKey(int32_t code, void* record) override;
    bool handleMouse(int32_t code, void* record) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // Closes the drop-down, searches the text again and opens it on a match.
    virtual void updateSuggestions();

    // Not owned; null: nothing is suggested.
    void setProvider(const ObjectProvider* provider) { provider_ = provider; }
    // Serves the names through the box's own provider.
    void setObjectList(const std::vector<std::string>* names, bool sorted);
    // Shown at the next search instead of searching (object indices).
    void setPresetMatches(std::vector<int32_t> objects) { presetMatches_ = std::move(objects); }
    void setCaseSensitive(bool on) { rules_.caseSensitive = on; }
    void setMatchAnywhere(bool on, size_t minimumLength = 2);
    void setDropDownOffset(GP::Point offset) { dropDownOffset_ = offset; }

    const std::vector<int32_t>& matches() const { return matches_; }
    const std::vector<std::string>& terms() const { return terms_; }
    int32_t currentMatch() const { return currentMatch_; }
    bool isDropDownOpen();
    tDropDown& dropDown() { return dropDown_; }

private:
    void computeMatches();
    void closeDropDown();
    void fitDropDown(GP::Point below, FormManager& manager);
    void highlightCurrentMatch();
    // The Esc path, keeping what was typed.
    void endEditKeepingText(void* event);
    void fillLevel(const MenuPathNoticeRecord& notice);

    tDropDown dropDown_{*this};
    const DETAIL::MenuPath dropDownPath_;
    ObjectProviderWithList<> listProvider_;
    const ObjectProvider* provider_ = nullptr;
    std::vector<int32_t> matches_;
    std::vector<int32_t> presetMatches_;
    std::vector<std::string> terms_;
    int32_t currentMatch_ = -1;
    ObjectBoxSearchRules rules_;
    // The matches shown came from the presets: the next key searches again.
    bool forceUpdate_ = false;
    GP::Point dropDownOffset_{0, 0};
};

} // namespace OV::VUX
