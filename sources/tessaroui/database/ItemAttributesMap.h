#pragma once
// The database items the user selected in the database tab, how many of them
// carry each attribute and each vendor, author and bank value, and the edits
// the user made to all of them that are not yet in the database. UI thread;
// the database takes its own lock.

#include "tessaroui/widgets/ItemSelectionTarget.h"
#include "tslibs/attributedb/AttributeValue.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace BRWS {

class ItemAttributesMap : public ItemSelectionTarget {
public:
    // The key names whose values are counted, in this order.
    static const std::vector<std::string>& infoKeyNames();

    ~ItemAttributesMap() override = default;

    virtual void setAttributeTicked(const std::string& text, bool on);
    virtual void setPropertyTicked(int32_t property, bool on);
    virtual void setListValueTicked(const std::string& keyPath, const std::string& text, bool on);
    virtual void selectOnly(int32_t item);
    virtual void addItem(int32_t item);
    // The item must be among the selected ones.
    virtual void removeItem(int32_t item);
    void clear() override;
    void setItems(const std::vector<int32_t>& ids) override;
    // Counts again after the database changed; pending edits stay.
    virtual void recount();

    void discardEdits();
    // Writes the pending edits into the database; they stay recorded.
    void commitEdits();
    // The pending value of a key for one item as a stored property, looked up
    // without adding: false when nothing is pending, true with -1 when the
    // value is not stored yet.
    bool getPendingProperty(int32_t item, int32_t key, int32_t& property) const;

    // What a ticked list shows for a value: 0 no selected item carries it,
    // 1 all do, 2 some do.
    enum Tick : int32_t { kTickNone = 0, kTickAll = 1, kTickSome = 2 };
    Tick attributeTick(const std::string& text) const;
    Tick propertyTick(int32_t key, int32_t property) const;

    int32_t itemCount = 0;
    std::map<std::string, int> attributeCounts;
    std::map<int, std::map<int, int>> propertyCounts;
    std::list<int32_t> items;
    std::map<std::string, uint8_t> attributeEdits;
    std::map<int, uint8_t> propertyEdits;
    std::map<int, std::map<int, OV::DB::AttributeValue>> perItemValueEdits;
    std::map<int, OV::DB::AttributeValue> valueEdits;
    std::map<int, std::map<std::string, uint8_t>> listValueEdits;
    bool modified = false;
    bool itemsSorted = true;

private:
    Tick tickOf(int count) const;
    void countItem(int32_t item, int step);
    void countAttribute(const std::string& text, int step);
    void countProperty(int32_t key, int32_t property, int step);
    void commitListValueEdits();
};

} // namespace BRWS
