#pragma once
// The program's own cell list, base of the instrument navigator's list and
// of the expert tab's lists: multiple selection, the browser's scroll-bar
// look, no keyboard focus. Every invalidation first tells the listeners
// (100201 with row -1), so that an owner can place what it draws over it.

#include "vux/core/src/lists/ListControl2.h"

class List2ControlEx : public OV::VUX::ListControl2 {
public:
    List2ControlEx();

    void invalidate(uint32_t bits) override;
    void attach(OV::VUX::ControlParent* parent) override;

private:
    bool invalidating = false;
};

// The focused flag of the list's in-place text editor; nothing while the
// list has no editor.
void SetTextEditorFocused(OV::VUX::DETAIL::ListControlDefImpl& list, bool focused);
