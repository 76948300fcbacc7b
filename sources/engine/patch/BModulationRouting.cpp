/*
 * Keeps one ordered, duplicate-free list of routes and finds the listeners of a source in it by
 * binary search. An edit never changes the live list in place: it builds a complete second vector,
 * which Exchange swaps in. RefreshGroup compares a group's modulators with the list and chooses
 * between moving one route, Add, Remove and a rebuild through Replace. Edits read the list before
 * they exchange it, so two of them must not overlap.
 */
#include "engine/patch/BModulationRouting.h"

#include "engine/parblocks/BParExternalMod.h"
#include "engine/patch/BGroup.h"
#include "engine/sync/BAudioTaskQueue.h"

#include <algorithm>
#include <tuple>

namespace {

bool IsRoutedKind(int32_t kind)
{
    return kind == BParExternalMod::kPitchBend || kind == BParExternalMod::kChannelAftertouch ||
           kind == BParExternalMod::kController;
}

// A copy of the ordered `routes` (the audio thread keeps reading the list
// itself) in which `from` has become `to`: the entry takes the new key and
// the entries between its old and its new place shift by one, so the copy
// stays in order. `from` is in the list and `to` is not.
std::vector<BModulationRouting::Route> MovedRoute(const std::vector<BModulationRouting::Route>& routes,
                                                  const BModulationRouting::Route& from,
                                                  const BModulationRouting::Route& to)
{
    std::vector<BModulationRouting::Route> fresh(routes);
    // Both places are looked up before the entry is overwritten, because the search needs the list
    // still in order.
    const auto oldAt = std::lower_bound(fresh.begin(), fresh.end(), from, BModulationRouting::Before);
    const auto newAt = std::lower_bound(fresh.begin(), fresh.end(), to, BModulationRouting::Before);
    *oldAt = to;
    // `newAt` is counted with the old entry still in the list, so a move towards the end lands one
    // place before it. In A C E G, turning A into F gives places 0 and 3, and the rotation yields
    // C E F G. Turning G into B gives places 3 and 1, and yields A B C E.
    if (newAt > oldAt)
        std::rotate(oldAt, oldAt + 1, newAt);
    else
        std::rotate(newAt, oldAt, oldAt + 1);
    return fresh;
}

} // namespace

bool BModulationRouting::Before(const Route& a, const Route& b)
{
    // Type and key come first so that the listeners of one source lie side by side. All four
    // fields take part, so two routes that are unordered here are also equal, which the duplicate
    // checks rely on.
    return std::tie(a.type, a.key, a.group, a.slot) < std::tie(b.type, b.key, b.group, b.slot);
}

BModulationRouting::Route BModulationRouting::Normalised(int32_t type, int32_t key, int32_t group, int32_t slot)
{
    Route route;
    route.type = type;
    // A controller number keeps its low 8 bits, so 257 becomes 1. For other types the key is
    // dropped, so that lookups match whatever key the caller passes.
    route.key = type == BParExternalMod::kController ? static_cast<uint8_t>(key & 0xFF) : 0;
    route.group = group;
    route.slot = slot;
    return route;
}

void BModulationRouting::CollectGroupRoutes(const BGroup& group, int32_t groupIndex, std::vector<Route>& out)
{
    for (int32_t slot = 0; slot < BGroup::kExternalModulators; ++slot) {
        const BParExternalMod* block = group.externalModulators.Get(slot);
        // The slots the group builds a source for: a target and a source.
        if (block == nullptr || !BParExternalMod::IsPresentInArray(*block) ||
            block->sourceClass != BParExternalMod::kSource || !IsRoutedKind(block->sourceKind))
            continue;
        // Appended in slot order, which is not the order of Before; the routes must be sorted
        // before they are searched.
        out.push_back(Normalised(block->sourceKind, block->controllerNumber, groupIndex, slot));
    }
}

void BModulationRouting::Exchange(std::vector<Route>& fresh, BAudioTaskQueue* queue)
{
    if (queue == nullptr) {
        routes_.swap(fresh);
        return;
    }
    // The task refers to the caller's vector, so the call has to last until the task has run.
    // Swapping vectors only exchanges their buffers, so the audio thread neither allocates nor
    // frees.
    BAudioTaskQueue::Task task([this, &fresh] { routes_.swap(fresh); });
    queue->RunSync(task);
}

void BModulationRouting::Replace(std::vector<Route> routes, BAudioTaskQueue* queue)
{
    // Sorting comes first because std::unique drops only neighbouring duplicates.
    std::sort(routes.begin(), routes.end(), Before);
    routes.erase(std::unique(routes.begin(), routes.end()), routes.end());
    Exchange(routes, queue);
}

bool BModulationRouting::Add(int32_t type, int32_t key, int32_t group, int32_t slot, BAudioTaskQueue* queue)
{
    if (type >= kTypeLimit)
        return false;
    const Route route = Normalised(type, key, group, slot);
    const auto at = std::lower_bound(routes_.begin(), routes_.end(), route, Before);
    // The search stops at the first route not before the new one: either its equal or the place
    // where it belongs.
    if (at != routes_.end() && *at == route)
        return false;
    // A copy one longer: the audio thread keeps reading the old list.
    std::vector<Route> fresh;
    fresh.reserve(routes_.size() + 1);
    fresh.insert(fresh.end(), routes_.begin(), at);
    fresh.push_back(route);
    fresh.insert(fresh.end(), at, routes_.end());
    Exchange(fresh, queue);
    return true;
}

bool BModulationRouting::Remove(int32_t type, int32_t key, int32_t group, int32_t slot, BAudioTaskQueue* queue)
{
    if (type >= kTypeLimit)
        return false;
    const Route route = Normalised(type, key, group, slot);
    const auto at = std::lower_bound(routes_.begin(), routes_.end(), route, Before);
    if (at == routes_.end() || !(*at == route))
        return false;
    std::vector<Route> fresh;
    // The route was found, so the list holds at least one entry and the subtraction cannot wrap.
    fresh.reserve(routes_.size() - 1);
    fresh.insert(fresh.end(), routes_.begin(), at);
    fresh.insert(fresh.end(), at + 1, routes_.end());
    Exchange(fresh, queue);
    return true;
}

bool BModulationRouting::RefreshGroup(const BGroup& group, int32_t groupIndex, BAudioTaskQueue* queue)
{
    std::vector<Route> wanted;
    CollectGroupRoutes(group, groupIndex, wanted);
    std::sort(wanted.begin(), wanted.end(), Before);
    std::vector<Route> stale;
    // Only this group's routes can be stale; those of other groups are missing from `wanted` by
    // nature.
    for (const Route& route : routes_)
        if (route.group == groupIndex && !std::binary_search(wanted.begin(), wanted.end(), route, Before))
            stale.push_back(route);
    std::vector<Route> added;
    for (const Route& route : wanted)
        if (!std::binary_search(routes_.begin(), routes_.end(), route, Before))
            added.push_back(route);
    if (stale.size() + added.size() == 0)
        return false;
    // For example, slot 3 going from controller 1 to controller 11 leaves one stale and one added
    // route. The two searches above also guarantee what MovedRoute needs: the old route is listed
    // and the new one is not.
    if (stale.size() == 1 && added.size() == 1 && stale.front().slot == added.front().slot) {
        // One modulator turned to another source: its route moves in place.
        std::vector<Route> fresh = MovedRoute(routes_, stale.front(), added.front());
        Exchange(fresh, queue);
        return true;
    }
    if (stale.size() + added.size() == 1) {
        const Route& route = stale.empty() ? added.front() : stale.front();
        return stale.empty() ? Add(route.type, route.key, route.group, route.slot, queue)
                             : Remove(route.type, route.key, route.group, route.slot, queue);
    }
    // `wanted` also holds the group's unchanged routes, so all its old ones are left out here and
    // nothing is doubled. Replace restores the order.
    std::vector<Route> fresh;
    fresh.reserve(routes_.size() + wanted.size());
    for (const Route& route : routes_)
        if (route.group != groupIndex)
            fresh.push_back(route);
    fresh.insert(fresh.end(), wanted.begin(), wanted.end());
    Replace(std::move(fresh), queue);
    return true;
}

std::span<const BModulationRouting::Route> BModulationRouting::Listeners(int32_t type, int32_t key) const
{
    // The smallest group and slot sort before or level with any route of this source, so the
    // search lands on its first listener. Without one, the span is empty. It points into the list
    // itself and must not be kept across an exchange.
    const Route low = Normalised(type, key, INT32_MIN, INT32_MIN);
    const auto first = std::lower_bound(routes_.begin(), routes_.end(), low, Before);
    auto last = first;
    while (last != routes_.end() && last->type == low.type && last->key == low.key)
        ++last;
    return {first, last};
}
