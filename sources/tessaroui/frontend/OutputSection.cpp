#include "tessaroui/frontend/OutputSection.h"

#include "engine/face/BEngineOperations.h"
#include "engine/editing/OutputChannelEdits.h"
#include "engine/editing/OutputDeletion.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "gp/MessageBox.h"
#include "tessaroui/dialogs/CreateOutputsDialog.h"
#include "tessaroui/dialogs/ModalDialogs.h"
#include "uia/WindowProperties.h"
#include "tessaroui/frontend/OutputStrip.h"
#include "tessaroui/frontend/RackContainerForm.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "uia/BMessage.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/menus/PopupMenu.h"

#include <algorithm>

OutputModule::CreateOutputsChooser OutputModule::createOutputsChooser;
OutputModule::ChannelDialogRunner OutputModule::channelDialogRunner;
OutputModule::SavePathChooser OutputModule::savePathChooser;

namespace {

template <class T> OV::VUX::Form* outputMakeForm()
{
    return new T();
}

template <class T> OV::VUX::Control* outputMakeControl()
{
    return new T();
}

} // namespace

void RegisterOutputSectionTypes()
{
    OV::VUX::registerFormType(OutputModule::kTypeName, &outputMakeForm<OutputModule>);
    OV::VUX::registerFormType(Outputs::kTypeName, &outputMakeForm<Outputs>);
    OV::VUX::registerFormType(OutputChannel::kTypeName, &outputMakeForm<OutputChannel>);
    OV::VUX::registerControlType(OutputModuleSubFormControl::kTypeName, &outputMakeControl<OutputModuleSubFormControl>);
    OV::VUX::registerControlType(OutputsSubFormControl::kTypeName, &outputMakeControl<OutputsSubFormControl>);
}

WholeEngineSuspension::WholeEngineSuspension(BEngineOperations* engine) : engine_(engine)
{
    if (engine_ != nullptr) engine_->SuspendProgram(-1);
}

WholeEngineSuspension::~WholeEngineSuspension()
{
    if (engine_ != nullptr) engine_->ResumeProgram(-1);
}

OutputModule::OutputModule() { usagePanel_ = 0; }
OutputModule::~OutputModule() = default;

BEngine* OutputModule::GetEngineObject() const
{
    BEngineOperations* engine = GetEngine();
    return engine != nullptr ? engine->GetOwnerEngine() : nullptr;
}

int32_t OutputModule::DeviceOutputCount() const
{
    const BEngineOperations* engine = GetEngine();
    return engine != nullptr ? engine->GetDeviceOutputCount() : 0;
}

bool OutputModule::InsertsVisible() const
{
    const TessaroFormManager* manager = GetFormManager();
    return manager == nullptr || manager->insertsVisible != 0;
}

Outputs* OutputModule::GetOutputs() const
{
    auto* host = dynamic_cast<OV::VUX::SubFormControl*>(findControl(kStripAreaId));
    return host != nullptr ? dynamic_cast<Outputs*>(host->getSubForm()) : nullptr;
}

OutputChannel* OutputModule::GetStrip(int32_t output) const
{
    Outputs* outputs = GetOutputs();
    return outputs != nullptr ? outputs->GetStrip(output) : nullptr;
}

void OutputModule::initialize()
{
    if (isInitialised()) return;
    Module::initialize();
    designedHeight_ = getSize().height;
    if (const OV::VUX::Control* area = findControl(kStripAreaId)) designedArea_ = area->getRect();
    if (const OV::VUX::Control* frame = findControl(kFrameId)) designedFrame_ = frame->getRect();
    OV::VUX::SwitchControl* button = nullptr;
    for (const int32_t id : {kAddId, kDeleteId, kInsertsId, kInsertEditorId}) AttachControl(button, id);
    AttachControl(presetsMenu_, kPresetsMenuId);
    if (Outputs* outputs = GetOutputs()) outputs->SetOwner(this);
    Subscribe(0);
    RefreshFromEngine();
}

void OutputModule::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    if (presetsMenu_ != nullptr) BuildPresetsMenu(presetsMenu_->GetPopupMenu());
    OV::VUX::SwitchControl* toggle = nullptr;
    if (GetSwitchControl(toggle, kInsertsId)) toggle->setState(InsertsVisible() ? 1 : 0);
    const bool created = UpdateInsertPanel();
    if (Outputs* outputs = GetOutputs()) {
        outputs->SetOwner(this);
        outputs->RebuildStrips();
    }
    layoutModule();
    updateButtons();
    if (GetSwitchControl(toggle, kInsertEditorId)) toggle->setState(insertEditor != 0 ? 1 : 0);
    // A kept panel shows another slot now: let it read again.
    if (!created && InsertSelection() >= 0) {
        const ModuleNotification entry{kOutputEntryBase | (InsertSelection() >> 8), 0};
        BroadcastChange(&entry, false);
    }
}

void OutputModule::layoutModule()
{
    OV::VUX::Control* filler = findControl(kFillerId);
    OV::VUX::Control* separator = findControl(kSeparatorId);
    for (OV::VUX::Control* control : {filler, separator})
        if (control != nullptr) control->setVisible(false);
    OV::VUX::Control* area = findControl(kStripAreaId);
    if (area == nullptr || designedHeight_ <= 0) return;
    OV::VUX::Control* panel = insertPanel_ != nullptr ? findControl(kInsertPanelId) : nullptr;
    const int32_t panelHeight = panel != nullptr ? panel->getRect().height() : 0;
    const int32_t height = designedHeight_ + panelHeight;
    const int32_t areaTop = designedArea_.top + panelHeight;
    area->setRect({designedArea_.left, areaTop, designedArea_.right, areaTop + designedArea_.height()});
    if (panel != nullptr) {
        const int32_t panelWidth = panel->getRect().width();
        panel->setRect({designedArea_.left, designedArea_.top, designedArea_.left + panelWidth, areaTop});
        if (separator != nullptr) {
            separator->setRect({designedArea_.left, areaTop - 1, designedArea_.right, areaTop});
            separator->setVisible(true);
        }
        if (filler != nullptr && designedArea_.left + panelWidth < designedArea_.right) {
            filler->setRect({designedArea_.left + panelWidth, designedArea_.top, designedArea_.right, areaTop - 1});
            filler->setVisible(true);
        }
    }
    if (OV::VUX::Control* frame = findControl(kFrameId))
        frame->setRect({designedFrame_.left, designedFrame_.top, designedFrame_.right, designedFrame_.bottom + panelHeight});
    if (height == getSize().height) return;
    // The section grows upwards: its bottom edge stays where the rack put it.
    if (auto* host = dynamic_cast<OV::VUX::Control*>(getOwner())) {
        const OV::GP::Rect rect = host->getRect();
        host->setRect({rect.left, rect.bottom - height, rect.right, rect.bottom});
    } else {
        setSize({getSize().width, height});
    }
    if (TessaroFormManager* manager = GetFormManager())
        if (RackContainerForm* rack = manager->GetRackContainer()) rack->UpdateLayout();
}

void OutputModule::updateButtons()
{
    const BEngineOperations* engine = GetEngine();
    const BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
    OV::VUX::SwitchControl* add = nullptr;
    if (GetSwitchControl(add, kAddId))
        add->setEnabled(rack != nullptr && rack->GetOutputConfiguration().GetFreeChannelCount() > 0);
    OV::VUX::SwitchControl* remove = nullptr;
    Outputs* outputs = GetOutputs();
    if (GetSwitchControl(remove, kDeleteId)) remove->setEnabled(outputs != nullptr && outputs->MarkedChannel() >= 0);
}

void OutputModule::OnNotification(const ModuleNotification& entry, int32_t)
{
    const int32_t selection = InsertSelection();
    if (entry.id == -1 ||
        (selection >= 0 && InsertsVisible() && entry.id == (kOutputEntryBase | (selection >> 8))))
        RefreshFromEngine();
}

bool OutputModule::onEvent(int32_t event, void* record, intptr_t extra)
{
    const auto* host = dynamic_cast<const OV::VUX::Control*>(getOwner());
    if (host != nullptr && !host->isVisible()) return true;
    const bool handled = Module::onEvent(event, record, extra);
    // A click marks a strip through its selection frame; the buttons follow.
    if (event == OV::UIA::WindowEvent::kMouseButton) updateButtons();
    return handled;
}

void OutputModule::RefreshAll()
{
    const ModuleNotification all{-1, 0};
    NotifyFormManager(&all, true);
    RefreshFromEngine();
}

bool OutputModule::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    switch (controlId) {
    case kPresetsMenuId:
        if (presetsMenu_ != nullptr) {
            if (const OV::VUX::PopupMenu::Item* item = presetsMenu_->ChosenItem()) HandlePresetsCommand(static_cast<int32_t>(item->id));
        }
        RefreshAll();
        return true;
    case kAddId: AddChannels(); return true;
    case kDeleteId: DeleteMarkedChannel(); return true;
    case kInsertsId:
        if (TessaroFormManager* manager = GetFormManager()) {
            manager->insertsVisible = manager->insertsVisible != 0 ? 0 : 1;
            if (manager->insertsVisible == 0) HideValueHint();
        }
        RefreshFromEngine();
        return true;
    case kInsertEditorId:
        insertEditor = InsertsVisible() && insertEditor == 0 ? 1 : 0;
        RefreshAll();
        return true;
    default: return false;
    }
}

void OutputModule::AddChannels()
{
    BEngine* engine = GetEngineObject();
    if (engine == nullptr) return;
    CreateOutputsSettings settings;
    FitToChannelLimit(*engine, settings);
    if (createOutputsChooser) {
        if (!createOutputsChooser(*engine, settings)) return;
    } else {
        CreateOutputsDialog dialog(getResourceManager(), *engine, DeviceOutputCount());
        if (!dialog.IsReady()) return;
        OV::UIA::WindowProperties properties;
        properties.setTitle(CreateOutputsDialog::kTitle);
        RunDialogModalCounted(dialog, properties);
        if (dialog.GetResult() != CreateOutputsDialog::kCreate) return;
        settings = dialog.GetSettings();
    }
    OutputChannelRequest request;
    request.count = settings.quantity;
    request.channels = settings.channels;
    request.firstDevice = settings.firstTarget;
    request.replace = settings.deleteExisting;
    request.continueMapping = settings.ascending;
    request.saveAsDefault = settings.makeDefault;
    int32_t created = 0;
    {
        ModuleHost* host = GetHost();
        if (host != nullptr) host->HoldNotifications(true);
        created = CreateOutputChannels(*engine, request, DeviceOutputCount());
        if (request.saveAsDefault) SaveDefault(kDefaultStandalone);
        if (host != nullptr) host->HoldNotifications(false);
    }
    if (created < request.count)
        BMessage::ShowMessageBox("", kNotEnoughChannels, OV::GP::kIconError, OV::GP::kButtonsOK, OV::GP::kButtonOK);
    else if (request.saveAsDefault)
        BMessage::ShowMessageBox("", kSavedAsDefault, OV::GP::kIconInformation, OV::GP::kButtonsOK,
                                 OV::GP::kButtonOK);
    RefreshAll();
}

void OutputModule::DeleteMarkedChannel()
{
    BEngine* engine = GetEngineObject();
    Outputs* outputs = GetOutputs();
    const int32_t marked = outputs != nullptr ? outputs->MarkedChannel() : -1;
    if (engine == nullptr || marked < 0) return;
    outputs->channelDeleted = true;
    DeleteOutput(*engine, marked);
    RefreshAll();
}
