#include "uia/MenuPresenter.h"

namespace OV::UIA {

namespace menu_presenter_detail {

MenuPresenter* installed = nullptr;

} // namespace menu_presenter_detail

void setMenuPresenter(MenuPresenter* presenter)
{
    menu_presenter_detail::installed = presenter;
}

MenuPresenter* menuPresenter()
{
    return menu_presenter_detail::installed;
}

} // namespace OV::UIA
