#include "vux/core/src/controls/ObjectBoxSearch.h"
#include "vux/core/src/controls/ObjectProvider.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace object_box_search_test {

namespace VUX = OV::VUX;

// Names with priorities (-1 for none).
class RankedProvider : public VUX::ObjectProvider {
public:
    RankedProvider(std::vector<std::string> names, std::vector<int32_t> priorities, bool sorted = false)
        : names_(std::move(names)), priorities_(std::move(priorities)), sorted_(sorted)
    {
    }
    std::string getObjectName(int32_t index) const override { return names_.at(static_cast<size_t>(index)); }
    int32_t getObjectCount() const override { return static_cast<int32_t>(names_.size()); }
    bool isSorted() const override { return sorted_; }
    int32_t getObjectPriority(int32_t index) const override { return priorities_.at(static_cast<size_t>(index)); }

private:
    std::vector<std::string> names_;
    std::vector<int32_t> priorities_;
    bool sorted_;
};

struct Found {
    std::vector<std::string> names;
    std::string current;
};

Found search(const VUX::ObjectProvider& provider, const std::string& text, VUX::ObjectBoxSearchRules rules = {})
{
    std::vector<int32_t> matches;
    int32_t current = -1;
    VUX::findObjectMatches(provider, VUX::splitSearchTerms(text), rules, matches, current);
    Found found;
    for (const int32_t object : matches) found.names.push_back(provider.getObjectName(object));
    if (current >= 0) found.current = found.names.at(static_cast<size_t>(current));
    return found;
}

Found search(const std::vector<std::string>& names, const std::string& text, VUX::ObjectBoxSearchRules rules = {},
             bool sorted = false)
{
    const VUX::ObjectProviderWithList<> provider(&names, sorted);
    return search(provider, text, rules);
}

using Names = std::vector<std::string>;

TEST(ObjectProvider, AListProviderServesItsNamesAndRefusesOthers)
{
    const Names none;
    const VUX::ObjectProviderWithList<> empty(&none);
    EXPECT_EQ(empty.getObjectCount(), 0);
    EXPECT_THROW(empty.getObjectName(0), std::out_of_range);
    const VUX::ObjectProviderWithList<> unset;
    EXPECT_EQ(unset.getObjectCount(), 0);
    EXPECT_THROW(unset.getObjectName(0), std::out_of_range);

    const Names two{"a", "b"};
    const VUX::ObjectProviderWithList<> list(&two, true);
    EXPECT_EQ(list.getObjectCount(), 2);
    EXPECT_EQ(list.getObjectName(1), "b");
    EXPECT_THROW(list.getObjectName(2), std::out_of_range);
    EXPECT_THROW(list.getObjectName(-1), std::out_of_range);
    EXPECT_TRUE(list.isSorted());
    EXPECT_EQ(list.getObjectIcon1(0), -1);
    EXPECT_EQ(list.getObjectIcon2(0), -1);
    EXPECT_EQ(list.getObjectPriority(0), -1);
}

TEST(ObjectBoxSearch, TheTextSplitsAtSpacesAndQuotesHoldPhrases)
{
    const struct {
        const char* text;
        Names terms;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"bass drum", {"bass", "drum"}},
        {"  bass   drum ", {"bass", "drum"}},
        {"\"bass drum\"", {"bass drum"}},
        {"'it\"s'", {"it\"s"}},
        {"\"\"", {}},
        {"kick \"bass drum\" dry", {"kick", "bass drum", "dry"}},
        {"kick'bass drum\"dry", {"kick", "bass drum", "dry"}},
        {"kick \"bass drum", {"kick"}},
        {"a\"\"b", {"a", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(VUX::splitSearchTerms(c.text), c.terms) << c.text;
}

TEST(ObjectBoxSearch, EveryTermMustBeInTheNameInAnyOrder)
{
    const Names names{"Snare Drum", "Bass Drum", "Drum Bass", "Bass Guitar", "Drumbass"};
    EXPECT_EQ(search(names, "drum bass").names, (Names{"Bass Drum", "Drum Bass", "Drumbass"}));
    EXPECT_EQ(search(names, "bass drum").names, (Names{"Bass Drum", "Drum Bass", "Drumbass"}));
    // A quoted phrase is one term: in that order with one space.
    const VUX::ObjectBoxSearchRules anywhere{false, true, 2};
    const Names phrased{"Deep Bass Drum", "Drum Bass", "Bass  Drum", "Bass Drum"};
    EXPECT_EQ(search(phrased, "\"bass drum\"", anywhere).names, (Names{"Bass Drum", "Deep Bass Drum"}));
    EXPECT_EQ(search(phrased, "deep \"bass drum\"").names, (Names{"Deep Bass Drum"}));
}

TEST(ObjectBoxSearch, OneTermMatchesAtTheStartUnlessInsideIsAllowedForLongTerms)
{
    const Names names{"Grand Piano", "Piano Soft", "piano"};
    EXPECT_EQ(search(names, "piano").names, (Names{"piano", "Piano Soft"}));
    const VUX::ObjectBoxSearchRules anywhere{false, true, 2};
    EXPECT_EQ(search(names, "piano", anywhere).names, (Names{"Grand Piano", "piano", "Piano Soft"}));
    // Of one byte, a term only matches at the start.
    EXPECT_EQ(search(names, "o", anywhere).names, (Names{}));
    EXPECT_EQ(search(names, "g", anywhere).names, (Names{"Grand Piano"}));
    // With the case rule on, the letters must agree.
    const VUX::ObjectBoxSearchRules exact{true, false, 2};
    EXPECT_EQ(search(names, "Piano", exact).names, (Names{"Piano Soft"}));
    EXPECT_EQ(search(Names{}, "piano").names, (Names{}));
}

TEST(ObjectBoxSearch, TheBestMatchIsAWholeNameThenAStartThenTheEarliestTerm)
{
    // A whole name beats an earlier name that only starts with the term.
    EXPECT_EQ(search(Names{"Piano Soft", "PIANO"}, "piano").current, "PIANO");
    // An inside match counts only while nothing matches at the start.
    const VUX::ObjectBoxSearchRules anywhere{false, true, 2};
    EXPECT_EQ(search(Names{"Grand Piano", "Upright Piano"}, "piano", anywhere).current, "Grand Piano");
    EXPECT_EQ(search(Names{"Grand Piano", "Piano Hall"}, "piano", anywhere).current, "Piano Hall");
    // With two terms, the name that starts with the first term wins, whatever the order.
    EXPECT_EQ(search(Names{"drum kit bass", "bass kit drum"}, "bass drum").current, "bass kit drum");
    EXPECT_EQ(search(Names{"bass kit drum", "drum kit bass"}, "bass drum").current, "bass kit drum");
    EXPECT_EQ(search(Names{"a bass drum", "the bass drum"}, "bass drum").current, "a bass drum");
    EXPECT_EQ(search(Names{"xx drum bass", "drum bass"}, "bass drum").current, "drum bass");
}

TEST(ObjectBoxSearch, PrioritiesRankExactMatchesBeforeTheirNames)
{
    EXPECT_EQ(search(RankedProvider({"Kick", "kick"}, {5, 2}), "kick").current, "kick");
    EXPECT_EQ(search(RankedProvider({"kick", "Kick"}, {2, 5}), "kick").current, "kick");
    // One without a priority: the names decide, the earlier of equal ones stays.
    EXPECT_EQ(search(RankedProvider({"kick", "KICK"}, {-1, 2}), "kick").current, "kick");
    EXPECT_EQ(search(RankedProvider({"kicks", "kickb"}, {-1, 2}), "kick").current, "kickb");
}

TEST(ObjectBoxSearch, UnsortedMatchesAreListedByNameWhateverTheCaseRule)
{
    const Names names{"ab", "aC", "aB"};
    const VUX::ObjectBoxSearchRules exact{true, false, 2};
    const Found found = search(names, "a", exact);
    EXPECT_EQ(found.names, (Names{"ab", "aB", "aC"}));
    // A sorted provider keeps its order.
    EXPECT_EQ(search(names, "a", exact, true).names, names);
    EXPECT_EQ(search(names, "a", {}, true).current, "ab") << "of equal names the earlier stays";
}

// A byte that is no UTF-8 ranks after every character: listed last, no throw.
TEST(ObjectBoxSearch, ANameThatIsNoUTF8IsListedAfterTheReadableOnes)
{
    Found found;
    ASSERT_NO_THROW(found = search(Names{"go\xFF", "good", "go\xC0\x80", "Gone"}, "go"));
    EXPECT_EQ(found.names, (Names{"Gone", "good", "go\xC0\x80", "go\xFF"}));
}

} // namespace object_box_search_test
