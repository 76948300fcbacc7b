/*
 * Connects four pages of the instrument options to the engine: play ranges with wallpaper and
 * resource container, preload size, voice handling, and controller behaviour. On each page
 * initialize sets up the controls once, UpdateFromInstrument copies the program's values into
 * them, and onControlEvent writes a change back through an editing function or an engine
 * parameter. The pages address their instrument by engine_ and programIndex_. The event handlers
 * check that engine and program exist before they call the helpers, and several helpers rely on
 * that.
 */
#include "tessaroui/dialogs/InstPropertyPages.h"

#include "engine/face/BEngineOperations.h"
#include "engine/core/BEngineZoneOperations.h"
#include "engine/editing/InstrumentSettingsEdits.h"
#include "engine/patch/BProgram.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/patch/BVoiceLimit.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "formats/files/ContentFolders.h"
#include "formats/files/ResourceContainer.h"
#include "formats/files/UserFolders.h"
#include "gp/MessageBox.h"
#include "memory/BPoolString.h"
#include "tessaroui/dialogs/CustomFileDialog.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SelectorControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/menus/MenuHost.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

// A control the form lacks arrives here as null, because callers pass the result of a dynamic_cast
// straight on.
void instPageSetRange(OV::VUX::ValueEditControl* edit, int32_t minimum, int32_t maximum)
{
    if (edit == nullptr) return;
    edit->setMinimum(OV::VUX::AlphaNumericalValue::fromInt(minimum));
    edit->setMaximum(OV::VUX::AlphaNumericalValue::fromInt(maximum));
}

void instPageShow(OV::VUX::ValueEditControl* edit, int32_t value)
{
    if (edit != nullptr) edit->setValue(OV::VUX::AlphaNumericalValue::fromInt(value), false, 0, nullptr, true);
}

// A missing control reads as -1, the same number the handlers below pass for a value that is not
// being changed.
int32_t instPageValue(const OV::VUX::ValueEditControl* edit)
{
    return edit != nullptr ? edit->value().toInt() : -1;
}

// The menu's item of the value chosen and shown on its button.
void instPageShowChoice(ButtonMenuControlWrapper* menu, int32_t value)
{
    if (menu == nullptr) return;
    OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
    // The item is selected first, since the caption is then read from the selected index. If the
    // menu has no item there, the text is left alone.
    popup.selectItemById(value);
    menu->SyncFromMenu();
    if (const OV::VUX::PopupMenu::Item* item = popup.getItem(popup.selectedIndex())) menu->setText(item->caption);
}

// Null when the control is missing or no item is selected. The handlers then write nothing to the
// engine but still report the event as handled.
const OV::VUX::PopupMenu::Item* instPageChoice(ButtonMenuControlWrapper* menu)
{
    return menu != nullptr ? menu->GetPopupMenu().getItem(menu->GetPopupMenu().selectedIndex()) : nullptr;
}

// True for an explicit yes only. No is the default button.
bool instPageAsk(const char* question)
{
    return OV::GP::showMessageBox(question, std::char_traits<char>::length(question), OV::GP::kButtonsYesNo,
                                  OV::GP::kButtonNo, OV::GP::kIconQuestion, nullptr) == OV::GP::kButtonYes;
}

// The folder of a plain file-system path; empty for none or an item inside a file.
BPath instPageFolderOf(const BPath& file)
{
    std::filesystem::path path;
    if (file.IsEmpty() || !file.ToFileSystemPath(path)) return BPath();
    return BPath::FromFileSystemPath(path.parent_path(), true);
}

// The folder the container dialogs open in: the current container's, else the documents.
BPath instPageContainerStart(const BProgram& program)
{
    const BPath folder = instPageFolderOf(program.sourceFile);
    return folder.IsEmpty() ? GetDocumentsFolder() : folder;
}

// The folder next to the container file: for /sounds/Piano/Piano.qzr it is kRootFolder inside
// /sounds/Piano. The result is empty when the container has no plain file-system path, and callers
// test for that before they use it.
std::filesystem::path instPageResourcesBeside(const BPath& container)
{
    std::filesystem::path path;
    if (!container.ToFileSystemPath(path)) return {};
    return path.parent_path() / resources::kRootFolder;
}

} // namespace

// Null both when the form has no control of that id and when the control is of another type.
// onControlEvent uses the second case to look up an id before it knows what kind of control sent
// the event.
OV::VUX::ValueEditControl* InstPropertyPageInst::Edit(int32_t id) const
{
    return dynamic_cast<OV::VUX::ValueEditControl*>(findControl(id));
}

void InstPropertyPageInst::initialize()
{
    // A second call would add this page to the controls as a listener again.
    if (isInitialised()) return;
    InstPropertyPage::initialize();
    for (const int32_t id : {kKeySwitchId, kTransposeId, kLowKeyId, kHighKeyId, kLowVelocityId, kHighVelocityId})
        if (OV::VUX::ValueEditControl* edit = Edit(id)) edit->addListener(this);
    instPageSetRange(Edit(kKeySwitchId), 0, 127);
    instPageSetRange(Edit(kTransposeId), -24, 24);
    instPageSetRange(Edit(kLowKeyId), 0, 127);
    instPageSetRange(Edit(kHighKeyId), 0, 127);
    // Velocities start at 1, because MIDI takes a note-on with velocity 0 as a note-off.
    instPageSetRange(Edit(kLowVelocityId), 1, 127);
    instPageSetRange(Edit(kHighVelocityId), 1, 127);
    for (const int32_t id : {kClearWallpaperId, kChooseWallpaperId, kClearContainerId, kChooseContainerId,
                             kCreateContainerId})
        if (OV::VUX::Control* button = findControl(id)) button->addListener(this);
}

void InstPropertyPageInst::UpdateFromInstrument()
{
    const BProgram* program = GetProgram();
    if (program == nullptr) return;
    if (OV::VUX::ValueEditControl* keySwitch = Edit(kKeySwitchId)) {
        // No default key switch: "???" until one is chosen.
        keySwitch->setUnknownValue(program->defaultKeyKeySwitch < 0);
        // A negative key means none is set and lies outside the edit's range of 0 to 127, so it is
        // shown by the unknown state alone and not passed on as a value.
        if (program->defaultKeyKeySwitch >= 0) instPageShow(keySwitch, program->defaultKeyKeySwitch);
    }
    instPageShow(Edit(kLowKeyId), program->lowKey);
    instPageShow(Edit(kHighKeyId), program->highKey);
    instPageShow(Edit(kLowVelocityId), program->lowVelocity);
    instPageShow(Edit(kHighVelocityId), program->highVelocity);
    instPageShow(Edit(kTransposeId), program->transpose);
    // A library's instrument takes the library's resources.
    if (OV::VUX::Control* create = findControl(kCreateContainerId)) {
        create->setVisible(program->libraryID == 0);
        create->setEnabled(program->libraryID == 0);
    }
    ShowWallpaper();
    ShowResourceContainer();
}

void InstPropertyPageInst::ShowName(int32_t textId, const BPath& path, const std::string& note)
{
    auto* text = dynamic_cast<OV::VUX::TextEditControl*>(findControl(textId));
    if (text == nullptr) return;
    text->setText(path.IsEmpty() ? std::string("<none>") : path.GetFileName().ToString() + note);
    text->invalidate(OV::VUX::Control::kAllDirty);
}

OV::VUX::ManagerContainer* InstPropertyPageInst::DialogOwner()
{
    // The dialog's window, not the page host's: the file dialogs are modal over it.
    OV::VUX::FormManager* manager = OV::VUX::DETAIL::formManagerOf(this);
    return manager != nullptr ? manager->getWindowingFrame() : nullptr;
}

void InstPropertyPageInst::ShowWallpaper()
{
    if (const BProgram* program = GetProgram()) ShowName(kWallpaperTextId, program->wallpaperFile, {});
}

void InstPropertyPageInst::ShowResourceContainer()
{
    if (engine_ == nullptr || GetProgram() == nullptr) return;
    // The instrument's paths are brought up to date before sourceFile is read for the display.
    UpdateInstrumentResourcePaths(*engine_, programIndex_);
    const BPath& container = GetProgram()->sourceFile;
    std::error_code error;
    const std::filesystem::path resourcesFolder = instPageResourcesBeside(container);
    // The overload with an error code does not throw: a folder that cannot be examined counts as
    // not there, and the name is shown without the note.
    const bool loose = !resourcesFolder.empty() && std::filesystem::is_directory(resourcesFolder, error);
    ShowName(kContainerTextId, container, loose ? "  (read from the \"Resources\" folder)" : "");
}

// The extension is compared in upper case and added when it differs, so "Piano" becomes
// "Piano.qzr" while a name that already ends in qzr stays as it is.
BPath InstPropertyPageInst::ContainerFileOf(const BPath& chosen)
{
    BPath container = chosen;
    if (container.GetExtension(true) != "QZR") container.AddExtension("qzr");
    return container;
}

// Uses engine_ and the program without a test, relying on the check at the top of onControlEvent.
// The same holds for the container methods below.
void InstPropertyPageInst::ChooseWallpaper()
{
    const BProgram* program = GetProgram();
    CustomFileDialog dialog(DialogOwner(), getResourceManager());
    dialog.SetKind(CustomFileDialog::kKindLocatePictureFile);
    BPath start = instPageFolderOf(program->wallpaperFile);
    std::filesystem::path presets;
    // Without a wallpaper in a plain folder the dialog starts in the common presets' wallpaper
    // folder. If that has no file-system path either, the start stays empty.
    if (start.IsEmpty() && GetCommonPresetsFolder().ToFileSystemPath(presets))
        start = BPath::FromFileSystemPath(presets / "wallpaper", true);
    dialog.SetInitialPath(start);
    // A cancelled dialog or an empty result changes nothing; the refresh afterwards then shows the
    // wallpaper already set.
    if (dialog.Show(BPath()) && !dialog.GetResultPath(0).IsEmpty())
        SetInstrumentWallpaper(*engine_, programIndex_, dialog.GetResultPath(0));
    ShowWallpaper();
}

void InstPropertyPageInst::ChooseResourceContainer()
{
    CustomFileDialog dialog(DialogOwner(), getResourceManager());
    dialog.SetKind(CustomFileDialog::kKindLocateResourceContainer);
    dialog.SetInitialPath(instPageContainerStart(*GetProgram()));
    if (dialog.Show(BPath()) && !dialog.GetResultPath(0).IsEmpty())
        SetInstrumentResourceContainer(*engine_, programIndex_, dialog.GetResultPath(0));
    ShowResourceContainer();
}

// Asks for a file name, makes sure there is a resources folder beside it, asks before replacing an
// existing container, and packs. Each return before PackAndUse leaves the instrument with the
// container it had.
void InstPropertyPageInst::CreateResourceContainer()
{
    CustomFileDialog dialog(DialogOwner(), getResourceManager());
    dialog.SetKind(CustomFileDialog::kKindCreateResourceContainer);
    // The dialog's own question is turned off because this method asks itself, and does so about
    // the name with its extension completed.
    dialog.SetNoReplaceQuestion(true);
    dialog.SetInitialPath(instPageContainerStart(*GetProgram()));
    if (!dialog.Show(BPath()) || dialog.GetResultPath(0).IsEmpty()) return;
    // The extension has to be completed before the tests below. With "Piano" typed, the file to
    // look for and to write is "Piano.qzr".
    const BPath container = ContainerFileOf(dialog.GetResultPath(0));
    const std::filesystem::path resourcesFolder = instPageResourcesBeside(container);
    if (resourcesFolder.empty()) return;
    std::error_code error;
    if (!std::filesystem::is_directory(resourcesFolder, error)) {
        if (!instPageAsk(kNoResourceFolderQuestion)) return;
        // A folder that cannot be made is left out; the pack tells what it found.
        for (const char* folder : kResourceStructure)
            BPath::FromFileSystemPath(resourcesFolder.parent_path() / folder, true).CreateFolders(false);
    }
    // Also over a container packed before from an existing folder.
    if (container.Exists() && !instPageAsk(kOverwriteQuestion)) return;
    // Folders made above remain when the overwrite question is answered with no; just the packing
    // is left out.
    PackAndUse(container);
}

// Packs the folder beside the container, shows the report, and then makes the container the
// instrument's own. The report appears after every pack, with a warning icon if it has a problem;
// the container is set in either case.
void InstPropertyPageInst::PackAndUse(const BPath& container)
{
    resources::PackReport report;
    resources::PackResourceContainer(container.ToFileSystemPath(), {}, report);
    const std::string text = report.Text();
    OV::GP::showMessageBox(text.data(), text.size(), OV::GP::kButtonsOK, OV::GP::kButtonOK,
                           report.HasProblem() ? OV::GP::kIconWarning : OV::GP::kIconInformation, nullptr);
    SetInstrumentResourceContainer(*engine_, programIndex_, container);
    ShowResourceContainer();
}

bool InstPropertyPageInst::onControlEvent(int32_t controlId, int32_t code, void*)
{
    // This test covers the whole page: the choosing, creating and packing methods use engine_ and
    // the program without looking again.
    if (code != OV::VUX::ControlNotice::kValueChanged || engine_ == nullptr || GetProgram() == nullptr) return false;
    switch (controlId) {
    case kClearWallpaperId:
        SetInstrumentWallpaper(*engine_, programIndex_, BPath());
        ShowWallpaper();
        return true;
    case kChooseWallpaperId: ChooseWallpaper(); return true;
    case kClearContainerId:
        SetInstrumentResourceContainer(*engine_, programIndex_, BPath());
        ShowResourceContainer();
        return true;
    case kChooseContainerId: ChooseResourceContainer(); return true;
    case kCreateContainerId: CreateResourceContainer(); return true;
    default: break;
    }
    // The buttons have returned by now. For an id that is no value edit this gives -1, and the
    // second switch then ends in its default.
    const int32_t value = instPageValue(Edit(controlId));
    // Puts the new value in the place of the control that changed and -1 in the others. A low key
    // changed to 36 is passed as -1, 36, -1, -1, -1, so the other limits are not sent along from
    // the display.
    auto only = [&](int32_t id) { return controlId == id ? value : -1; };
    switch (controlId) {
    case kKeySwitchId:
        if (OV::VUX::ValueEditControl* keySwitch = Edit(kKeySwitchId)) keySwitch->setUnknownValue(false);
        [[fallthrough]];
    case kLowKeyId:
    case kHighKeyId:
    case kLowVelocityId:
    case kHighVelocityId:
        SetInstrumentPlayRange(*engine_, programIndex_, only(kKeySwitchId), only(kLowKeyId), only(kHighKeyId),
                               only(kLowVelocityId), only(kHighVelocityId), 0, false);
        return true;
    case kTransposeId:
        // Transpose runs from -24 to 24, so -1 is a real value and cannot mean "unchanged". The
        // last argument says whether the transpose counts; the call above passes false with a 0.
        SetInstrumentPlayRange(*engine_, programIndex_, -1, -1, -1, -1, -1, value, true);
        return true;
    default: return false;
    }
}

// Maps the slider to whole multiples of kSizeStep, from one to kSteps of them. In the 1.5, 1
// shifts the count to start at one and 0.5 rounds to the nearest step: position 0 gives int(1.5) =
// 1, and position 1 gives int(kSteps + 0.5) = kSteps. Positions outside 0 to 1 are clamped first.
int32_t InstPropertyPageDFD::SizeOfPosition(float position)
{
    const float clamped = std::clamp(position, 0.0f, 1.0f);
    return int32_t(clamped * float(kSteps - 1) + 1.5f) * kSizeStep;
}

// The inverse of SizeOfPosition for whole steps: three steps give 2 / (kSteps - 1), which maps
// back to int(2 + 1.5) = 3. The integer division drops a part step, and a size below one step
// would fall under 0 and is clamped to it.
float InstPropertyPageDFD::PositionOfSize(int32_t size)
{
    return std::clamp(float(size / kSizeStep - 1) / float(kSteps - 1), 0.0f, 1.0f);
}

void InstPropertyPageDFD::initialize()
{
    if (isInitialised()) return;
    InstPropertyPage::initialize();
    const bool overridden = BAppSettings::Get().overrideInstDFD;
    if (auto* slider = dynamic_cast<OV::VUX::SelectorControl*>(findControl(kSliderId))) {
        slider->setMinimum(0.0f);
        slider->setMaximum(1.0f);
        // kSteps sizes have kSteps - 1 intervals between them, the same number both conversions
        // use. The two have to change together.
        slider->setSteps(kSteps - 1);
        slider->addListener(this);
        // Visibility is settled here, once, while ShowDFD reads the override setting anew at each
        // call.
        slider->setVisible(!overridden);
        slider->setEnabled(!overridden);
    }
    // The explanation goes with the slider; the note says who sets the size instead.
    for (const int32_t id : {20, 3, 4, 5, 6, 10})
        if (OV::VUX::Control* label = findControl(id)) label->setVisible(!overridden);
    if (OV::VUX::Control* note = findControl(kOverrideLabelId)) note->setVisible(overridden);
    if (OV::VUX::Control* box = findControl(kBackgroundLoadingId)) box->addListener(this);
}

void InstPropertyPageDFD::UpdateFromInstrument()
{
    const BProgram* program = GetProgram();
    if (program == nullptr) return;
    if (auto* slider = dynamic_cast<OV::VUX::SelectorControl*>(findControl(kSliderId)))
        slider->setValue(PositionOfSize(program->dfdChannelPreloadSize));
    ShowDFD();
}

void InstPropertyPageDFD::ShowDFD()
{
    const BProgram* program = GetProgram();
    auto* label = dynamic_cast<OV::VUX::LabelControl*>(findControl(kSizeLabelId));
    if (program == nullptr || label == nullptr) return;
    const BAppSettings& settings = BAppSettings::Get();
    BPoolString text;
    // The label tells the size in force: the global one while the override is on, else the
    // instrument's own.
    text.FormatByteSize(settings.overrideInstDFD ? settings.overrideInstPreloadSize : program->dfdChannelPreloadSize);
    label->setText(text.c_str());
    if (auto* box = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kBackgroundLoadingId)))
        box->setState(program->autoLoadMode != 0 ? 1 : 0);
}

// Suspends the program's slot, has the zones take over the new preload settings, and resumes.
// Nothing may return between the two calls, or the slot would stay suspended.
void InstPropertyPageDFD::ReapplyPreload()
{
    if (engine_ == nullptr || GetProgram() == nullptr) return;
    // Each slot covers 128 program indexes, so program 130 belongs to slot 1.
    const int32_t slot = programIndex_ / 128;
    BEngineOperations& engine = *FaceOf(engine_);
    engine.SuspendProgram(slot);
    engine.ZoneOperations().ReapplyDFDSettings(BPath(), programIndex_);
    engine.ResumeProgram(slot);
}

bool InstPropertyPageDFD::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (engine_ == nullptr || GetProgram() == nullptr) return false;
    if (controlId == kBackgroundLoadingId && code == OV::VUX::ControlNotice::kValueChanged) {
        // The switch is read back and stored as the mode; ShowDFD then sets it again from what the
        // program holds.
        if (auto* box = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kBackgroundLoadingId)))
            SetAutoLoadMode(*engine_, programIndex_, true, box->getState() != 0);
        ShowDFD();
        return true;
    }
    if (controlId != kSliderId) return false;
    if (code == OV::VUX::ControlNotice::kGestureEnded) {
        // Every step of a drag is stored; the samples are read again once, at its end.
        ReapplyPreload();
        // Returns false although the work is done, unlike the value changes, which return true.
        return false;
    }
    if (code != OV::VUX::ControlNotice::kValueChanged || data == nullptr) return false;
    // The cast is unchecked. It relies on the slider sending a SelectorNoticeRecord with its value
    // changes, so the control id and the code have to be tested first.
    const auto* notice = static_cast<const OV::VUX::SelectorNoticeRecord*>(data);
    SetDFDPreloadSize(*engine_, programIndex_, SizeOfPosition(notice->value));
    ShowDFD();
    return true;
}

void InstPropertyPageVoiceHandling::initialize()
{
    if (isInitialised()) return;
    InstPropertyPage::initialize();
    if (auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(findControl(kStealingMenuId))) {
        OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
        popup.clear();
        // The ids are the BVoiceLimit modes themselves. UpdateFromInstrument selects by them and
        // onControlEvent stores the chosen one without translation.
        popup.addItem("kill any  ", "any", BVoiceLimit::kKillAny);
        popup.addItem("kill oldest  ", "oldest", BVoiceLimit::kKillOldest);
        popup.addItem("kill newest  ", "newest", BVoiceLimit::kKillNewest);
        popup.addItem("kill highest  ", "highest", BVoiceLimit::kKillHighest);
        popup.addItem("kill lowest  ", "lowest", BVoiceLimit::kKillLowest);
        menu->SyncFromMenu();
        menu->addListener(this);
    }
    if (auto* fade = dynamic_cast<OV::VUX::ValueEditControl*>(findControl(kFadeTimeId))) {
        instPageSetRange(fade, 0, 1000);
        fade->addListener(this);
    }
    for (const int32_t id : {kStandardStretchVoicesId, kHqStretchVoicesId})
        if (auto* edit = dynamic_cast<OV::VUX::ValueEditControl*>(findControl(id))) {
            instPageSetRange(edit, 0, 128);
            edit->addListener(this);
        }
}

void InstPropertyPageVoiceHandling::UpdateFromInstrument()
{
    BProgram* program = GetProgram();
    if (program == nullptr) return;
    // The page shows the voice limit of index 0.
    const BVoiceLimit& limit = program->GetVoiceLimit(0);
    instPageShowChoice(dynamic_cast<ButtonMenuControlWrapper*>(findControl(kStealingMenuId)), limit.mode);
    instPageShow(dynamic_cast<OV::VUX::ValueEditControl*>(findControl(kFadeTimeId)), limit.msFadeTime);
    // Both are filled by reference in the call below and start at 0.
    int32_t standard = 0;
    int32_t hq = 0;
    GetTimeMachineResources(*engine_, programIndex_, standard, hq);
    instPageShow(dynamic_cast<OV::VUX::ValueEditControl*>(findControl(kStandardStretchVoicesId)), standard);
    instPageShow(dynamic_cast<OV::VUX::ValueEditControl*>(findControl(kHqStretchVoicesId)), hq);
}

bool InstPropertyPageVoiceHandling::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged || engine_ == nullptr || GetProgram() == nullptr) return false;
    if (controlId == kStealingMenuId) {
        auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(findControl(kStealingMenuId));
        const OV::VUX::PopupMenu::Item* item = instPageChoice(menu);
        if (item == nullptr) return true;
        // The method and the fade time share one function, and -1 stands for the one that was not
        // touched: a new method passes no fade time, and a new fade time below passes no method.
        SetInstrumentVoiceStealing(*engine_, programIndex_, int32_t(item->id), -1);
        menu->setText(item->caption);
        return true;
    }
    const auto shown = [&](int32_t id) { return instPageValue(dynamic_cast<OV::VUX::ValueEditControl*>(findControl(id))); };
    if (controlId == kFadeTimeId) {
        SetInstrumentVoiceStealing(*engine_, programIndex_, -1, shown(kFadeTimeId));
        return true;
    }
    // One limit changed writes both, the other as shown.
    if (controlId == kStandardStretchVoicesId || controlId == kHqStretchVoicesId) {
        SetTimeMachineResources(*engine_, programIndex_, shown(kStandardStretchVoicesId), shown(kHqStretchVoicesId));
        return true;
    }
    return false;
}

void InstPropertyPageController::initialize()
{
    if (isInitialised()) return;
    InstPropertyPage::initialize();
    if (auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(findControl(kSustainMenuId))) {
        OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
        popup.clear();
        // Mode 2 has no item.
        popup.addItem("Sustain Pedal + Controller", "Pedal + CC", 0);
        popup.addItem("Sustain Pedal without Controller", "Pedal w/o CC", 1);
        popup.addItem("Controller only", "CC only", 3);
        menu->SyncFromMenu();
        menu->addListener(this);
    }
    if (auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(findControl(kVolumeRangeMenuId))) {
        OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
        popup.clear();
        // Values, not command ids: -1 would make a blank item.
        for (const int32_t dB : {-12, -6, 0, 6, 12}) {
            // The number serves as label and as value: -6 gives "-oo .. -6 dB" and is written to
            // cc7_max_volume as -6.
            const std::string label = "-oo .. " + std::to_string(dB) + " dB";
            popup.addObjectItem(label, label, dB);
        }
        menu->SyncFromMenu();
        menu->addListener(this);
    }
    for (const int32_t id : {kAllNotesOffId, kVolumePanId})
        if (OV::VUX::Control* box = findControl(id)) box->addListener(this);
}

// A flag is held in the cell as a byte and every other value as an integer, so isFlag has to match
// the parameter. Flags come back as exactly 0 or 1, ready for a switch's state. The caller has to
// make sure that engine_ is set.
int32_t InstPropertyPageController::ReadParameter(int32_t id, bool isFlag) const
{
    BParameterCell cell;
    FaceOf(engine_)->GetEngineParameter(&cell, programIndex_, id, kValuePlain, -1, -1, -1);
    return isFlag ? int32_t(cell.GetByte() != 0) : cell.GetInt();
}

// Builds the cell in the same form ReadParameter expects, byte or integer, and uses the same
// kValuePlain, so that a value written here reads back unchanged in scale.
void InstPropertyPageController::WriteParameter(int32_t id, int32_t value, bool isFlag)
{
    const BParameterCell cell = isFlag ? BParameterCell::Byte(uint8_t(value != 0)) : BParameterCell::Int(value);
    FaceOf(engine_)->SetEngineParameter(programIndex_, id, kValuePlain, &cell, -1, -1, -1, true, false, false, false);
}

void InstPropertyPageController::UpdateFromInstrument()
{
    if (engine_ == nullptr || GetProgram() == nullptr) return;
    // The pairs of control and parameter here have to agree with those in onControlEvent, or a
    // control would show one setting and change another.
    if (auto* box = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kVolumePanId)))
        box->setState(ReadParameter(ParameterId::use_cc7_cc10, true));
    if (auto* box = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kAllNotesOffId)))
        box->setState(ReadParameter(ParameterId::use_cc120_cc123, true));
    instPageShowChoice(dynamic_cast<ButtonMenuControlWrapper*>(findControl(kSustainMenuId)),
                       ReadParameter(ParameterId::sustain_pedal_mode, false));
    instPageShowChoice(dynamic_cast<ButtonMenuControlWrapper*>(findControl(kVolumeRangeMenuId)),
                       ReadParameter(ParameterId::cc7_max_volume, false));
}

bool InstPropertyPageController::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged || engine_ == nullptr || GetProgram() == nullptr) return false;
    switch (controlId) {
    case kVolumePanId:
    case kAllNotesOffId: {
        auto* box = dynamic_cast<OV::VUX::SwitchControl*>(findControl(controlId));
        if (box == nullptr) return false;
        // Both switches share this branch, so the id decides which parameter gets the state. The
        // flag argument matches the one used for reading.
        WriteParameter(controlId == kVolumePanId ? ParameterId::use_cc7_cc10 : ParameterId::use_cc120_cc123,
                       box->getState(), true);
        return true;
    }
    case kSustainMenuId:
    case kVolumeRangeMenuId: {
        auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(findControl(controlId));
        const OV::VUX::PopupMenu::Item* item = instPageChoice(menu);
        if (item == nullptr) return true;
        WriteParameter(controlId == kSustainMenuId ? ParameterId::sustain_pedal_mode : ParameterId::cc7_max_volume,
                       int32_t(item->id), false);
        // The button's text is set here as instPageShowChoice does it, because the page is not
        // refreshed from the instrument after a choice.
        menu->setText(item->caption);
        return true;
    }
    default: return false;
    }
}
