/*
 * Picks the set and tree definitions that fit a vocabulary and its chosen classes. Sets are
 * gathered as keys first and then resolved to definitions; trees are copied one by one, and each
 * copy's level names are filled from the members of a database set. The "Type" tree is the special
 * case: its names depend on the vocabulary and may join several sets.
 */
#include "tslibs/attributedb/DefinitionLookups.h"

#include "tslibs/attributedb/Database.h"

namespace OV::DB {

namespace {

constexpr const char* kSoundVocabulary = "Sound";
constexpr const char* kMidiVocabulary = ".MID";
constexpr const char* kTypeTree = "Type";

std::vector<std::string> membersOfSet(const std::string& title)
{
    Database& db = Database::instance();
    const int32_t set = db.findSet(title);
    // A missing set and a set without members look the same to the callers: an empty list.
    return set < 0 ? std::vector<std::string>() : db.getSetMembers(set);
}

} // namespace

bool collectClassDefinitions(const VocabularySelection& selection, std::vector<SetDefinition>& out, bool editableOnly)
{
    AttributeDefinitions& definitions = attributeDefinitions();
    std::set<std::string> keys = definitions.globalSets();
    const auto byApplyTo = definitions.setsByApplyTo();
    auto addApplying = [&](const std::string& type) {
        const auto found = byApplyTo.find(type);
        if (found != byApplyTo.end())
            keys.insert(found->second.begin(), found->second.end());
    };
    addApplying(selection.vocabulary);
    if (selection.vocabulary == kSoundVocabulary)
        for (const std::string& name : selection.classNames)
            addApplying(name);
    const auto sets = definitions.setDefinitions();
    std::set<std::string> titles;
    for (const std::string& key : keys) {
        const auto found = sets.find(key);
        if (found == sets.end() || (editableOnly && !found->second.allowEdit))
            continue;
        // The first key in order wins a title. Sets skipped above have not claimed theirs, so an
        // editable set still gets through behind a locked one of the same title.
        if (!titles.insert(found->second.title).second)
            continue;
        out.push_back(found->second);
    }
    // Tells whether keys applied, not whether anything was appended: it is true even when the
    // filters dropped every set.
    return !keys.empty();
}

bool collectTreeDefinitions(const VocabularySelection& selection, std::vector<TreeDefinition>& out, bool editableOnly)
{
    out.clear();
    const bool sound = selection.vocabulary == kSoundVocabulary;
    for (const TreeDefinition& tree : attributeDefinitions().treeDefinitions()) {
        if (editableOnly && !tree.allowEdit)
            continue;
        TreeDefinition g = tree;
        // Each copy gets names of its own: the table's entry stays as read.
        g.levelNames = std::make_shared<std::vector<std::string>>();
        if (g.title != kTypeTree) {
            if (!g.applyTo.empty() && selection.classNames.count(g.applyTo) == 0)
                continue;
            *g.levelNames = membersOfSet(g.first);
        } else if (!sound) {
            if (selection.vocabulary != kMidiVocabulary)
                continue;
            g.first = kMidiVocabulary;
            g.second = kMidiVocabulary;
            *g.levelNames = membersOfSet(kMidiVocabulary);
        } else {
            // Instrument has to come first because it assigns, while the others append. Instrument
            // and Effect together give first "Instrument", second "InstrumentEffect" and the
            // members of both sets in that order.
            for (const char* name : {"Instrument", "Effect", "MIDI"}) {
                if (selection.classNames.count(name) == 0)
                    continue;
                const std::vector<std::string> members = membersOfSet(name);
                if (std::string(name) == "Instrument") {
                    g.first = name;
                    g.second = name;
                    *g.levelNames = members;
                } else {
                    if (g.first.empty())
                        g.first = name;
                    g.second += name;
                    g.levelNames->insert(g.levelNames->end(), members.begin(), members.end());
                }
            }
            // Reached when none of the three classes is chosen, or when their sets hold no
            // members; this also replaces names built up in the loop.
            if (g.levelNames->empty()) {
                g.first = "Instrument";
                g.second = "Instrument";
                *g.levelNames = membersOfSet("Instrument");
            }
        }
        out.push_back(std::move(g));
    }
    return true;
}

} // namespace OV::DB
