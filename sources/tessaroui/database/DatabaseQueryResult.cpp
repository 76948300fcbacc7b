/*
 * Builds the database tab's query and runs it. Each source owns its term and registers a pointer
 * to it; update() joins copies of these terms into currentQuery, and run() adds the extra
 * conditions and the ordering before it queries. While the result is suspended both only note that
 * they were asked for, and resumePending() makes up for it.
 */
#include "tessaroui/database/DatabaseQueryResult.h"

#include "tessaroui/database/DatabaseStartup.h"

namespace BRWS {

// Splits at blanks, but a quote that starts a word takes everything up to the closing quote. So
// kick "deep bass" gives two terms, kick and deep bass, while an unclosed "deep bass gives "deep
// and bass, the quote kept. Three words a b c nest as And(And(a, b), c). Blank text gives a
// default query, without a condition.
OV::DB::Query searchTextQuery(const std::string& text)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        if (text[at] == '"') {
            const size_t closing = text.find('"', at + 1);
            if (closing != std::string::npos) {
                words.push_back(text.substr(at + 1, closing - at - 1));
                at = closing + 1;
                continue;
            }
        }
        const size_t blank = text.find(' ', at);
        words.push_back(text.substr(at, blank == std::string::npos ? std::string::npos : blank - at));
        at = blank == std::string::npos ? text.size() : blank;
    }
    if (words.empty()) return {};
    OV::DB::Query query = OV::DB::Query::fullText(words.front());
    for (size_t index = 1; index < words.size(); ++index)
        query = OV::DB::Query(OV::DB::Query::kAnd, query, OV::DB::Query::fullText(words[index]));
    return query;
}

void AttributeListQuerySource::setValues(std::vector<OV::DB::Query> values, bool silent)
{
    // No values, no condition: an empty Or would match nothing.
    query = values.empty() ? OV::DB::Query()
                           : OV::DB::Query(static_cast<OV::DB::Query::Kind>(combineKind), std::move(values));
    if (!silent) changed();
}

// Rewraps the terms already held, so the caller need not pass the values again. Without terms only
// the kind is kept, for the next setValues().
void AttributeListQuerySource::setCombineKind(int32_t kind)
{
    if (kind == combineKind) return;
    combineKind = kind;
    if (!query.children.empty())
        query = OV::DB::Query(static_cast<OV::DB::Query::Kind>(kind), std::move(query.children));
    changed();
}

void AttributeListQuerySource::changed()
{
    if (owner == nullptr) return;
    SetContainers& containers = owner->getSetContainers();
    if (containers.hasColumn(column)) containers.updateColumnsAfter(column);
    owner->update(false);
}

void AttributeListQuerySource::detach()
{
    if (owner != nullptr) owner->removeQuerySource(&query);
}

void AttributeListQuerySource::setColumn(bool isColumn, int32_t position)
{
    const uint8_t flag = isColumn ? 1 : 0;
    if (flag == columnFlag && position == columnPosition) return;
    const bool wasColumn = columnFlag != 0;
    columnFlag = flag;
    columnPosition = position;
    if (owner == nullptr) return;
    SetContainers& containers = owner->getSetContainers();
    // A column that only changes its position takes both steps: it is removed and then added
    // again.
    if (wasColumn) containers.removeColumn(column);
    if (isColumn) containers.addColumn(column);
}

DatabaseQueryResult::DatabaseQueryResult() : ordering(std::make_shared<OV::DB::QueryOrdering>())
{
    searchSource.owner = this;
}

DatabaseQueryResult::~DatabaseQueryResult() = default;

void DatabaseQueryResult::initialize()
{
    setContainers.createStandardContainers();
    sources.insert(&searchSource.query);
    update(false);
}

void DatabaseQueryResult::release()
{
    removeQuerySource(&searchSource.query);
}

bool DatabaseQueryResult::requery(bool async)
{
    if (IsDatabaseReady()) run(async);
    return true;
}

void DatabaseQueryResult::addQuerySource(OV::DB::Query* query)
{
    sources.insert(query);
    update(false);
}

void DatabaseQueryResult::removeQuerySource(OV::DB::Query* query)
{
    sources.erase(query);
    update(false);
}

// The terms are copied here, so a source that edits its query has no effect until the next
// update(). The copying comes after the suspension test, which leaves currentQuery as it was
// during a batch.
void DatabaseQueryResult::update(bool async)
{
    if (suspendCount > 0) {
        updatePending = true;
        return;
    }
    updatePending = false;
    std::vector<OV::DB::Query> terms;
    for (const OV::DB::Query* source : sources)
        terms.push_back(*source);
    currentQuery = OV::DB::Query(OV::DB::Query::kAnd, std::move(terms));
    run(async);
}

void DatabaseQueryResult::run(bool async)
{
    // Tested before the suspension, so a run asked for while canQuery() is false is not noted for
    // later.
    if (!canQuery()) return;
    if (suspendCount > 0) {
        runPending = true;
        return;
    }
    runPending = false;
    // A result still on its way answers an older query: it must not replace this one's.
    CancelAll();
    OV::DB::Query extra;
    addQueryConditions(extra);
    const OV::DB::Query joined(OV::DB::Query::kAnd, currentQuery, extra);
    if (async) {
        RunQueryAsync(joined, *ordering, this, this);
        return;
    }
    OV::DB::runQuery(OV::DB::OrderedQuery{joined, *ordering}, *this);
}

void DatabaseQueryResult::resumePending(bool async)
{
    // An update noted without a run still has to reach the results.
    if (updatePending) update(async);
    else if (runPending) run(async);
}

void DatabaseQueryResult::setSearchText(const std::string& text)
{
    if (text == searchSource.text) return;
    searchSource.text = text;
    searchSource.query = searchTextQuery(text);
    // Before initialize() adds the source, the text is just stored; the update there picks it up.
    if (sources.count(&searchSource.query) != 0) update(false);
}

void DatabaseQueryResult::SetOrdering(const OV::DB::QueryOrdering& newOrdering)
{
    ordering = std::make_shared<OV::DB::QueryOrdering>(newOrdering);
    // The terms have not changed, so currentQuery is used again without an update.
    run(true);
}

} // namespace BRWS
