// Instrument data of the second-generation text patch outside the group and
// zone tree: script slots, morph layers and morph maps.

#include "formats/patch/Ts2ObjectReaders.h"

#include "engine/parblocks/BParScript.h"
#include "engine/patch/BDyxMorphGroup.h"
#include "engine/patch/BDyxMorphMap.h"

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

int32_t ReadTs2Script(BParScript& slot, const Ts2AttrList& list)
{
    slot.textList.clear();
    slot.readMarker = true;
    slot.linkedFileName.clear();
    uint16_t version = 0; // the slot keeps none
    std::string source, description, password;
    bool bypass = slot.IsBypassed();
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        s.Version(version);
        s.Text("sourceText", source);
        s.Flag("sourceEditorOpen", slot.storedFlagC);
        s.Flag("touchedButNotApplied", slot.edited);
        s.Flag("bypass", bypass);
        s.Text("password", password);
        s.Text("description", description);
        s.Text("textFileName", slot.linkedFileName);
        const char* name = nullptr;
        if (const char* value = s.TakePrefixed("persistent_var_", name))
            slot.textList.emplace_back((std::string(name) + " " + value).c_str());
    });
    slot.text = source.c_str();
    slot.textA = description.c_str();
    slot.SetBypass(bypass);
    // Only the digest of the password is kept; the text goes with this list.
    slot.SetPassword(password.c_str());
    slot.stateValid = false;
    slot.applyPending = true;
    return consumed;
}

int32_t ReadTs2MorphGroup(BDyxMorphGroup& group, const Ts2AttrList& list)
{
    uint16_t version = 0; // the layer keeps none
    std::string name;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        s.Version(version);
        s.Int("id", group.id);
        s.Text("name", name);
        s.Real("smoothing", group.smoothing);
        s.Real("left", group.left);
        s.Real("right", group.right);
        s.Flag("tonal", group.tonal);
        s.Int("rootKeyShift", group.rootKeyShift);
    });
    group.name = name;
    return consumed;
}

int32_t ReadTs2MorphMap(BDyxMorphMap& map, const Ts2AttrList& list)
{
    static const Ts2PairScan::Word kTypes[] = {{"velocity", BDyxMorphMap::kVelocityMap},
                                               {"articulation", BDyxMorphMap::kArticulationMap}};
    uint16_t version = 0; // the map keeps none
    std::string name;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        s.Version(version);
        s.Choice("type", kTypes, std::size(kTypes), map.mapType);
        s.Int("id", map.id);
        s.Text("name", name);
        for (int32_t i = 0; i < BDyxMorphMap::kMaxLayers; ++i) {
            char key[32];
            std::snprintf(key, sizeof key, "morph_group_id_%d", i);
            s.Int(key, map.layerIds[static_cast<size_t>(i)]);
        }
    });
    map.name = name;
    return consumed;
}
