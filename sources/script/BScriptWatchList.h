#pragma once
// The variables of one script whose values go to the authoring tool's
// debugger. Filled while the script compiles and while its init callback
// runs (both off the audio thread); the audio thread only looks up.

#include <cstdint>
#include <map>
#include <memory>
#include <set>

class BScriptWatchList {
public:
    // Lists the variable as watched whole, dropping its element set; a set
    // that holds -1 stays.
    void WatchVariable(int32_t id);
    // Adds an element to a listed variable, making its set when it has none;
    // an unlisted variable stays unlisted.
    void WatchArrayIndex(int32_t id, int32_t index);
    // Index -1 asks whether the variable is watched whole.
    bool IsWatched(int32_t id, int32_t index) const;
    bool IsVariableWatched(int32_t id) const;
    bool IsListed(int32_t id) const { return entries_.count(id) != 0; }
    bool IsEmpty() const { return entries_.empty(); }
    void Clear() { entries_.clear(); }

    // Every report the list asks for: (id, -1) for a whole variable, else one
    // (id, element) per element.
    template <class Report>
    void ForEach(Report&& report) const
    {
        for (const auto& [id, elements] : entries_) {
            if (elements == nullptr) {
                report(id, -1);
                continue;
            }
            for (const int32_t element : *elements)
                report(id, element);
        }
    }

private:
    friend const std::set<int32_t>* FindWatchedIndexSet(const BScriptWatchList& list, int32_t id);
    // A null set: the whole variable.
    std::map<int32_t, std::unique_ptr<std::set<int32_t>>> entries_;
};

// The watched element indexes of a variable, ascending: null when it is not
// listed; an empty set (one shared by every such variable, alive until exit)
// when it is watched whole. Any thread; the pointer holds while the
// variable's entry is left alone.
const std::set<int32_t>* FindWatchedIndexSet(const BScriptWatchList& list, int32_t id);
