/*
 * A cell list that sends its listeners a notice ahead of the base invalidation and sets selection,
 * header and focus behaviour once at construction.
 */
#include "tessaroui/widgets/List2ControlEx.h"

#include "tessaroui/widgets/ListScrollBars.h"
#include "vux/core/src/lists/ListEvents.h"
#include "vux/core/src/lists/ListTextEditControl.h"

List2ControlEx::List2ControlEx()
{
    setSelectionMode(2);
    setHeaderBackgroundMode(1);
    setCanFocus(false);
}

void List2ControlEx::invalidate(uint32_t bits)
{
    if (!invalidating) {
        // A listener that invalidates the list in turn is not told again.
        invalidating = true;
        sendNotice(OV::VUX::ListNotice::kEditorPlaced, -1, 0);
        invalidating = false;
    }
    // This stays outside the guard, so a nested invalidate still passes its bits on and loses just
    // the notice.
    ListControl2::invalidate(bits);
}

void List2ControlEx::attach(OV::VUX::ControlParent* parent)
{
    ListControl2::attach(parent);
    SetupListScrollBars(*this, BrowserLook::kDefaultPaneColour);
}

void SetTextEditorFocused(OV::VUX::DETAIL::ListControlDefImpl& list, bool focused)
{
    if (OV::VUX::ListTextEditControl* editor = list.getTextEditor()) editor->setFocused(focused);
}
