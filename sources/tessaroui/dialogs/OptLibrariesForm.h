#pragma once
// The Libraries page of the "Options" dialog: one row per installed library
// the browser may list, ticked while the library shows there. A click on a
// row flips its tick and stores the library's state at once; the browser's
// views are refreshed after the dialog. UI thread.

#include "tessaroui/dialogs/OptSubForm.h"

namespace OV::VUX {
class ListControl2;
}

class OptLibrariesForm : public OptSubForm {
public:
    static constexpr const char* kTypeName = "OptLibrariesForm";
    static constexpr int32_t kFormId = 147;
    static constexpr int32_t kListId = 37;
    // The rows' tick box is the form's row icon: frame 0 off, 1 on.
    static constexpr uint32_t kListColour = 0xFF1A1A1A;
    static constexpr int32_t kTickColumnWidth = 24;

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // The enabled libraries of visibility 3, by name.
    void FillLibraryList();
    OV::VUX::ListControl2* GetList() const;

private:
    void flipLibrary(int32_t row);
};
