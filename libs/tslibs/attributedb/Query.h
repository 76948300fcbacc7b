#pragma once
// Query terms over the items of the attribute database, the ordering of a
// result and the immutable result vector a run hands to its callback.

#include "tslibs/attributedb/AttributeValue.h"
#include "tslibs/attributedb/ItemBitset.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OV::DB {

class Query {
public:
    enum Kind : int32_t { kAll = 0, kAnd = 1, kOr = 2, kHasProperty = 4, kHasAttribute = 7, kFullText = 8, kKeyValues = 9 };

    Query() = default;
    Query(Kind kind, std::vector<Query> children) : kind(kind), children(std::move(children)) {}
    Query(Kind kind, const Query& a, const Query& b) : kind(kind), children{a, b} {}

    static Query hasAttribute(std::string text);
    // The property of a key and value as stored; a value never stored matches nothing.
    static Query hasProperty(int32_t key, const AttributeValue& value);
    static Query hasPropertyId(int32_t property);
    static Query keyValues(int32_t key, std::vector<std::string> values);
    static Query fullText(std::string text);

    Kind kind = kAll;
    std::vector<Query> children;
    int32_t key = -1;
    int32_t property = -1;
    std::string attribute;
    std::string text;
    std::vector<std::string> values;

    class Vector {
    public:
        class Worker {
        public:
            virtual ~Worker() = default;
            // -1 for an index outside the result.
            virtual void itemAt(int32_t& item, int32_t index) const = 0;
            virtual int32_t size() const = 0;
            virtual int32_t indexOf(int32_t item) const = 0;
        };
        class EmptyWorker : public Worker {
        public:
            void itemAt(int32_t& item, int32_t) const override { item = -1; }
            int32_t size() const override { return 0; }
            int32_t indexOf(int32_t) const override { return -1; }
        };
    };

    class Callback {
    public:
        virtual ~Callback() = default;
        virtual void onResult(const std::shared_ptr<Vector::Worker>& result) = 0;
    };

    // Keeps the last result.
    class SimpleCallback : public Callback {
    public:
        SimpleCallback() : result(std::make_shared<Vector::EmptyWorker>()) {}
        void onResult(const std::shared_ptr<Vector::Worker>& worker) override { result = worker; }
        std::shared_ptr<Vector::Worker> result;
    };
};

struct SortCriterion {
    int32_t key = -1;
    AttributeValue noValue;
    bool descending = false;
};

// Only the first criterion orders; none means item id order.
using QueryOrdering = std::vector<SortCriterion>;

struct OrderedQuery {
    Query query;
    QueryOrdering ordering;
};

class VectorWorker : public Query::Vector::Worker {
public:
    VectorWorker(std::vector<int32_t> items, bool descending);
    void itemAt(int32_t& item, int32_t index) const override;
    int32_t size() const override { return static_cast<int32_t>(items_.size()); }
    int32_t indexOf(int32_t item) const override;

private:
    bool descending_;
    std::vector<int32_t> items_;
    std::vector<std::pair<int32_t, int32_t>> positions_; // by item id
};

// Evaluates the query over all living items and calls onResult once, after
// the database mutex is released.
void runQuery(const OrderedQuery& query, Query::Callback& callback);
// The items of a term within a base set; fullTextCount counts the non-empty
// text terms. Called with databaseMutex held.
ItemBitset evaluateQuery(const Query& term, const ItemBitset& base, int32_t& fullTextCount);
ItemBitset allLivingItems();

} // namespace OV::DB
