#include "vux/core/src/frames/AboutDialog2.h"

#include "gp/RegistryBackEnd.h"
#include "platform/CpuFeatures.h"
#include "platform/UserName.h"
#include "uia/AppModule.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/LabelControl.h"

#include <array>

namespace OV::VUX {

namespace about_dialog_detail {

constexpr const char* kSwitchTypeName = "Switch";
constexpr const char* kUserNameValue = "UserName";
constexpr const char* kHiddenText = "42,42";
constexpr uint32_t kHiddenKey = 'I';
constexpr uint32_t kModifierMask = UIA::kKeyShift | UIA::kKeyCtrl | UIA::kKeyAlt | UIA::kKeyWin;
constexpr int32_t kApplicationRoot = 0;

LabelControl* labelOf(Form& form, int32_t id)
{
    Control* control = form.findControl(id);
    return control != nullptr && control->getTypeName() == LabelControl::kTypeName ? static_cast<LabelControl*>(control)
                                                                                  : nullptr;
}

} // namespace about_dialog_detail

std::string AboutDialog2::processorText(uint32_t features)
{
    struct Feature {
        uint32_t bit;
        const char* name;
    };
    static constexpr std::array<Feature, 3> kFeatures{{{platform::kCpuFeatureSse, "SSE"},
                                                       {platform::kCpuFeatureSse2, "SSE2"},
                                                       {platform::kCpuFeatureSse3, "SSE3"}}};
    std::string list;
    for (const Feature& feature : kFeatures) {
        if ((features & feature.bit) == 0) continue;
        if (!list.empty()) list += ", ";
        list += feature.name;
    }
    return list.empty() ? std::string("x64") : "x64 (" + list + ")";
}

AboutDialog2::AboutDialog2(ManagerContainer* parent) : Dialog(parent, nullptr, true) {}

AboutDialog2::~AboutDialog2()
{
    // The form is a member: out of the manager and released before the dialog part goes.
    if (FormManager* manager = formManager(); manager != nullptr && manager->getFormRect(&form_) != nullptr)
        manager->removeForm(&form_);
    form_.release();
}

void AboutDialog2::prepare(ResourceManager* resourceManager)
{
    using namespace about_dialog_detail;
    setResourceManager(resourceManager);
    form_.setResourceManager(resourceManager);
    if (FormManager* manager = formManager()) manager->appendFormFromResource(&form_, getAboutFormId(), true);

    if (LabelControl* version = labelOf(form_, getVersionLabelId())) {
        std::string text;
        UIA::getFileVersion(text);
        version->setText(text);
    }
    if (LabelControl* user = labelOf(form_, getUserNameLabelId())) {
        std::string name;
        GP::readRegistryString(kUserNameValue, "", name, kApplicationRoot);
        // No one registered a name: the account's is the user's.
        user->setText(name.empty() ? platform::accountUserName() : name);
    }
    if (LabelControl* processor = labelOf(form_, getProcessorLabelId()))
        processor->setText(processorText(platform::ProcessorFeatureWord()));
    customLabelId_ = getCustomLabelId();
    if (LabelControl* custom = labelOf(form_, customLabelId_)) {
        std::string text;
        getCustomText(text);
        custom->setText(text);
    }
    Control* close = form_.findControl(getCloseSwitchId());
    if (close != nullptr && close->getTypeName() == kSwitchTypeName) close->addListener(this);
    adjustForm(form_);
}

bool AboutDialog2::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != ControlNotice::kValueChanged || controlId != getCloseSwitchId()) return false;
    endDialog();
    return true;
}

bool AboutDialog2::AboutForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    using namespace about_dialog_detail;
    if (event == UIA::WindowEvent::kKeyDown && record != nullptr) {
        const uint32_t key = static_cast<const UIA::KeyRecord*>(record)->key;
        if ((key & UIA::kKeyPartMask) == kHiddenKey && (key & kModifierMask) == (UIA::kKeyShift | UIA::kKeyCtrl)) {
            if (LabelControl* custom = labelOf(*this, dialog_.customLabelId_)) custom->setText(kHiddenText);
            return true;
        }
        // The keys reach the form, not the dialog's window: Esc closes the box here.
        if ((key & UIA::kKeyPartMask) == UIA::kKeyEsc && (key & kModifierMask) == 0) {
            dialog_.endDialog();
            return true;
        }
    }
    return Form::onEvent(event, record, extra);
}

} // namespace OV::VUX
