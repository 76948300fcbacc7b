/*
 * Maps the selected zones by the words in their sample file names. A name is cut from its end into
 * up to kTokenSlots tokens, and the role the settings give each position says whether the token
 * sets a key, a velocity or the group. AutoMapSelectedZones does the work as one undo step; when
 * no role is set it opens the setup dialog instead, whose Apply calls it again with setupOpen_
 * true. The dialog is given the tokens of a template name, cut by the same SplitLastNameToken, so
 * its positions match those used on each zone.
 */
#include "tessaroui/editor/MapEditorModule.h"

#include "engine/core/BEngineZoneOperations.h"
#include "engine/face/BEngineOperations.h"
#include "engine/editing/ZoneMoves.h"
#include "engine/editing/ZoneSelection.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/files/BAppSettings.h"
#include "uia/BMessage.h"
#include "formats/files/BPath.h"
#include "gp/MessageBox.h"
#include "tessaroui/dialogs/AutoMappingDialog.h"
#include "tessaroui/dialogs/ModalDialogs.h"
#include "tessaroui/panels/KeptZoneSelection.h"
#include "tessaroui/panels/ZoneCommands.h"
#include "uia/WindowProperties.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace map_editor_auto_map {

constexpr std::string_view kDelimiters = " _,;-(){}[]";
constexpr const char* kSharpNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr const char* kFlatNames[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
constexpr const char* kGermanNames[12] = {"C", "Cis", "D", "Dis", "E", "F", "Fis", "G", "Gis", "A", "Ais", "B"};

bool isDelimiter(char c) { return kDelimiters.find(c) != std::string_view::npos; }

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    // The casts matter: std::tolower is undefined for a negative char, which a letter outside
    // ASCII can be.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The key's name in one of the tables, octave -2 for keys 0 to 11.
std::string keyName(const char* const (&names)[12], int32_t key)
{
    // Key 60 gives names[0] and 60 / 12 - 2 = 3, so C3; key 127 gives G8.
    return std::string(names[key % 12]) + std::to_string(key / 12 - 2);
}

// Values a zone's file name gave; absent ones leave the zone as it is.
struct NameValues {
    std::optional<int32_t> root, single, low, high, lowVelocity, highVelocity;
    std::string group;
};

NameValues readValues(const std::array<std::string, 6>& tokens, int32_t count,
                      const std::array<int32_t, BAppSettings::kAutomapTokens>& roles)
{
    NameValues values;
    // Token 0 is the last one in the name. When two positions share a role, the higher index,
    // nearer the start of the name, wins.
    for (int32_t i = 0; i < count; ++i) {
        const std::string& token = tokens[size_t(i)];
        switch (roles[size_t(i)]) {
        case 1: values.root = ParseNoteToken(token); break;
        case 2: values.single = ParseNoteToken(token); break;
        case 3: values.low = ParseNoteToken(token); break;
        case 4: values.high = ParseNoteToken(token); break;
        case 5: values.lowVelocity = ParseNumberToken(token); break;
        case 6: values.highVelocity = ParseNumberToken(token); break;
        case 7: values.group = token; break;
        default: break;
        }
    }
    // A reversed pair is dropped whole, not swapped: low C4 (72) with high C3 (60) leaves both
    // empty, as if the name had neither.
    if (values.low && values.high && *values.low > *values.high) values.low = values.high = std::nullopt;
    if (values.lowVelocity && values.highVelocity && *values.lowVelocity > *values.highVelocity)
        values.lowVelocity = values.highVelocity = std::nullopt;
    return values;
}

// Where a zone lies and plays.
struct ZonePlace {
    int32_t lowKey, highKey, rootKey, lowVelocity, highVelocity, group;

    static ZonePlace Of(const BZone& zone)
    {
        return {zone.lowKey, zone.highKey, zone.rootKey, zone.lowVelocity, zone.highVelocity, zone.groupIndex};
    }
};

// What auto-mapping did to the zones it mapped, for the status bar: a range
// the names gave no token for stays where it was, which the user should know.
struct MappedChanges {
    int32_t zones = 0;
    bool keys = false, roots = false, velocities = false, groups = false;

    void Add(const ZonePlace& before, const ZonePlace& after)
    {
        ++zones;
        // A flag stays set once one zone has changed, so "kept" in the text means kept by every
        // mapped zone.
        keys |= after.lowKey != before.lowKey || after.highKey != before.highKey;
        roots |= after.rootKey != before.rootKey;
        velocities |= after.lowVelocity != before.lowVelocity || after.highVelocity != before.highVelocity;
        groups |= after.group != before.group;
    }

    std::string Describe() const
    {
        std::vector<std::string> changed, kept;
        for (const auto& [happened, what] : {std::pair{keys, "key ranges"}, std::pair{roots, "root keys"},
                                             std::pair{velocities, "velocity ranges"}, std::pair{groups, "groups"}})
            (happened ? changed : kept).emplace_back(what);
        const auto join = [](const std::vector<std::string>& parts) {
            std::string text;
            for (size_t i = 0; i < parts.size(); ++i)
                text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
            return text;
        };
        // With keys and roots moved on three zones: "3 zone(s) auto-mapped: key ranges and root
        // keys changed; velocity ranges and groups kept".
        std::string text = std::to_string(zones) + " zone(s) auto-mapped";
        if (!changed.empty()) text += ": " + join(changed) + " changed";
        if (!kept.empty()) text += (changed.empty() ? ": " : "; ") + join(kept) + " kept";
        return text;
    }
};

} // namespace map_editor_auto_map

bool SplitLastNameToken(std::string& name, std::string& token)
{
    using map_editor_auto_map::isDelimiter;
    while (!name.empty() && isDelimiter(name.back())) name.pop_back();
    // Nothing but delimiters was left; name is now empty and token untouched.
    if (name.empty()) return false;
    // For "Piano_C3_64" the scan stops at 9: the token is "64" and name shrinks to 8 characters,
    // "Piano_C3", without the delimiter, ready for the next call.
    size_t at = name.size();
    while (at > 0 && !isDelimiter(name[at - 1])) --at;
    // No delimiter, or only the first character: the whole rest.
    if (at <= 1) {
        token = at == 1 ? name.substr(1) : name;
        name.clear();
        return true;
    }
    token = name.substr(at);
    name.resize(at - 1);
    return true;
}

int32_t ParseNumberToken(const std::string& token)
{
    // Only the plain decimal spelling matches; "064", "128" and words all give 0, the same as "0".
    for (int32_t n = 0; n <= 127; ++n)
        if (token == std::to_string(n)) return n;
    return 0;
}

int32_t ParseNoteToken(const std::string& token)
{
    using namespace map_editor_auto_map;
    // Note names are tried before numbers: "Db3", "C#3" and "Cis3" all give 61, while "61" matches
    // no name and is read as a number.
    for (const auto* names : {&kSharpNames, &kFlatNames, &kGermanNames})
        for (int32_t key = 0; key <= 127; ++key)
            if (sameIgnoringCase(token, keyName(*names, key))) return key;
    return ParseNumberToken(token);
}

int32_t MapEditorModule::TokenizeTemplateName()
{
    // Reset first, so that a failed read leaves a count of 0 whatever tokens_ still holds.
    tokenCount_ = 0;
    BPath path;
    const std::string& stored = BAppSettings::Get().autoMappingFN;
    if (stored.empty() || !path.SetFromPersistentText(stored.c_str()) || path.IsEmpty()) return 0;
    std::string name = path.GetFileName().WithoutExtension().ToString();
    std::string token;
    while (tokenCount_ < kTokenSlots && SplitLastNameToken(name, token)) tokens_[size_t(tokenCount_++)] = token;
    return tokenCount_;
}

bool MapEditorModule::OpenAutoMapSetup()
{
    BProgram* p = program();
    if (setupOpen_ || p == nullptr) return false;
    // Without a current zone, the first selected zone that is not a user zone takes its place; if
    // there is none, the message below says so.
    if (p->GetZone(p->selectedZoneIndex) == nullptr)
        for (int32_t z = 0; z < p->GetZoneCount(); ++z)
            if (p->GetZone(z)->selected != 0 && p->GetZone(z)->userZone == 0) {
                p->selectedZoneIndex = z;
                break;
            }
    const BZone* zone = p->GetZone(p->selectedZoneIndex);
    const auto tell = [](const char* text) {
        BMessage::ShowMessageBox("", text, OV::GP::kIconError, OV::GP::kButtonsOK, OV::GP::kButtonOK);
        return false;
    };
    if (zone == nullptr) return tell("Please select a zone first.");
    if (zone->GetSample() == nullptr) return tell("This zone not suitable as a mapping template.");
    // TokenizeTemplateName reads its name from this setting, so it is stored before the call.
    BAppSettings::Get().autoMappingFN = zone->GetSample()->path.GetPersistentText().c_str();
    if (TokenizeTemplateName() == 0) return tell("This Zone's filename is not suitable as a mapping template.");
    bool applied = false;
    // The flag stays true once one Apply has mapped, even if a later one fails or the step is
    // undone from the dialog.
    const auto apply = [this, &applied] {
        const bool ran = AutoMapSelectedZones();
        applied |= ran;
        return ran;
    };
    AutoMappingDialog dialog(getResourceManager(), zone->GetSample()->path.GetFileName().ToString(),
                             {tokens_.begin(), tokens_.begin() + tokenCount_}, apply, [this] { return UndoLastStep(); });
    if (!dialog.IsReady()) return false;
    OV::UIA::WindowProperties properties;
    properties.setTitle(AutoMappingDialog::kTitle);
    // Set before the dialog runs: Apply calls AutoMapSelectedZones, which would otherwise ask for
    // this setup again while all roles are 0.
    setupOpen_ = true;
    RunDialogModalCounted(dialog, properties);
    setupOpen_ = false;
    notifyOwnInstrument();
    return applied;
}

int32_t MapEditorModule::AutoMapTargetGroup(int32_t zoneIndex, const std::string& name)
{
    const BProgram* p = program();
    if (p == nullptr || name.empty()) return -1;
    // The comparison is exact, case included, and the first match wins. A group made for one zone
    // is found here by the next zone with the same token, so it is made once.
    for (int32_t g = 0; g < p->GetGroupCount(); ++g)
        if (p->GetGroup(g)->name == name) return g == p->activeGroupIdx ? p->GetZone(zoneIndex)->groupIndex : g;
    // A new group with the current group's settings, named by the token.
    return GetEngine() != nullptr ? AddGroupLike(*GetEngine(), GetProgramIndex(), p->activeGroupIdx, name) : -1;
}

bool MapEditorModule::AutoMapSelectedZones()
{
    BEngineOperations* e = GetEngine();
    BProgram* p = program();
    if (e == nullptr || p == nullptr || p->GetZone(p->selectedZoneIndex) == nullptr) return false;
    const int32_t index = GetProgramIndex();
    BAppSettings& settings = BAppSettings::Get();
    // A 0 role means the position is not used, so with all of them 0 there is no token to map by.
    if (!setupOpen_ &&
        std::all_of(settings.automapToken.begin(), settings.automapToken.end(), [](int32_t r) { return r == 0; })) {
        // The setup's Apply maps (and records the step); closed without
        // it, nothing changed.
        return OpenAutoMapSetup();
    }
    {
        // The ranges, new groups and moves of all zones are one step.
        BUndoSteps::CompoundStep step(e->UndoSteps(), index, BEngineTypes::kUndoZonesAutoMapped);
        // Taken before zones change groups and restored after, as the group follow below goes by
        // the current zone.
        const KeptZoneSelection selection = KeptZoneSelection::Take(*p);
        e->SetStatusText(mapZonesByName(e, p, index));
        selection.Restore(*e, index, *p);
        // The current zone may have gone to another group.
        FollowCurrentZoneGroup(*e->GetOwnerEngine(), index);
        e->UpdateScripts(index);
    }
    // Comes after the block, so the undo step is closed by the time others are told.
    notifyOwnInstrument();
    return true;
}

std::string MapEditorModule::mapZonesByName(BEngineOperations* e, BProgram* p, int32_t index)
{
    using namespace map_editor_auto_map;
    const BAppSettings& settings = BAppSettings::Get();
    MappedChanges changes;
    for (int32_t z = 0; z < p->GetZoneCount(); ++z) {
        BZone* zone = p->GetZone(z);
        // Skips unselected and user zones, and those with no sample, which have no file name to
        // read.
        if (zone == nullptr || zone->selected == 0 || zone->userZone != 0 || zone->GetSample() == nullptr) continue;
        const ZonePlace before = ZonePlace::Of(*zone);
        std::array<std::string, kTokenSlots> tokens;
        int32_t count = 0;
        std::string name = zone->GetSample()->path.GetFileName().WithoutExtension().ToString();
        std::string token;
        while (count < kTokenSlots && SplitLastNameToken(name, token)) tokens[size_t(count++)] = token;
        NameValues values = readValues(tokens, count, settings.automapToken);
        // The sample's own root key beats a root token, and a single-key token too.
        if (settings.useMetaRootKey) values.root = zone->GetSample()->info.rootKey;
        // Keys without a token keep the zone's present range.
        const int32_t keptLow = zone->lowKey;
        const int32_t keptHigh = zone->highKey;
        const auto write = [&](BEngineTypes::eZonePar which, int32_t value) {
            e->ZoneOperations().SetZoneRangeValue(index, z, which, value, false,
                                                  &BEngineZoneOperations::NormalizeZoneRange);
        };
        // Opens the range first. Moving 60 to 72 up to 84 to 96 would otherwise set a low key
        // above the old high one, which could hold it back.
        write(BEngineTypes::kZoneLowKey, 0);
        write(BEngineTypes::kZoneHighKey, 127);
        // One key for both ends, over any low or high token: "C3" gives 60 to 60, with root 60
        // unless a root is already known.
        if (values.single) {
            values.low = values.high = values.single;
            if (!values.root) values.root = values.single;
        }
        write(BEngineTypes::kZoneLowKey, values.low.value_or(keptLow));
        write(BEngineTypes::kZoneHighKey, values.high.value_or(keptHigh));
        if (values.root) write(BEngineTypes::kZoneRootKey, *values.root);
        if (values.lowVelocity || values.highVelocity) {
            // Opened first, as the keys are, so that neither end is held
            // by the other's old value.
            const int32_t keptLowVelocity = zone->lowVelocity;
            const int32_t keptHighVelocity = zone->highVelocity;
            write(BEngineTypes::kZoneLowVelocity, 1);
            write(BEngineTypes::kZoneHighVelocity, 127);
            write(BEngineTypes::kZoneLowVelocity, values.lowVelocity.value_or(keptLowVelocity));
            write(BEngineTypes::kZoneHighVelocity, values.highVelocity.value_or(keptHighVelocity));
        }
        const int32_t target = AutoMapTargetGroup(z, values.group);
        if (target >= 0 && target != p->GetZone(z)->groupIndex) MoveZoneToGroup(*e->GetOwnerEngine(), index, z, target);
        // Reads the zone again after the writes, so the text reports what the engine took, not
        // what the name asked for.
        changes.Add(before, ZonePlace::Of(*p->GetZone(z)));
    }
    return changes.Describe();
}
