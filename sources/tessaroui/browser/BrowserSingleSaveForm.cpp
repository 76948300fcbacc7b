/*
 * Loads one item's properties from the attribute database into edit fields and writes them back on
 * request. The set keptKeys links both directions: LoadItemInfo adds the keys that held a value,
 * onControlEvent adds those the user edits, and SaveItemInfo writes no others. SaveIfChanged is
 * the guarded entry, which needs a loaded item and an edit. The scroll form at the end hosts the
 * edit form and fits it to the view.
 */
#include "tessaroui/browser/BrowserSingleSaveForm.h"

#include "tessaroui/widgets/ListScrollBars.h"
#include "tslibs/attributedb/Database.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/controls/ValueEditControl.h"

#include <algorithm>
#include <cmath>

namespace BRWS {

namespace {

constexpr const char* kKeyTempo = "Tempo";

OV::DB::Database& infoDatabase()
{
    return OV::DB::Database::instance();
}

// Goes from key name to key id, then to the item's property id, then to the value; a negative id
// at either step ends the search. Callers test the kind of the result, since a missing property
// gives a default-constructed value.
OV::DB::AttributeValue itemValue(int32_t item, const char* keyName)
{
    const int32_t key = infoDatabase().findPropertyKey(keyName);
    const int32_t property = key >= 0 ? infoDatabase().getItemPropertyOfKey(item, key) : -1;
    return property >= 0 ? infoDatabase().getPropertyValue(property) : OV::DB::AttributeValue();
}

} // namespace

void BrowserSingleSaveForm::initialize()
{
    // Read before the base call, which can change the answer. The listeners below are to be added
    // once only.
    const bool first = !isInitialised();
    Form::initialize();
    if (!first)
        return;
    getControlAs(vendorEdit, kVendorId);
    getControlAs(nameEdit, kNameId);
    getControlAs(pathEdit, kPathId);
    getControlAs(authorEdit, kAuthorId);
    getControlAs(bankEdit, kBankId);
    getControlAs(commentEdit, kCommentId);
    getControlAs(tempoEdit, kTempoId);
    getControlAs(tempoClearSwitch, kTempoClearId);
    // Name and path get no listener: they are disabled below and SaveItemInfo does not write them.
    for (OV::VUX::Control* control : std::initializer_list<OV::VUX::Control*>{
             vendorEdit, authorEdit, bankEdit, commentEdit, tempoEdit, tempoClearSwitch})
        if (control != nullptr)
            control->addListener(this);
    if (commentEdit != nullptr)
        SetupListScrollBars(*commentEdit, BrowserLook::kDefaultPaneColour);
    for (OV::VUX::TextEditControl* readOnly : {nameEdit, pathEdit})
        if (readOnly != nullptr)
            readOnly->setEnabled(false);
}

void BrowserSingleSaveForm::LoadItemInfo(int32_t item)
{
    // Flag, item and keys are reset together, so unsaved edits of the item before are dropped and
    // cannot be written to this one.
    changed = false;
    item_ = item;
    keptKeys.clear();
    const std::pair<OV::VUX::TextEditControl*, const char*> fields[] = {
        {authorEdit, OV::DB::kKeyAuthor}, {bankEdit, OV::DB::kKeyBank}, {vendorEdit, OV::DB::kKeyVendor},
        {commentEdit, OV::DB::kKeyComment}, {nameEdit, OV::DB::kKeyName}, {pathEdit, OV::DB::kKeyURL}};
    for (const auto& [edit, key] : fields) {
        const OV::DB::AttributeValue value = itemValue(item, key);
        if (value.kind == OV::DB::AttributeValue::kText)
            keptKeys.insert(key);
        // A missing or non-text value empties the field, otherwise the text of the item before
        // would stay in it.
        if (edit != nullptr)
            edit->setText(value.kind == OV::DB::AttributeValue::kText ? value.string : std::string());
    }
    const OV::DB::AttributeValue tempo = itemValue(item, kKeyTempo);
    if (tempo.kind == OV::DB::AttributeValue::kInteger)
        keptKeys.insert(kKeyTempo);
    // No tempo shows as -0.001, telling it apart from a tempo of 0.
    const int64_t thousandths = tempo.kind == OV::DB::AttributeValue::kInteger ? tempo.number : -1;
    // The tempo is stored as an integer in thousandths: 120500 shows as 120.5.
    if (tempoEdit != nullptr)
        tempoEdit->setValue(OV::VUX::AlphaNumericalValue::fromDouble(double(thousandths) * 0.001), false, 0, nullptr,
                            true);
}

void BrowserSingleSaveForm::SaveItemInfo(int32_t item)
{
    const std::pair<OV::VUX::TextEditControl*, const char*> fields[] = {{authorEdit, OV::DB::kKeyAuthor},
                                                                        {bankEdit, OV::DB::kKeyBank},
                                                                        {vendorEdit, OV::DB::kKeyVendor},
                                                                        {commentEdit, OV::DB::kKeyComment}};
    // A field that had no value and was not touched is skipped, so no empty property is made for
    // it. One that the user emptied is in keptKeys and is written as an empty string.
    for (const auto& [edit, key] : fields)
        if (edit != nullptr && keptKeys.count(key))
            infoDatabase().setItemString(item, key, edit->getText());
    if (tempoEdit != nullptr && keptKeys.count(kKeyTempo)) {
        // Rounds to the nearest thousandth: 120.4996 becomes 120499.6, then 120500. floor matters
        // below zero, as -0.001 gives -0.5 before rounding, which floor takes to -1 and a plain
        // cast would take to 0.
        const int64_t thousandths = int64_t(std::floor(tempoEdit->value().toDouble() * 1000.0 + 0.5));
        infoDatabase().setItemProperty(item, infoDatabase().lookupPropertyKey(kKeyTempo), OV::DB::AttributeValue::integer(thousandths));
    }
}

void BrowserSingleSaveForm::SaveIfChanged()
{
    if (changed && item_ >= 0)
        SaveItemInfo(item_);
}

bool BrowserSingleSaveForm::onControlEvent(int32_t controlId, int32_t code, void*)
{
    // Typing counts before the field commits: the save may come first.
    const bool typed = code == OV::VUX::TextEditControl::kTextChanged && controlId != kTempoId;
    // The tempo field counts only through kValueChanged; its typing notices are ignored here.
    if (code != OV::VUX::ControlNotice::kValueChanged && !typed)
        return false;
    switch (controlId) {
    case kTempoClearId:
        if (tempoEdit != nullptr)
            tempoEdit->setValue(OV::VUX::AlphaNumericalValue::fromDouble(0.0), true, 0, nullptr, true);
        // With the key kept, the cleared tempo of 0 is written even for an item that had none.
        keptKeys.insert(kKeyTempo);
        break;
    case kTempoId: keptKeys.insert(kKeyTempo); break;
    case kVendorId: keptKeys.insert(OV::DB::kKeyVendor); break;
    case kAuthorId: keptKeys.insert(OV::DB::kKeyAuthor); break;
    case kBankId: keptKeys.insert(OV::DB::kKeyBank); break;
    case kCommentId: keptKeys.insert(OV::DB::kKeyComment); break;
    // Notices from other controls leave changed as it is, so they cannot cause a save.
    default: return false;
    }
    changed = true;
    return true;
}

std::string BrowserSingleSaveForm::FieldText(int32_t id) const
{
    // An id that is unknown or belongs to another kind of control gives an empty string.
    const auto* edit = dynamic_cast<const OV::VUX::TextEditControl*>(findControl(id));
    return edit != nullptr ? edit->getText() : std::string();
}

double BrowserSingleSaveForm::Tempo() const
{
    return tempoEdit != nullptr ? tempoEdit->value().toDouble() : 0.0;
}

void SingleEditScrollForm::initialize()
{
    ScrollableForm::initialize();
    SetupListScrollBars(*this, BrowserLook::kDefaultPaneColour);
    setHorizontalScrollBarMode(0);
    setVerticalScrollBarMode(2);
    editControl = findControl(1);
    // The height from the resource is read before setViewSize starts changing the rect, and serves
    // as the minimum from then on.
    if (editControl != nullptr)
        editHeight = editControl->getRect().height();
}

void SingleEditScrollForm::setViewSize(OV::UIA::Size size)
{
    if (editControl != nullptr) {
        // The bar is always shown: the form fills what it leaves.
        const int32_t width = std::max(0, size.width - BrowserLook::kBarThickness);
        // With editHeight 400, a view 300 high scrolls over 400, while a view 500 high stretches
        // the form to 500.
        const int32_t height = std::max(editHeight, size.height);
        const OV::GP::Rect r = editControl->getRect();
        editControl->setRect({r.left, r.top, r.left + width, r.top + height});
        ScrollableForm::setSize({width, height});
    }
    ScrollableForm::setViewSize(size);
}

BrowserSingleSaveForm* SingleEditScrollForm::GetEditForm() const
{
    // Null while the host control is not found, or when it holds another kind of form.
    auto* control = dynamic_cast<OV::VUX::SubFormControl*>(editControl);
    return control != nullptr ? dynamic_cast<BrowserSingleSaveForm*>(control->getSubForm()) : nullptr;
}

} // namespace BRWS
