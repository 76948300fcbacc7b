/*
 * Lays out and fills a strip that shows facts about a selected file and a help text. The three
 * parts are looked up once in initialize, and later methods test each for null before use. Size
 * changes and browser toggles both end in placeParts, which works from the stored browser flag and
 * rack width. ShowFileInfo turns a record into a title and six lines, hands them to the nested
 * file view and then picks the icon. Ticks carry script help into the same text control that
 * SetHelpText writes.
 */
#include "tessaroui/frontend/InfoBar.h"

#include "engine/face/BEngineOperations.h"
#include "memory/BPoolString.h"
#include "tessaroui/browser/FileInfoRecord.h"
#include "tessaroui/frontend/InfoBarFileInfo.h"
#include "tessaroui/frontend/InstrumentIconPictures.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/TextEditControl.h"

#include <array>

void InfoBar::initialize()
{
    if (isInitialised()) return;
    Module::initialize();
    fileInfo_ = findControlOfType(kFileInfoId, kFileInfoTypeName);
    getControlAs(icon_, kIconId);
    getControlAs(helpText_, kHelpTextId);
    if (helpText_ != nullptr) {
        // Mode 1: shown, never edited.
        helpText_->setEditMode(1);
        helpText_->setHasFocusFrame(false);
        helpText_->setHasDisabledFrame(false);
    }
    // Without a form manager the width keeps its last value, at first 0, and the file view then
    // reaches to the right edge.
    if (const TessaroFormManager* manager = GetFormManager()) rackAreaWidth_ = manager->GetRackAreaWidth();
}

void InfoBar::setSize(OV::UIA::Size size)
{
    Module::setSize(size);
    // Read again before placeParts, because the border between file view and help text depends on
    // it; placing first would use the width of the previous layout.
    if (const TessaroFormManager* manager = GetFormManager()) rackAreaWidth_ = manager->GetRackAreaWidth();
    placeParts();
}

bool InfoBar::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::VUX::ToolkitEvent::kTick)
        if (const BEngineOperations* engine = GetEngine()) {
            std::string text;
            uint64_t serial = 0;
            // Compares serials, not texts: if 7 was shown and a tick reports 8 with a text, that
            // text is set and 8 stored, so the next tick with 8 writes nothing and a hint set
            // through SetHelpText stays.
            if (engine->GetScriptControlHelpText(text, serial) && serial != shownScriptHelp_ && !text.empty())
                SetHelpText(text);
            // Stored even when the text was empty, so an empty help uses up its serial without
            // clearing the text on show.
            shownScriptHelp_ = serial;
        }
    return Module::onEvent(event, record, extra);
}

void InfoBar::SetBrowserShown(bool shown)
{
    if (browserShown_ == shown) return;
    browserShown_ = shown;
    placeParts();
}

void InfoBar::placeParts()
{
    const int32_t width = getSize().width;
    const int32_t height = getSize().height;
    if (fileInfo_ != nullptr) {
        const OV::GP::Rect& rect = fileInfo_->getRect();
        // The file view ends where the help text begins: with width 1000, rack area 600 and left
        // edge 40 it is 360 wide and spans 40 to 400, and the help text starts at 1000 - 600 =
        // 400.
        const int32_t infoWidth = width - rect.left - rackAreaWidth_;
        fileInfo_->setRect({rect.left, rect.top, rect.left + infoWidth, rect.top + height});
        fileInfo_->setVisible(browserShown_);
        // The host's rectangle does not stand in for the nested form's size, so the form is sized
        // explicitly to match.
        if (InfoBarFileInfo* info = GetFileInfo()) info->setSize({infoWidth, height});
    }
    if (icon_ != nullptr) icon_->setVisible(browserShown_);
    if (helpText_ != nullptr) {
        const OV::GP::Rect& rect = helpText_->getRect();
        // With the browser hidden the help text moves to the left edge but keeps its own width.
        const int32_t left = browserShown_ ? width - rackAreaWidth_ : 0;
        helpText_->setRect({left, rect.top, left + rect.width(), rect.bottom});
    }
    invalidateAll();
}

void InfoBar::SetHelpText(const std::string& text)
{
    if (helpText_ != nullptr) helpText_->setText(text);
}

InfoBarFileInfo* InfoBar::GetFileInfo() const
{
    // A cast of null gives null, so a missing control, another kind of host and another kind of
    // nested form all come back as null.
    auto* host = dynamic_cast<OV::VUX::SubFormControl*>(fileInfo_);
    return host != nullptr ? dynamic_cast<InfoBarFileInfo*>(host->getSubForm()) : nullptr;
}

std::string InfoBar::FormatLength(int64_t frames, int32_t rate)
{
    // Also keeps the division from a zero rate. 441000 frames at 44100 give 10 seconds; the
    // quotient is formed in double and only then narrowed to float.
    if (frames <= 0 || rate <= 0) return "???";
    BPoolString text;
    text.FormatDuration(static_cast<float>(static_cast<double>(frames) / rate));
    return text.c_str();
}

std::string InfoBar::FormatSize(double bytes)
{
    if (bytes < 0.0) return "???";
    BPoolString text;
    text.FormatByteSize(bytes);
    return text.c_str();
}

std::string InfoBar::FormatCount(int64_t count)
{
    return count <= 0 ? "???" : std::to_string(count);
}

void InfoBar::ShowFileInfo(FileInfoRecord& record)
{
    InfoBarFileInfo* info = GetFileInfo();
    // Leaves before the record or the icon is touched, so the record's iconKind is not written
    // back in this case.
    if (info == nullptr) return;
    std::string title;
    std::array<std::string, 6> lines;
    switch (record.kind) {
    case FileInfoRecord::kNothing: title = "nothing selected"; record.iconKind = 0; break;
    case FileInfoRecord::kAccessError: title = "file access error"; record.iconKind = 0; break;
    case FileInfoRecord::kSample:
        title = record.fileName;
        lines = {"Channels: " + FormatCount(record.channels),
                 "Sample Rate: " + FormatCount(record.sampleRate),
                 "Bit Resolution: " + FormatCount(record.bitDepth),
                 "Length: " + FormatLength(record.frames, record.sampleRate),
                 "File Size: " + FormatSize(record.sizeBytes),
                 {}};
        record.iconKind = 2;
        break;
    // The one case that keeps the iconKind the caller put in the record; it must be set before the
    // call.
    case FileInfoRecord::kInstrument:
        title = record.fileName;
        lines = {"Format: " + record.formatText,
                 "Total Sample Size: " + FormatSize(record.sizeBytes),
                 "Library: " + record.libraryName,
                 "Created By: " + record.creatorText,
                 "Num Groups: " + FormatCount(record.groupCount),
                 "Num Zones: " + FormatCount(record.zoneCount)};
        break;
    default: title = "no info available"; record.iconKind = 0; break;
    }
    // Kinds that filled no lines pass six empty ones, which clears the text of the file shown
    // before.
    info->SetLines(title, lines);
    SetIcon(record.iconKind);
}

void InfoBar::SetIcon(int32_t kind)
{
    if (icon_ == nullptr || (kind >= 3 && kind < 1000)) return;
    // From 1000 on, the instrument icon of index kind - 1000; past the known kinds the first.
    constexpr int32_t kLastInstrumentKind = 1057;
    // Kind 1005 takes instrument icon 5 and 1057 takes 57, while 1058 falls back to 0.
    const int32_t picture = kind == 0   ? kNothingPicture
                            : kind == 1 ? kGroupPicture
                            : kind == 2 ? kSamplePicture
                                        : InstrumentIconPicture(kind <= kLastInstrumentKind ? kind - 1000 : 0);
    icon_->setPictureId(static_cast<uint32_t>(picture));
    icon_->invalidate(OV::VUX::Control::kAllDirty);
}
