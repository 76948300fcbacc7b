/*
 * Keeps a running tally of what the selected items carry and records edits until they are
 * committed. Adding or removing an item sends what the database holds for it through countItem
 * with a step of 1 or -1, and the tick queries compare the resulting counts with itemCount.
 * Ticking an attribute or property records the edit and also overwrites its count, so the counts
 * can run ahead of the database until recount reads it again. commitEdits writes the recorded
 * edits but touches neither the counts nor the records.
 */
#include "tessaroui/database/ItemAttributesMap.h"

#include "tslibs/attributedb/Database.h"

#include <algorithm>
#include <set>

namespace BRWS {

using OV::DB::AttributeValue;

namespace {

OV::DB::Database& db()
{
    return OV::DB::Database::instance();
}

bool isEmptyValue(const AttributeValue& value)
{
    switch (value.kind) {
    case AttributeValue::kNone: return true;
    case AttributeValue::kText: return value.string.empty();
    case AttributeValue::kTextList: return value.list.empty();
    // A value of another kind, such as a date, counts as filled whatever it holds.
    default: return false;
    }
}

std::vector<std::string> sortedUnique(std::vector<std::string> texts)
{
    // std::unique drops only equal neighbours, so the texts have to be sorted first.
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
}

} // namespace

const std::vector<std::string>& ItemAttributesMap::infoKeyNames()
{
    static const std::vector<std::string> names{OV::DB::kKeyVendor, OV::DB::kKeyAuthor, OV::DB::kKeyBank};
    return names;
}

// Counts one carrier more or less of a text. An entry that falls to 0 is erased, so a text missing
// from the map means that nobody carries it; taking away an unknown text does nothing.
void ItemAttributesMap::countAttribute(const std::string& text, int step)
{
    if (step > 0) {
        ++attributeCounts[text];
        return;
    }
    const auto found = attributeCounts.find(text);
    if (found != attributeCounts.end() && --found->second < 1)
        attributeCounts.erase(found);
}

void ItemAttributesMap::countProperty(int32_t key, int32_t property, int step)
{
    if (step > 0) {
        ++propertyCounts[key][property];
        return;
    }
    const auto ofKey = propertyCounts.find(key);
    if (ofKey == propertyCounts.end())
        return;
    const auto found = ofKey->second.find(property);
    if (found != ofKey->second.end() && --found->second < 1)
        ofKey->second.erase(found);
    // The key goes with its last property, so no key is left with an empty map.
    if (ofKey->second.empty())
        propertyCounts.erase(ofKey);
}

// Adds or takes away everything the item carries in the database at this moment. Taking away
// balances an earlier adding only if the item's data has not changed in between; after such a
// change, recount is the way to correct counts.
void ItemAttributesMap::countItem(int32_t item, int step)
{
    for (const std::string& text : db().getItemAttributes(item))
        countAttribute(text, step);
    bool componentsSeen = false;
    const auto& infoKeys = infoKeyNames();
    for (const int32_t property : db().getItemProperties(item)) {
        const std::string keyName = db().getKeyName(db().getPropertyKey(property));
        const bool isComponents = keyName == OV::DB::kKeyComponents;
        const bool isInfo = std::find(infoKeys.begin(), infoKeys.end(), keyName) != infoKeys.end();
        // Passes over whatever is neither an info key nor the first components property, before
        // its value is fetched.
        if ((!isComponents || componentsSeen) && !isInfo)
            continue;
        const AttributeValue value = db().getPropertyValue(property);
        if (isComponents) {
            // Only the first one: an item lists its parts once.
            componentsSeen = true;
            if (value.kind == AttributeValue::kTextList)
                for (const std::string& text : value.list)
                    countAttribute(text, step);
        } else if (!isEmptyValue(value)) {
            countProperty(db().lookupPropertyKey(keyName), property, step);
        }
    }
}

void ItemAttributesMap::addItem(int32_t item)
{
    countItem(item, 1);
    items.push_back(item);
    itemsSorted = false;
    ++itemCount;
}

// Erasing leaves the order of the others as it was, so itemsSorted stays valid. An item that is
// not selected changes nothing.
void ItemAttributesMap::removeItem(int32_t item)
{
    const auto found = std::find(items.begin(), items.end(), item);
    if (found == items.end())
        return;
    countItem(item, -1);
    items.erase(found);
    --itemCount;
}

void ItemAttributesMap::clear()
{
    // Edits are dropped only when modified is set, so code that fills the public edit maps
    // directly must set it as well.
    if (modified)
        discardEdits();
    attributeCounts.clear();
    propertyCounts.clear();
    items.clear();
    itemCount = 0;
    itemsSorted = true;
}

// The calls name the base class to get past the virtual overrides: a derived class that announces
// each change then does so once for the whole operation. setItems does the same.
void ItemAttributesMap::selectOnly(int32_t item)
{
    ItemAttributesMap::clear();
    ItemAttributesMap::addItem(item);
}

// Moves from the old selection to the new one by the cheaper route: a fresh start if fewer than
// half of the old items remain, otherwise only the differences. With 10 old items, 4 in common
// give 8 < 10 and a rebuild, while 5 give 10 and the differences. Pending edits are dropped on
// both routes.
void ItemAttributesMap::setItems(const std::vector<int32_t>& ids)
{
    if (!items.empty() && !itemsSorted) {
        items.sort();
        itemsSorted = true;
    }
    const std::set<int32_t> wanted(ids.begin(), ids.end());
    size_t common = 0;
    for (const int32_t item : items)
        common += wanted.count(item);
    if (items.empty() || 2 * common < items.size()) {
        ItemAttributesMap::clear();
        for (const int32_t item : ids)
            ItemAttributesMap::addItem(item);
        return;
    }
    if (modified) {
        // The ticks moved the counts: back to what the items carry.
        discardEdits();
        ItemAttributesMap::recount();
    }
    // Copies are walked here because removeItem and addItem change items during the loops.
    const std::set<int32_t> old(items.begin(), items.end());
    for (const int32_t item : old)
        if (!wanted.count(item))
            ItemAttributesMap::removeItem(item);
    for (const int32_t item : wanted)
        if (!old.count(item))
            ItemAttributesMap::addItem(item);
}

// Counts come from the database alone, so a pending tick stops showing in them until it has been
// committed and counted again.
void ItemAttributesMap::recount()
{
    attributeCounts.clear();
    propertyCounts.clear();
    for (const int32_t item : items)
        countItem(item, 1);
}

// The count takes the value it would have after a commit: with 5 items of which 2 carry the text,
// ticking sets 5 and the tick shows all, unticking erases the entry and shows none.
void ItemAttributesMap::setAttributeTicked(const std::string& text, bool on)
{
    attributeEdits[text] = on ? 1 : 0;
    if (on)
        attributeCounts[text] = itemCount;
    else
        attributeCounts.erase(text);
    modified = true;
}

void ItemAttributesMap::setPropertyTicked(int32_t property, bool on)
{
    propertyEdits[property] = on ? 1 : 0;
    const int32_t key = db().getPropertyKey(property);
    // The whole map of the key is replaced, so its other values show as carried by nobody.
    if (on)
        propertyCounts[key] = {{property, itemCount}};
    else
        propertyCounts.erase(key);
    modified = true;
}

// Only records the edit; unlike the other two ticks it leaves the counts alone. A later tick of
// the same text overwrites the earlier one.
void ItemAttributesMap::setListValueTicked(const std::string& keyPath, const std::string& text, bool on)
{
    listValueEdits[db().lookupPropertyKey(keyPath)][text] = on ? 1 : 0;
    modified = true;
}

void ItemAttributesMap::discardEdits()
{
    attributeEdits.clear();
    propertyEdits.clear();
    perItemValueEdits.clear();
    valueEdits.clear();
    listValueEdits.clear();
    modified = false;
}

// A value set for this very item goes before one set for all items, matching commitEdits, which
// writes the per-item values last. Ticks are not consulted, and property is left untouched when
// the result is false.
bool ItemAttributesMap::getPendingProperty(int32_t item, int32_t key, int32_t& property) const
{
    const AttributeValue* value = nullptr;
    if (const auto ofKey = perItemValueEdits.find(key); ofKey != perItemValueEdits.end())
        if (const auto ofItem = ofKey->second.find(item); ofItem != ofKey->second.end())
            value = &ofItem->second;
    if (value == nullptr)
        if (const auto found = valueEdits.find(key); found != valueEdits.end())
            value = &found->second;
    if (value == nullptr)
        return false;
    property = db().findProperty(key, *value);
    return true;
}

ItemAttributesMap::Tick ItemAttributesMap::tickOf(int count) const
{
    // Tested first so that an empty selection gives none: with itemCount 0, a count of 0 would
    // otherwise pass as all.
    if (count <= 0)
        return kTickNone;
    return count >= itemCount ? kTickAll : kTickSome;
}

ItemAttributesMap::Tick ItemAttributesMap::attributeTick(const std::string& text) const
{
    const auto found = attributeCounts.find(text);
    return tickOf(found == attributeCounts.end() ? 0 : found->second);
}

ItemAttributesMap::Tick ItemAttributesMap::propertyTick(int32_t key, int32_t property) const
{
    const auto ofKey = propertyCounts.find(key);
    if (ofKey == propertyCounts.end())
        return kTickNone;
    const auto found = ofKey->second.find(property);
    return tickOf(found == ofKey->second.end() ? 0 : found->second);
}

namespace {

// A value of none takes the key off the item: the edit cleared the field.
void storeValue(int32_t item, int32_t key, const AttributeValue& value)
{
    if (value.kind == AttributeValue::kNone)
        db().removeKeyFromItem(item, key);
    else
        db().addPropertyToItem(item, db().findOrAddProperty(key, value));
}

} // namespace

// Merges the ticks into each item's own list instead of replacing it, so texts that were not
// ticked survive. A stored list of A and B with C ticked and A unticked becomes B and C. A text is
// either added or removed, never both, as the edits hold one state for each.
void ItemAttributesMap::commitListValueEdits()
{
    for (const auto& [key, edits] : listValueEdits) {
        std::set<std::string> added, removed;
        for (const auto& [text, on] : edits)
            (on ? added : removed).insert(text);
        for (const int32_t item : items) {
            const int32_t stored = db().getItemPropertyOfKey(item, key);
            AttributeValue value = stored < 0 ? AttributeValue() : db().getPropertyValue(stored);
            bool changed = false;
            if (!added.empty()) {
                // A value that is neither a list nor none is left as it is.
                if (value.kind == AttributeValue::kTextList) {
                    value.list.insert(value.list.end(), added.begin(), added.end());
                    value.list = sortedUnique(std::move(value.list));
                    changed = true;
                } else if (value.kind == AttributeValue::kNone) {
                    value = AttributeValue::textList({added.begin(), added.end()});
                    changed = true;
                }
            }
            if (!removed.empty() && value.kind == AttributeValue::kTextList) {
                std::vector<std::string> kept;
                for (const std::string& text : sortedUnique(std::move(value.list)))
                    if (!removed.count(text))
                        kept.push_back(text);
                value.list = std::move(kept);
                changed = true;
            }
            if (!changed)
                continue;
            // A list that lost its last text takes the key off the item rather than being stored
            // empty.
            if (value.list.empty())
                db().removeKeyFromItem(item, key);
            else
                db().setItemProperty(item, key, value);
        }
    }
}

// The order decides which edit has the last word on a key: list ticks come after property ticks,
// then values for all items, then values for single items. The first four go to the items selected
// now, including ones added after the edit was made; the last go to the items they were recorded
// for.
void ItemAttributesMap::commitEdits()
{
    for (const auto& [text, on] : attributeEdits)
        for (const int32_t item : items) {
            if (on)
                db().addAttributeToItem(item, text);
            else
                db().removeAttributeFromItem(item, text);
        }
    for (const auto& [property, on] : propertyEdits)
        for (const int32_t item : items) {
            if (on)
                db().addPropertyToItem(item, property);
            else
                db().removePropertyFromItem(item, property);
        }
    commitListValueEdits();
    for (const auto& [key, value] : valueEdits)
        for (const int32_t item : items)
            storeValue(item, key, value);
    for (const auto& [key, ofItems] : perItemValueEdits)
        for (const auto& [item, value] : ofItems)
            storeValue(item, key, value);
}

} // namespace BRWS
