/*
 * Turns typed text into search terms and finds the provider's objects whose names hold them. The
 * text is split first, and findObjectMatches then sends a single term and several terms down
 * different paths with different ranking. Both paths append object indices to the caller's list
 * and return a position in that list, not an object index, for the entry to highlight. With an
 * unsorted provider the list is then put in name order and that position is worked out again.
 */
#include "vux/core/src/controls/ObjectBoxSearch.h"

#include "gp/TextEncoding.h"
#include "vux/core/src/lists/TextCompare.h"

#include <algorithm>
#include <limits>

namespace OV::VUX {

namespace {

constexpr size_t kNotFound = std::string::npos;

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

// Where the term lies in the name: 0 when the name starts with it, else its
// first occurrence when `inside` allows one; kNotFound otherwise.
size_t termPosition(const std::string& name, const std::string& term, bool caseSensitive, bool inside)
{
    if (name.size() >= term.size() && GP::utf8MatchLength(name, 0, term, caseSensitive) >= term.size()) return 0;
    if (!inside) return kNotFound;
    return caseSensitive ? name.find(term) : GP::findCaseInsensitive(name, term, 0);
}

// Compares objects by their position in the match list. It holds a reference to the list the
// search is still filling, so it works with positions, which stay valid when push_back moves the
// storage.
class MatchRanking {
public:
    MatchRanking(const ObjectProvider& provider, bool caseSensitive, std::vector<int32_t>& matches)
        : provider_(provider), caseSensitive_(caseSensitive), matches_(matches)
    {
    }

    std::string nameAt(int32_t position) const { return provider_.getObjectName(matches_[static_cast<size_t>(position)]); }
    bool nameBefore(const std::string& name, int32_t position) const
    {
        return CompareUtf8(name, nameAt(position), caseSensitive_) < 0;
    }
    // Priorities decide when both objects have different ones; the names otherwise.
    bool goesBefore(int32_t object, const std::string& name, int32_t position) const
    {
        const int32_t other = matches_[static_cast<size_t>(position)];
        const int32_t mine = provider_.getObjectPriority(object);
        const int32_t theirs = provider_.getObjectPriority(other);
        // Priorities 2 and 5 put the 2 first; 2 against -1, or 2 against 2, falls through to the
        // names.
        if (mine != -1 && theirs != -1 && mine != theirs) return mine < theirs;
        return nameBefore(name, position);
    }
    void keepBest(int32_t& best, int32_t position, int32_t object, const std::string& name) const
    {
        // On a full tie the earlier position stays, since neither object then goes before the
        // other.
        if (best == -1 || goesBefore(object, name, best)) best = position;
    }

private:
    const ObjectProvider& provider_;
    bool caseSensitive_;
    std::vector<int32_t>& matches_;
};

int32_t matchOneTerm(const ObjectProvider& provider, const std::string& term, const ObjectBoxSearchRules& rules,
                     std::vector<int32_t>& matches)
{
    const MatchRanking ranking(provider, rules.caseSensitive, matches);
    const bool inside = rules.matchAnywhere && term.size() >= rules.minAnywhereLength;
    int32_t exact = -1;
    int32_t prefix = -1;
    int32_t current = -1;
    for (int32_t object = 0, count = provider.getObjectCount(); object < count; ++object) {
        const std::string name = provider.getObjectName(object);
        const size_t at = termPosition(name, term, rules.caseSensitive, inside);
        if (at == kNotFound) continue;
        matches.push_back(object);
        const auto position = static_cast<int32_t>(matches.size() - 1);
        // Three tiers: the whole name, its start, its inside. With inside matches allowed, the
        // term ab against the names cab, abc and ab gives positions 0, 1 and 2, and current moves
        // from 0 to 1 to 2. An inside match counts only while both better tiers are empty.
        if (term.size() == name.size()) ranking.keepBest(exact, position, object, name);
        else if (at == 0) ranking.keepBest(prefix, position, object, name);
        else if (exact == -1 && prefix == -1) ranking.keepBest(current, position, object, name);
        if (exact != -1) current = exact;
        else if (prefix != -1) current = prefix;
    }
    return current;
}

// Every term must be in the name; the term found earliest ranks the object,
// and of equal ranks a name that starts with its term wins.
int32_t matchSeveralTerms(const ObjectProvider& provider, const std::vector<std::string>& terms,
                          const ObjectBoxSearchRules& rules, std::vector<int32_t>& matches)
{
    const MatchRanking ranking(provider, rules.caseSensitive, matches);
    size_t bestRank = std::numeric_limits<size_t>::max();
    int32_t prefix = -1;
    int32_t current = -1;
    std::vector<size_t> positions(terms.size());
    for (int32_t object = 0, count = provider.getObjectCount(); object < count; ++object) {
        const std::string name = provider.getObjectName(object);
        bool all = true;
        for (size_t t = 0; t < terms.size() && all; ++t) {
            // Inside matches are allowed here whatever matchAnywhere and minAnywhereLength say.
            // The loop stops at the first missing term and the object is then skipped, so
            // positions left over from an earlier name are not read.
            positions[t] = termPosition(name, terms[t], rules.caseSensitive, true);
            all = positions[t] != kNotFound;
        }
        if (!all) continue;
        matches.push_back(object);
        const auto position = static_cast<int32_t>(matches.size() - 1);
        // The rank is the index of the term that comes first in the name. For the terms red and
        // car, the name "red car" gives positions 0 and 4 and rank 0, while "car red" gives 4 and
        // 0 and rank 1; the lower rank is better.
        const auto rank = static_cast<size_t>(std::min_element(positions.begin(), positions.end()) - positions.begin());
        const bool atStart = positions[rank] == 0;
        if (rank < bestRank) {
            bestRank = rank;
            current = position;
            if (atStart) prefix = position;
        } else if (rank == bestRank) {
            int32_t& best = atStart ? prefix : current;
            // Unlike the single-term search, this compares names alone and does not ask for
            // priorities.
            if (best == -1 || ranking.nameBefore(name, best)) best = position;
        }
        if (prefix != -1) current = prefix;
    }
    return current;
}

} // namespace

std::vector<std::string> splitSearchTerms(const std::string& text)
{
    // The length check keeps a bare pair of quotes from becoming an empty term.
    if (text.size() >= 3 && isQuote(text.front()) && text.back() == text.front())
        return {text.substr(1, text.size() - 2)};
    std::vector<std::string> terms;
    std::string term;
    bool inPhrase = false;
    const auto keep = [&] {
        if (!term.empty()) terms.push_back(term);
        term.clear();
    };
    for (const char c : text) {
        if (inPhrase) {
            if (isQuote(c)) {
                keep();
                inPhrase = false;
            } else {
                term += c;
            }
        } else if (c == ' ') {
            keep();
        } else if (isQuote(c)) {
            keep();
            inPhrase = true;
        } else {
            term += c;
        }
    }
    if (!inPhrase) keep();
    return terms;
}

void findObjectMatches(const ObjectProvider& provider, const std::vector<std::string>& terms,
                       const ObjectBoxSearchRules& rules, std::vector<int32_t>& matches, int32_t& currentMatch)
{
    matches.clear();
    currentMatch = -1;
    if (terms.empty() || provider.getObjectCount() <= 0) return;
    currentMatch = terms.size() == 1 ? matchOneTerm(provider, terms.front(), rules, matches)
                                     : matchSeveralTerms(provider, terms, rules, matches);
    if (currentMatch < 0 || matches.size() < 2 || provider.isSorted()) return;
    // Shown by name whatever the case rule; the highlight follows its object.
    const int32_t chosen = matches[static_cast<size_t>(currentMatch)];
    // The names are fetched once, ahead of the sort, and objects with equal names keep provider
    // order. Objects 4, 7 and 9 named c, a and b with currentMatch 0 become 7, 9 and 4 with
    // currentMatch 2.
    std::vector<std::pair<std::string, int32_t>> named;
    named.reserve(matches.size());
    for (const int32_t object : matches) named.emplace_back(provider.getObjectName(object), object);
    std::stable_sort(named.begin(), named.end(),
                     [](const auto& a, const auto& b) { return CompareUtf8(a.first, b.first, false) < 0; });
    for (size_t i = 0; i < named.size(); ++i) {
        matches[i] = named[i].second;
        if (named[i].second == chosen) currentMatch = static_cast<int32_t>(i);
    }
}

} // namespace OV::VUX
