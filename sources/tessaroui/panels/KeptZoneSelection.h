#pragma once
// The selected and current zones of an instrument, read once before a
// zone command moves zones between groups (a move or a new group
// may clear them) and put back after it. Interface thread.

#include <cstdint>
#include <vector>

class BEngineOperations;
class BProgram;

struct KeptZoneSelection {
    // The selected zones that are not a script's, and the current zone (-1: none).
    std::vector<int32_t> zones;
    int32_t current = -1;

    static KeptZoneSelection Take(const BProgram& program);
    // The zones selected again, the current one current again; a zone index
    // gone since is passed over.
    void Restore(BEngineOperations& engine, int32_t programIndex, BProgram& program) const;
};
