// The database tab's query: a change made while suspended shows once resumed,
// a later run wins over an earlier one still on its way, the search text's
// words, an empty database, and the runs a source change or an unchanged
// text cause.

#include "tessaroui/database/DatabaseQueryResult.h"
#include "tessaroui/database/tests/SoundsDatabase.h"

#include "uia/InvokeInGuiThread.h"

#include <gtest/gtest.h>

#include <future>

namespace database_query_result_test {

using namespace BRWS;
using OV::DB::Query;

class Results : public DatabaseQueryResult {
public:
    bool canQuery() const override { return true; }
    void onResult(const std::shared_ptr<Query::Vector::Worker>& result) override
    {
        ++runs;
        last = result;
    }
    int runs = 0;
    std::shared_ptr<Query::Vector::Worker> last;
};

class QueryResultOverSounds : public sounds_database::SoundsDatabaseTest {};

TEST_F(QueryResultOverSounds, AChangeMadeWhileSuspendedShowsOnceResumed)
{
    ASSERT_NO_FATAL_FAILURE(OpenWith());
    Results results;
    results.initialize();
    ASSERT_EQ(results.last->size(), 5);
    Query pianos = Query::hasAttribute("Piano/Keys");
    {
        QuerySuspension batch(results, false);
        results.addQuerySource(&pianos);
        EXPECT_EQ(results.runs, 1) << "noted, not run";
    }
    EXPECT_EQ(results.runs, 2);
    EXPECT_EQ(results.last->size(), 3) << "the change reached the results";
    {
        QuerySuspension batch(results, false);
        results.run(false);
        results.update(false);
    }
    EXPECT_EQ(results.runs, 3) << "an update and a run noted together run once";
    Query unregistered;
    results.removeQuerySource(&unregistered);
    EXPECT_EQ(results.runs, 4) << "removing what was not there still runs";
    results.setSearchText("GRAND");
    EXPECT_EQ(results.last->size(), 1);
    results.setSearchText("GRAND");
    EXPECT_EQ(results.runs, 5) << "the same text runs nothing";
}

// The database's thread is held while the search runs at once: the earlier
// query's answer, all five sounds, arrives after it and is not shown.
TEST_F(QueryResultOverSounds, AnAnswerToAnEarlierQueryDoesNotReplaceALaterOne)
{
    ASSERT_NO_FATAL_FAILURE(OpenWith());
    OV::UIA::InvokeInGuiThread::create();
    CreateDatabaseThread();
    Results results;
    results.initialize();
    std::promise<void> gate;
    PostDatabaseJob([held = gate.get_future().share()] { held.wait(); });
    results.run(true);
    results.setSearchText("GRAND");
    ASSERT_EQ(results.last->size(), 1);
    const int runs = results.runs;
    gate.set_value();
    while (PendingAsyncQueryCount() > 0)
        OV::UIA::InvokeInGuiThread::ProcessPending();
    EXPECT_EQ(results.runs, runs);
    EXPECT_EQ(results.last->size(), 1);
    DestroyDatabaseThread();
    OV::UIA::InvokeInGuiThread::ProcessPending();
    OV::UIA::InvokeInGuiThread::destroy();
}

TEST_F(QueryResultOverSounds, AQueryOverAnEmptyDatabaseShowsNothing)
{
    ASSERT_NO_FATAL_FAILURE(OpenWith(false));
    Results results;
    results.initialize();
    results.setSearchText("PIANO");
    ASSERT_NE(results.last, nullptr);
    EXPECT_EQ(results.last->size(), 0);
}

// The words of a text, each a full-text term, joined by And left to right.
std::vector<std::string> WordsOf(const Query& query)
{
    if (query.kind == Query::kFullText) return {query.text};
    if (query.kind != Query::kAnd) return {};
    std::vector<std::string> words = WordsOf(query.children.at(0));
    for (const std::string& word : WordsOf(query.children.at(1)))
        words.push_back(word);
    return words;
}

TEST(SearchText, WordsAndQuotedPhrases)
{
    using Words = std::vector<std::string>;
    const struct {
        const char* text;
        Words words;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"PIANO", {"PIANO"}},
        {"\"GRAND PIANO\" WARM", {"GRAND PIANO", "WARM"}},
        {"\"OPEN ENDED", {"\"OPEN", "ENDED"}},
        {"A \"\" B", {"A", "", "B"}},
        {"  LEAD  PAD ", {"LEAD", "PAD"}},
    };
    for (const auto& c : cases) {
        const Query query = searchTextQuery(c.text);
        if (c.words.empty()) {
            EXPECT_EQ(query.kind, Query::kAll) << c.text;
            continue;
        }
        EXPECT_EQ(WordsOf(query), c.words) << c.text;
    }
    const std::string huge(100000, 'x');
    EXPECT_EQ(WordsOf(searchTextQuery(huge)).size(), 1u);
}

} // namespace database_query_result_test
