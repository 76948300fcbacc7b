/*
 * Wraps each changing operation of the base class so that listeners hear of it after the state is
 * complete. Each override calls the base version by name and then notifySelectionChanged, so
 * compound operations such as setItems give one notice, not one for each item. Listeners are kept
 * as plain pointers and not owned, so they must be removed before they are destroyed.
 */
#include "tessaroui/database/ItemSelectionManager.h"

namespace BRWS {

void ItemSelectionManager::setAttributeTicked(const std::string& text, bool on)
{
    ItemAttributesMap::setAttributeTicked(text, on);
    notifySelectionChanged();
}

void ItemSelectionManager::setPropertyTicked(int32_t property, bool on)
{
    ItemAttributesMap::setPropertyTicked(property, on);
    notifySelectionChanged();
}

void ItemSelectionManager::setListValueTicked(const std::string& keyPath, const std::string& text, bool on)
{
    ItemAttributesMap::setListValueTicked(keyPath, text, on);
    notifySelectionChanged();
}

void ItemSelectionManager::selectOnly(int32_t item)
{
    ItemAttributesMap::selectOnly(item);
    notifySelectionChanged();
}

void ItemSelectionManager::addItem(int32_t item)
{
    ItemAttributesMap::addItem(item);
    notifySelectionChanged();
}

void ItemSelectionManager::removeItem(int32_t item)
{
    ItemAttributesMap::removeItem(item);
    notifySelectionChanged();
}

void ItemSelectionManager::clear()
{
    if (itemCount == 0)
        return;
    ItemAttributesMap::clear();
    notifySelectionChanged();
}

void ItemSelectionManager::setItems(const std::vector<int32_t>& ids)
{
    ItemAttributesMap::setItems(ids);
    notifySelectionChanged();
}

void ItemSelectionManager::recount()
{
    ItemAttributesMap::recount();
    notifySelectionChanged();
}

void ItemSelectionManager::addListener(Listener* listener)
{
    listeners.insert(listener);
    listener->onSelectionChanged(*this);
}

void ItemSelectionManager::removeListener(Listener* listener)
{
    listeners.erase(listener);
}

// Walks a copy, as a listener that leaves or joins would change the set under the loop. The lookup
// compares pointers only, so one removed earlier in the round is skipped without being touched;
// one that joins has already been told by addListener.
void ItemSelectionManager::notifySelectionChanged()
{
    // A listener may leave while it is told.
    const std::set<Listener*> told = listeners;
    for (Listener* listener : told)
        if (listeners.count(listener))
            listener->onSelectionChanged(*this);
}

} // namespace BRWS
