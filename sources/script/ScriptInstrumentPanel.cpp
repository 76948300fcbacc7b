// The instrument-level panel built-ins: the script panel's size, the ids that
// stand for the instrument's icon, wallpaper and library texts, custom fonts,
// and the zone, loop and sample reads. What belongs to the instrument is
// reached through the host.
#include "script/BScriptParser.h"

#include "script/ScriptHost.h"
#include "script/ScriptUIControls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace script_instrument_panel {

// The setters below clamp to these limits and quote them in their warnings, so a change here also
// changes the text a script author sees.
constexpr int32_t kMinRows = 1;
constexpr int32_t kMaxRows = 8;
constexpr int32_t kMinHeight = 50;
constexpr int32_t kMaxHeight = 750;
constexpr int32_t kMinWidth = 633;
constexpr int32_t kMaxWidth = 1000;
// Handle of the first font that RegisterFontName takes; later fonts count up from here.
constexpr int32_t kFirstCustomFontHandle = 6789;

constexpr int32_t kIconId = 16385;
constexpr int32_t kWallpaperId = 16386;
constexpr int32_t kCopyrightId = 16387;
constexpr int32_t kDescriptionId = 16388;
constexpr int32_t kPictureOneId = 16389;
constexpr int32_t kPictureTwoId = 16390;
constexpr int32_t kPerfViewId = 16391;

constexpr int32_t kParWidth = 3;
constexpr int32_t kParHeight = 4;
constexpr int32_t kParHide = 9;
constexpr int32_t kParPictureParameter = 14;
constexpr int32_t kParText = 15;
constexpr int32_t kParTextLine = 16;

constexpr int32_t kZoneVolume = 10;
constexpr int32_t kZonePan = 11;
constexpr int32_t kZoneTune = 12;

constexpr int32_t kLoopMode = 520;
constexpr int32_t kLoopStart = 521;
constexpr int32_t kLoopLength = 522;
constexpr int32_t kLoopXfade = 523;
constexpr int32_t kLoopCount = 524;
constexpr int32_t kLoopTuning = 525;
constexpr int32_t kLoops = 8;

constexpr int32_t kFileName = 0;
constexpr int32_t kFileExtension = 3;

// Table for one to three rows, then a straight line: four rows give 4 * 42 + 9 = 177 pixels, eight
// give 345. Callers clamp the row count first.
int32_t RowsToPixels(int32_t rows)
{
    switch (rows) {
    case 1: return 56;
    case 2: return 92;
    case 3: return 133;
    default: return rows * 42 + 9;
    }
}

// Turns each height RowsToPixels yields back into its row count, for instance 177 into (177 - 9) /
// 42 = 4. Heights in between go up to the next row as far as three rows, so 60 gives 2, and down
// above that, so 200 gives 4. The result is not held to kMaxRows: 750 pixels give 17.
int32_t PixelsToRows(int32_t pixels)
{
    if (pixels <= 56)
        return 1;
    if (pixels <= 92)
        return 2;
    if (pixels <= 134)
        return 3;
    return (pixels - 9) / 42;
}

// Cuts the text to fit and always ends it with a zero. A size of 0 has to leave first, because
// size - 1 would wrap round to a huge length.
void CopyOut(const std::string& text, char* out, size_t size)
{
    if (size == 0)
        return;
    const size_t length = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), length);
    out[length] = 0;
}

// Cents of a frequency ratio, in single precision as the stored ratio is.
int32_t Cents(double ratio)
{
    // Written as a negated comparison so that a NaN is caught together with zero and negative
    // ratios, none of which has a usable logarithm. The smallest int32 stands for "no pitch".
    if (!(ratio > 0.0))
        return std::numeric_limits<int32_t>::min();
    // 1731.234 is 1200 / ln 2, so a ratio of 2.0 gives 1200 cents and 0.5 gives -1200.
    return int32_t(std::lround(std::log(float(ratio)) * 1731.234f));
}

} // namespace script_instrument_panel

using namespace script_instrument_panel;

// Rows and pixels describe the same height and are always stored as a pair, here and in
// SetUIHeightPixels. A value out of range warns but still takes effect at the nearest limit: 12
// rows become 8, hence 345 pixels.
void BScriptParser::SetUIHeightRows(int32_t rows)
{
    if (rows < kMinRows || rows > kMaxRows) {
        char warning[96];
        std::snprintf(warning, sizeof warning, "the number of rows in the script UI must be between %d and %d",
                      kMinRows, kMaxRows);
        ReportRuntimeWarning(warning);
        rows = std::clamp(rows, kMinRows, kMaxRows);
    }
    uiHeightRows_ = rows;
    uiHeightPixels_ = RowsToPixels(rows);
    MarkLayoutChanged();
}

// Keeps the exact pixel height and derives the row count from it; the height does not snap to a
// whole row. A request for 200 stores 200 pixels and 4 rows.
void BScriptParser::SetUIHeightPixels(int32_t pixels)
{
    if (pixels < kMinHeight || pixels > kMaxHeight) {
        char warning[96];
        std::snprintf(warning, sizeof warning, "the height of the script UI must be between %d and %d", kMinHeight,
                      kMaxHeight);
        ReportRuntimeWarning(warning);
        pixels = std::clamp(pixels, kMinHeight, kMaxHeight);
    }
    uiHeightPixels_ = pixels;
    uiHeightRows_ = PixelsToRows(pixels);
    MarkLayoutChanged();
}

// Unlike the height, the width is not held in the parser: it goes to the host under the instrument
// and script slot, and GetInstrumentPar reads it back from there.
void BScriptParser::SetUIWidth(int32_t pixels)
{
    if (pixels < kMinWidth || pixels > kMaxWidth) {
        char warning[96];
        std::snprintf(warning, sizeof warning, "the width of the script UI must be between %d and %d", kMinWidth,
                      kMaxWidth);
        ReportRuntimeWarning(warning);
        pixels = std::clamp(pixels, kMinWidth, kMaxWidth);
    }
    // A multi script keeps no width.
    if (host_ != nullptr && !IsMultiScript())
        host_->SetScriptUiWidth(ownerSlot_, ownerScriptSlot_, pixels);
    MarkLayoutChanged();
}

void BScriptParser::SetUIColor(int32_t colour)
{
    // The panel draws it opaque whatever the script gave as alpha.
    if (host_ != nullptr && !IsMultiScript())
        host_->SetScriptPanelColour(ownerSlot_, uint32_t(colour) | 0xFF000000u);
}

// Numeric writes to the pseudo ids. The icon can be shown or hidden from any callback, while the
// performance view takes its size in the init callback only. Other ids and parameters are ignored
// without a warning.
void BScriptParser::SetInstrumentPar(int32_t uiId, int32_t parameter, int32_t value)
{
    if (uiId == kIconId) {
        // The parameter says "hide" and the host asks "shown", so the sense is turned round: 0 or
        // less shows the icon, 1 or more hides it.
        if (parameter == kParHide && host_ != nullptr && !IsMultiScript())
            host_->SetScriptInstrumentIconShown(ownerSlot_, value <= 0);
        return;
    }
    if (uiId != kPerfViewId)
        return;
    // Tested before the parameter is looked at, so outside init even a parameter that would be
    // ignored gives the warning.
    if (runKind_ != kInitCallback) {
        ReportRuntimeWarning("set_control_par($INST_PERFVIEW_ID, ...) is only allowed in the init callback!");
        return;
    }
    if (parameter == kParWidth)
        SetUIWidth(value);
    else if (parameter == kParHeight)
        SetUIHeightPixels(value);
}

// The switch only works out which text is meant and which warning would apply; nothing is written
// until the callback check below it has passed. That keeps one check and one host call for all
// ids.
void BScriptParser::SetInstrumentParStr(int32_t uiId, int32_t parameter, const char* text)
{
    using Text = ScriptHost::InstrumentText;
    const char* refusal = nullptr;
    // Stays -1 when the id is known but the parameter does not suit it; the write at the end is
    // then skipped silently.
    int32_t which = -1;
    bool addLine = false;
    switch (uiId) {
    case kIconId:
        refusal = "set instrument icon picture is only allowed in the init callback!";
        which = parameter == kParPictureParameter ? Text::kIconPicture : -1;
        break;
    case kWallpaperId:
        refusal = "set instrument wallpaper is only allowed in a instrument init callback!";
        which = parameter == kParPictureParameter ? Text::kWallpaper : -1;
        break;
    case kCopyrightId:
        refusal = "set instrument library copyright is only allowed in the init callback!";
        which = parameter == kParText ? Text::kLibraryCopyright : -1;
        break;
    case kDescriptionId:
        refusal = "set instrument library description is only allowed in the init callback!";
        // Both text parameters address the description. The line variant also sets addLine, which
        // is passed on to the host with the text.
        which = parameter == kParText || parameter == kParTextLine ? Text::kLibraryDescription : -1;
        addLine = parameter == kParTextLine;
        break;
    case kPictureOneId:
    case kPictureTwoId:
        refusal = "set instrument library picture is only allowed in the init callback!";
        if (parameter == kParPictureParameter)
            which = uiId == kPictureOneId ? Text::kLibraryPictureOne : Text::kLibraryPictureTwo;
        break;
    default:
        return;
    }
    // In a multi script the wallpaper is refused with a warning even during init. The other ids
    // pass this test there and are dropped by the condition on the host call instead.
    const bool refused = runKind_ != kInitCallback || (uiId == kWallpaperId && IsMultiScript());
    if (refused) {
        ReportRuntimeWarning(refusal);
        return;
    }
    if (which >= 0 && host_ != nullptr && !IsMultiScript())
        host_->SetScriptInstrumentText(ownerSlot_, which, text, addLine);
}

// The height comes from the parser's own field, the width from the host. A multi script, or a
// parser without a host, therefore reads a width of 0 but still gets its height.
int32_t BScriptParser::GetInstrumentPar(int32_t uiId, int32_t parameter)
{
    if (uiId != kPerfViewId)
        return 0;
    if (parameter == kParWidth)
        return host_ != nullptr && !IsMultiScript() ? host_->GetScriptUiWidth(ownerSlot_, ownerScriptSlot_) : 0;
    if (parameter == kParHeight)
        return uiHeightPixels_;
    return 0;
}

void BScriptParser::GetInstrumentParStr(int32_t uiId, int32_t parameter, char* out, size_t size)
{
    // Cleared before any check, so each early return leaves the caller an empty string and not
    // stale bytes.
    if (size > 0)
        out[0] = 0;
    // Comes before the callback check, so a multi script gets the empty string without a warning.
    if (IsMultiScript())
        return;
    if (runKind_ != kInitCallback) {
        ReportRuntimeWarning("get_control_par for pseudo variable identifiers is only allowed the init callback!");
        return;
    }
    if (uiId == kIconId && parameter == kParPictureParameter && host_ != nullptr)
        host_->GetScriptInstrumentText(ownerSlot_, ScriptHost::kIconPicture, out, size);
}

// The handle is the position in customFonts_ plus the base: the first font gets 6789, the second
// 6790. Entries must therefore keep their order while handles are in use. A null name still takes
// a place as an empty string, and a repeated name gets a new handle.
int32_t BScriptParser::RegisterFontName(const char* name)
{
    customFonts_.emplace_back(name != nullptr ? name : "");
    MarkLayoutChanged();
    return kFirstCustomFontHandle + int32_t(customFonts_.size()) - 1;
}

namespace script_instrument_panel {

// Formats the warning into its own buffer, so no string is allocated. Used as a temporary, it
// lives until the end of the full expression, which covers the call that takes its text; the
// pointer must not be kept longer.
struct ZoneMissing {
    explicit ZoneMissing(int32_t zoneId) { std::snprintf(text, sizeof text, "Zone with Id %d doesn't exist.", zoneId); }
    char text[64];
};

} // namespace script_instrument_panel

// The host delivers an integer and a real, and the parameter decides which of them counts: volume,
// pan and tune convert the real, all others return the integer as it is. A failed read warns and
// returns -1.
int32_t BScriptParser::GetZoneParQuery(int32_t zoneId, int32_t parameter)
{
    int32_t integer = 0;
    double real = 0.0;
    if (host_ == nullptr || !host_->GetScriptZoneValue(ownerSlot_, zoneId, parameter, integer, real)) {
        ReportRuntimeWarning(ZoneMissing(zoneId).text);
        return -1;
    }
    switch (parameter) {
    case kZoneVolume:
        // Silence has no finite logarithm, so a gain below this floor returns the smallest int32.
        if (float(real) < 1e-9f)
            return std::numeric_limits<int32_t>::min();
        // 865.617 is 600 / ln 2: a gain of 1.0 gives 0, a doubled gain 600 and a halved one -600.
        return int32_t(std::lround(std::log(float(real)) * 865.617f));
    case kZonePan:
        // Scales to thousandths, so 0.5 becomes 500.
        return int32_t(std::lround(real * 1000.0));
    case kZoneTune:
        return Cents(real);
    default:
        return integer;
    }
}

// The failures differ in their result: a missing zone returns -1, a bad loop index or parameter
// returns 0. The zone is checked first, so a call wrong in both ways reports the zone.
int32_t BScriptParser::GetLoopParQuery(int32_t zoneId, int32_t loop, int32_t parameter)
{
    if (host_ == nullptr || host_->FindScriptZoneIndex(ownerSlot_, zoneId) < 0) {
        ReportRuntimeWarning(ZoneMissing(zoneId).text);
        return -1;
    }
    // A zone has loops 0 to 7: another index reads none.
    if (loop < 0 || loop >= kLoops) {
        ReportRuntimeWarning("get_loop_par(): loop index not valid!");
        return 0;
    }
    ScriptHost::LoopValues values;
    host_->GetScriptZoneLoop(ownerSlot_, zoneId, loop, values);
    switch (parameter) {
    // Folds the mode and its option into one number, with 0 kept for a mode of 0. A mode of 3
    // gives 1 with option 0 and 2 with option 1, as 1 + 2 * 3 - 5 = 2.
    case kLoopMode: return values.mode == 0 ? 0 : values.option + 2 * values.mode - 5;
    case kLoopStart: return values.start;
    case kLoopLength: return values.length;
    case kLoopXfade: return values.xfade;
    case kLoopCount: return values.count;
    case kLoopTuning: return Cents(values.tune);
    default:
        ReportRuntimeWarning("get_loop_par(): parameter not valid!");
        return 0;
    }
}

// Splits the path at its last slash and the file name at its last dot. For "/a/b/kick.01.wav" the
// name is "kick.01" and the extension "wav"; a value of what other than these two gives the whole
// path.
void BScriptParser::GetSampleQuery(int32_t zoneId, int32_t what, char* out, size_t size)
{
    if (size > 0)
        out[0] = 0;
    std::string path;
    if (host_ == nullptr || !host_->GetScriptZoneSamplePath(ownerSlot_, zoneId, path)) {
        ReportRuntimeWarning(ZoneMissing(zoneId).text);
        return;
    }
    const size_t slash = path.find_last_of('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // Searched in the file name and not in the path, so a dot in a folder name cannot be taken for
    // the start of an extension. Without a dot the name is the whole file name and the extension
    // is empty.
    const size_t dot = file.find_last_of('.');
    switch (what) {
    case kFileName:
        CopyOut(dot == std::string::npos ? file : file.substr(0, dot), out, size);
        break;
    case kFileExtension:
        CopyOut(dot == std::string::npos ? std::string() : file.substr(dot + 1), out, size);
        break;
    default:
        // The system's own form is the "/" one here.
        CopyOut(path, out, size);
        break;
    }
}

namespace script_instrument_panel {

constexpr int32_t kWaveFormKind = 7;
constexpr int32_t kTableValues = 256;
constexpr uint32_t kColourBits = 0xFFFFFF;

} // namespace script_instrument_panel

// Returns true only if a value was stored. A variable that is not a waveform control fails
// silently, a bad index or property with a warning. The index matters for property 3 alone.
bool BScriptParser::SetWaveformProperty(int32_t property, int32_t variable, int32_t value, int32_t index)
{
    int32_t kind = 0;
    UIControl* c = FindControl(variable, &kind);
    // The kind test is what makes the static_cast below valid, so it has to stay ahead of it.
    if (c == nullptr || kind != kWaveFormKind)
        return false;
    auto& wave = static_cast<UIWaveFormControl&>(*c);
    // Keeps the low 24 bits and leaves the top byte zero.
    const auto colour = [&](uint32_t& target) { target = uint32_t(value) & kColourBits; };
    switch (property) {
    case 1: wave.playCursor = value; break;
    case 2: wave.flags = value; break;
    case 3:
        if (index < 0 || index >= kTableValues) {
            ReportRuntimeWarning("set_wf_ui_property(): index out of bounds!");
            return false;
        }
        wave.tableValues[size_t(index)] = value;
        break;
    case 4: wave.activeIndex = value; break;
    case 5: wave.dragStartNote = value; break;
    case 6: colour(wave.waveColour); break;
    // Properties 7 and 8 share one word: 7 replaces the low 24 bits and keeps the top byte, 8 does
    // the reverse. A script can set them in either order without losing the other.
    case 7: wave.backgroundColour = (wave.backgroundColour & ~kColourBits) | (uint32_t(value) & kColourBits); break;
    // Masked to one byte before the shift, so 300 is stored as 44.
    case 8: wave.backgroundColour = (wave.backgroundColour & kColourBits) | (uint32_t(value & 0xFF) << 24); break;
    case 9: colour(wave.sliceMarkerColour); break;
    case 10: colour(wave.waveCursorColour); break;
    default:
        ReportRuntimeWarning("set_wf_ui_property(): property not valid!");
        return false;
    }
    // Reached only after a successful write; the failing paths return earlier and mark nothing.
    MarkValuesChanged();
    return true;
}

// Mirrors SetWaveformProperty number for number, so a property added to one needs its case in the
// other. Failures return 0, which can also be a stored value.
int32_t BScriptParser::GetWaveformProperty(int32_t property, int32_t variable, int32_t index)
{
    int32_t kind = 0;
    const UIControl* c = FindControl(variable, &kind);
    if (c == nullptr || kind != kWaveFormKind)
        return 0;
    const auto& wave = static_cast<const UIWaveFormControl&>(*c);
    switch (property) {
    case 1: return wave.playCursor;
    case 2: return wave.flags;
    case 3:
        if (index < 0 || index >= kTableValues) {
            ReportRuntimeWarning("get_wf_ui_property(): index iout of bounds!");
            return 0;
        }
        return wave.tableValues[size_t(index)];
    case 4: return wave.activeIndex;
    case 5: return wave.dragStartNote;
    case 6: return int32_t(wave.waveColour);
    // The colour is reported with a full top byte whatever is stored there, so black reads as
    // 0xFF000000, a negative int32. The stored byte is read through property 8.
    case 7: return int32_t(wave.backgroundColour | 0xFF000000u);
    // The shift works on an unsigned word, so the result lies between 0 and 255 and never turns
    // negative.
    case 8: return int32_t(wave.backgroundColour >> 24);
    case 9: return int32_t(wave.sliceMarkerColour);
    case 10: return int32_t(wave.waveCursorColour);
    default:
        ReportRuntimeWarning("get_wf_ui_property(): property not valid!");
        return 0;
    }
}
