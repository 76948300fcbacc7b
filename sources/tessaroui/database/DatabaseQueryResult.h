#pragma once
// The query behind the database tab: the sources that narrow it (the search
// text, the file-type filter, each attribute list's ticks) joined into one
// query, run at once or on the database's thread, its result handed to
// onResult. Owns the tab's containers and its slot ids. UI thread; results
// of asynchronous runs arrive on it too, in the order they were posted.

#include "tessaroui/database/BrowserBroadcast.h"
#include "tessaroui/database/DatabaseJobs.h"
#include "tessaroui/database/SetContainers.h"
#include "tessaroui/widgets/BrowserResultsList.h"

#include <memory>
#include <set>
#include <string>

namespace BRWS {

class DatabaseQueryResult;

// Words (a quoted phrase is one) joined by And, each a full-text term.
OV::DB::Query searchTextQuery(const std::string& text);

struct SearchTextSource {
    DatabaseQueryResult* owner = nullptr;
    OV::DB::Query query;
    std::string text;
};

// Embedded in each attribute list: the term of its ticks, how they combine
// and where its column stands.
class AttributeListQuerySource {
public:
    explicit AttributeListQuerySource(AttributeColumnList* column) : column(column) {}

    void setOwner(DatabaseQueryResult* result) { owner = result; }
    DatabaseQueryResult* getOwner() const { return owner; }
    // The values' terms joined by the combine kind; unless silent the owner is told.
    void setValues(std::vector<OV::DB::Query> values, bool silent);
    void setCombineKind(int32_t kind);
    int32_t getCombineKind() const { return combineKind; }
    void changed();
    void detach();
    // Turning the flag on puts the list into the owner's column chain.
    void setColumn(bool isColumn, int32_t position);
    bool isColumn() const { return columnFlag != 0; }
    int32_t getColumnPosition() const { return columnPosition; }

    OV::DB::Query query;
    int32_t selectionMode = -1;

private:
    DatabaseQueryResult* owner = nullptr;
    AttributeColumnList* column;
    int32_t combineKind = OV::DB::Query::kOr;
    uint8_t columnFlag = 0;
    int32_t columnPosition = 0;
};

class DatabaseQueryResult : public OV::DB::Query::Callback, public AsyncQueryOwner, public BrowserDBQueryResult {
public:
    DatabaseQueryResult();
    ~DatabaseQueryResult() override;

    virtual void initialize();
    virtual void release();
    // False until the results can be shown; nothing runs or waits before.
    virtual bool canQuery() const = 0;
    virtual bool requery(bool async);
    virtual bool addQueryConditions(OV::DB::Query& /*extra*/) { return false; }

    void addQuerySource(OV::DB::Query* query);
    void removeQuerySource(OV::DB::Query* query);
    bool hasQuerySource(const OV::DB::Query* query) const { return sources.count(query) != 0; }
    void update(bool async);
    void run(bool async);
    // Batching: while suspended, updates and runs are only noted.
    void suspend() { ++suspendCount; }
    void resume() { --suspendCount; }
    bool isSuspended() const { return suspendCount > 0; }
    void resumePending(bool async);
    void setSearchText(const std::string& text);
    void SetOrdering(const OV::DB::QueryOrdering& ordering) override;

    SetContainers& getSetContainers() { return setContainers; }
    BrowserSlotIDs& getSlotIds() { return slotIds; }
    VocabularySelection vocabularySelection;
    const OV::DB::Query& getCurrentQuery() const { return currentQuery; }
    const SearchTextSource& getSearchSource() const { return searchSource; }

private:
    std::set<const OV::DB::Query*> sources;
    OV::DB::Query currentQuery;
    std::shared_ptr<OV::DB::QueryOrdering> ordering;
    SetContainers setContainers;
    bool runPending = false;
    bool updatePending = false;
    SearchTextSource searchSource;
    int32_t suspendCount = 0;
    BrowserSlotIDs slotIds;
};

// Suspends the result for its scope, then resumes what was noted.
class QuerySuspension {
public:
    QuerySuspension(DatabaseQueryResult& result, bool async) : result(result), async(async) { result.suspend(); }
    ~QuerySuspension()
    {
        result.resume();
        result.resumePending(async);
    }
    QuerySuspension(const QuerySuspension&) = delete;
    QuerySuspension& operator=(const QuerySuspension&) = delete;

private:
    DatabaseQueryResult& result;
    bool async;
};

} // namespace BRWS
