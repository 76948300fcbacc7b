#pragma once
// Ends every text edit of a form, or of all forms of a container, except in
// one control: a click on a panel's background or another panel taking the
// keyboard ends typing everywhere else. UI thread.

namespace OV::VUX {
class Control;
class Form;
class FormContainer;
} // namespace OV::VUX

// Text and value edits stop editing; forms hosted by controls are walked too.
void EndTextEditingInForm(OV::VUX::Form& form, const OV::VUX::Control* except);
// Nothing while the same container is being walked already.
void EndTextEditingInContainer(OV::VUX::FormContainer& container, const OV::VUX::Control* except);
