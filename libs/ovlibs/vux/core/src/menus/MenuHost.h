#pragma once
// Menus open in the popup layer of the form manager that shows their form.

namespace OV::VUX {
class Form;
class FormManager;
} // namespace OV::VUX

namespace OV::VUX::DETAIL {

// Through any sub-form controls between; null when the form is not shown.
FormManager* formManagerOf(Form* form);

} // namespace OV::VUX::DETAIL
