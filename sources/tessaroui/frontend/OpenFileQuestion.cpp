#include "tessaroui/frontend/OpenFileQuestion.h"

#include "tessaroui/widgets/TranslateText.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "uia/WindowProperties.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"

OpenFileQuestion::OpenFileQuestion(OV::VUX::ManagerContainer* parent, OV::VUX::ResourceManager* resources)
    : Dialog(parent, nullptr, true)
{
    setResourceManager(resources);
    form_.setResourceManager(resources);
    OV::VUX::FormManager* manager = formManager();
    if (resources == nullptr || manager == nullptr || !manager->appendFormFromResource(&form_, kFormId, true)) return;
    pathEdit_ = dynamic_cast<OV::VUX::TextEditControl*>(form_.findControl(kPathEditId));
    if (pathEdit_ != nullptr) pathEdit_->addListener(this);
    for (int32_t id : {kOkId, kCancelId})
        if (auto* button = dynamic_cast<OV::VUX::SwitchControl*>(form_.findControl(id))) button->addListener(this);
}

OpenFileQuestion::~OpenFileQuestion()
{
    if (OV::VUX::FormManager* manager = formManager(); manager != nullptr && manager->getFormRect(&form_) != nullptr)
        manager->removeForm(&form_);
    setResourceManager(nullptr);
}

std::optional<std::string> OpenFileQuestion::Ask()
{
    // Without its edit the form cannot ask anything.
    if (pathEdit_ == nullptr) return std::nullopt;
    accepted_ = false;
    ended_ = false;
    OV::UIA::WindowProperties properties;
    properties.setTitle(TranslateText(kTitle));
    runModal(properties);
    if (!accepted_ || pathEdit_->getText().empty()) return std::nullopt;
    return pathEdit_->getText();
}

bool OpenFileQuestion::QuestionForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::UIA::WindowEvent::kKeyDown && record != nullptr) {
        const uint32_t key = static_cast<const OV::UIA::KeyRecord*>(record)->key & OV::UIA::kKeyPartMask;
        if (key == OV::UIA::kKeyEnter || key == OV::UIA::kKeyEsc) {
            question_.finish(key == OV::UIA::kKeyEnter);
            return true;
        }
    }
    return Form::onEvent(event, record, extra);
}

void OpenFileQuestion::finish(bool accepted)
{
    if (ended_) return;
    ended_ = true;
    accepted_ = accepted;
    endDialog();
}

bool OpenFileQuestion::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    if (controlId == kOkId) finish(true);
    if (controlId == kCancelId) finish(false);
    // The edit's Enter commits its text: that answers OK.
    const auto* trigger = static_cast<const OV::VUX::NoticeTrigger*>(data);
    if (controlId == kPathEditId && trigger != nullptr && trigger->code == OV::UIA::WindowEvent::kKeyDown)
        finish(true);
    return true;
}
