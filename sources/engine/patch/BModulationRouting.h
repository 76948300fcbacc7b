#pragma once
// Which group modulator slots listen to which outside source (pitch bend,
// channel pressure, a controller), so that a controller change reaches its
// listeners without visiting every group. The audio thread reads the entries;
// editing threads build a new list and exchange it between two blocks, then
// free the old one themselves.

#include <cstdint>
#include <span>
#include <vector>

class BAudioTaskQueue;
class BGroup;

class BModulationRouting {
public:
    struct Route {
        int32_t slot = 0;  // external modulator slot of the group, 0..31
        int32_t group = 0; // group index in the instrument
        uint8_t key = 0;   // the controller number for controllers, else 0
        int32_t type = 0;  // the source kind of the external modulator
        bool operator==(const Route&) const = default;
    };
    // Source kinds above this are never routed.
    static constexpr int32_t kTypeLimit = 6;

    // Ordered by type, key, group and slot.
    static bool Before(const Route& a, const Route& b);

    // The routes of one group's external modulators: each slot in use whose
    // source is pitch bend, channel pressure or a controller.
    static void CollectGroupRoutes(const BGroup& group, int32_t groupIndex, std::vector<Route>& out);

    // Editing thread: the whole list replaced by `routes` (sorted here).
    void Replace(std::vector<Route> routes, BAudioTaskQueue* queue);
    // Editing thread; false when the type is 6 or more or the route is
    // already there (Add) or not there (Remove). Only controllers keep a key.
    bool Add(int32_t type, int32_t key, int32_t group, int32_t slot, BAudioTaskQueue* queue);
    bool Remove(int32_t type, int32_t key, int32_t group, int32_t slot, BAudioTaskQueue* queue);
    // Brings one group's routes in line with its modulators: a single change
    // is patched in, more replace the list once. True when anything changed.
    bool RefreshGroup(const BGroup& group, int32_t groupIndex, BAudioTaskQueue* queue);

    // Audio thread (or with processing stopped): the routes listening to
    // (type, key), ordered by group and slot.
    std::span<const Route> Listeners(int32_t type, int32_t key) const;
    const std::vector<Route>& Routes() const { return routes_; }

private:
    static Route Normalised(int32_t type, int32_t key, int32_t group, int32_t slot);
    // The list swapped in between two blocks (directly without a queue); the
    // old one leaves in `fresh`, freed by the caller's thread.
    void Exchange(std::vector<Route>& fresh, BAudioTaskQueue* queue);

    std::vector<Route> routes_;
};
