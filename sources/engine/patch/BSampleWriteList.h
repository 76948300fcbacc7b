#pragma once
// What a save hands the sample writer: one entry per distinct sample path
// with the zones that play it, and where the sample ended up.

#include "formats/files/BPath.h"

#include <vector>

class BZone;

class BSampleWriteList {
public:
    struct Entry {
        std::vector<BZone*> zones;
        BPath samplePath;   // what the zones refer to now
        BPath mappedTarget; // the caller's chosen target; empty: the writer names it
        BPath resultPath;   // where the sample was written
    };
    // An impulse response file of a convolution effect and where it was written.
    struct IrReference {
        BPath source;
        BPath target;
    };

    // Adds the zone to the entry of its sample path (a new entry at the end
    // for a path not listed yet). A zone without a sample is listed under the
    // empty path, so that the writer counts it missing.
    Entry& AddZone(BZone* zone, const BPath& samplePath)
    {
        for (Entry& entry : entries_) {
            if (entry.samplePath == samplePath) {
                entry.zones.push_back(zone);
                return entry;
            }
        }
        Entry& entry = entries_.emplace_back();
        entry.zones.push_back(zone);
        entry.samplePath = samplePath;
        return entry;
    }

    std::vector<Entry>& Entries() { return entries_; }
    const std::vector<Entry>& Entries() const { return entries_; }
    bool IsEmpty() const { return entries_.empty(); }

private:
    std::vector<Entry> entries_;
};
