#pragma once
// The selected items of the database tab with their counts and pending edits,
// telling its listeners once after every change.

#include "tessaroui/database/ItemAttributesMap.h"

#include <set>

namespace BRWS {

class ItemSelectionManager : public ItemAttributesMap {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void onSelectionChanged(ItemSelectionManager& manager) = 0;
    };

    void setAttributeTicked(const std::string& text, bool on) override;
    void setPropertyTicked(int32_t property, bool on) override;
    void setListValueTicked(const std::string& keyPath, const std::string& text, bool on) override;
    void selectOnly(int32_t item) override;
    void addItem(int32_t item) override;
    void removeItem(int32_t item) override;
    // Tells nothing when nothing was selected.
    void clear() override;
    void setItems(const std::vector<int32_t>& ids) override;
    void recount() override;

    // The new listener hears at once.
    void addListener(Listener* listener);
    void removeListener(Listener* listener);
    void notifySelectionChanged();

private:
    std::set<Listener*> listeners;
};

} // namespace BRWS
