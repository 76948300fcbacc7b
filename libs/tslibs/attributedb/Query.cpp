/*
 * Evaluates query terms into item bit sets and turns the final set into an ordered, immutable
 * result. runQuery holds the database lock while evaluateQuery narrows the living items term by
 * term and the ids are sorted; it then releases the lock and calls the callback. Two caches in the
 * database file save work between runs: the sets found for search texts, and sorted orders per key
 * and no-value. Orders are cached ascending, and VectorWorker reverses the indexes for a
 * descending result.
 */
#include "tslibs/attributedb/Query.h"

#include "tslibs/attributedb/Database.h"
#include "tslibs/attributedb/DatabaseFile.h"
#include "tslibs/attributedb/TextFold.h"

#include <algorithm>
#include <functional>
#include <map>

namespace OV::DB {

namespace {

// Beyond this a search text is cut, at a whole code point.
constexpr size_t kSearchTextLimit = 1023;

// Steps back from the limit while the first byte cut off is a UTF-8 continuation byte. A two-byte
// character at bytes 1022 and 1023 is left out whole, giving 1022 bytes. If the walk reaches 0 the
// text is not valid UTF-8 and is cut at the limit, since an empty pattern would match every row.
std::string cutSearchText(const std::string& text)
{
    if (text.size() <= kSearchTextLimit)
        return text;
    size_t end = kSearchTextLimit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end == 0 ? kSearchTextLimit : end);
}

// Finds the items that use a string or attribute containing the text, ignoring case through the
// folded rows. The cache is keyed by the text as given, before cutting and folding, so "Kick" and
// "kick" take two entries. textSearchOrder lists the same texts, the latest used first.
ItemBitset fullTextItems(DatabaseFile& f, const std::string& text, size_t bitCount)
{
    auto cached = f.textSearchCache.find(text);
    if (cached != f.textSearchCache.end()) {
        f.textSearchOrder.erase(std::find(f.textSearchOrder.begin(), f.textSearchOrder.end(), text));
        f.textSearchOrder.insert(f.textSearchOrder.begin(), text);
        ItemBitset set = cached->second;
        // The cached set may have been made for another number of items; only the copy is resized.
        set.resize(bitCount);
        return set;
    }
    // Plain bytes: quotes, "%", "--" and NUL mean nothing special here.
    const std::string pattern = foldUpper(cutSearchText(text));
    // The searcher keeps iterators into pattern, which must therefore outlive it unchanged.
    const std::boyer_moore_horspool_searcher searcher(pattern.begin(), pattern.end());
    ItemBitset set(bitCount);
    auto scan = [&](const std::vector<DatabaseFile::FoldedRow>& rows, UsedByTable table) {
        // A table name cannot be a bound parameter, so it is put into the text; the row id is
        // bound.
        const std::string sql = std::string("SELECT Item FROM ") + usedByTableName(table) + " WHERE Row = ?1";
        for (const DatabaseFile::FoldedRow& row : rows) {
            if (row.text.size() < pattern.size() ||
                std::search(row.text.begin(), row.text.end(), searcher) == row.text.end())
                continue;
            Statement users(f, sql);
            users.bind(1, row.id);
            while (users.step())
                set.set(static_cast<size_t>(users.integer(0)));
        }
    };
    scan(f.foldedStrings(), UsedByTable::kPropertyStrings);
    scan(f.foldedAttributes(), UsedByTable::kAttributes);
    f.textSearchCache[text] = set;
    f.textSearchOrder.insert(f.textSearchOrder.begin(), text);
    return set;
}

// Unites the items that hold any of the values under the key. Values are matched exactly, without
// the folding of the full-text search, and an empty list gives an empty set.
ItemBitset keyValueItems(DatabaseFile& f, int32_t key, const std::vector<std::string>& values, size_t bitCount)
{
    ItemBitset set(bitCount);
    for (const std::string& value : values) {
        Statement read(f, R"(SELECT u.Item FROM PropertyStrings_B s JOIN ListValueMap l ON l.Value = s.id AND l."Key" = ?2
            JOIN ListValueMap_UsedBy u ON u.Row = l.id WHERE s.Value = ?1)");
        read.bindBlob(1, value).bind(2, key);
        while (read.step())
            set.set(static_cast<size_t>(read.integer(0)));
    }
    return set;
}

// What the sort needs to know of one item. rank is filled for texts only; an item without a row
// for the key keeps hasValue false.
struct SortValue {
    bool hasValue = false;
    AttributeValue value;
    int32_t rank = 0;
};


// The covered items in ascending order of the criterion's key: items without
// a value first, texts by rank, ties by item id.
std::vector<int32_t> sortItems(DatabaseFile& f, const SortCriterion& criterion, const ItemBitset& cover)
{
    Database& database = Database::instance();
    std::vector<int32_t> items = cover.toItemIds();
    const std::vector<int32_t>& ranks = f.stringRanks();
    // Indexed by item id, hence one entry per bit of the cover rather than per item in it.
    std::vector<SortValue> values(cover.bitCount());
    // One pass over the key's values and their users; an item holds at most
    // one property per key.
    Statement read(f, R"(SELECT u.Item, m.id, m.Type, m.Value, pi.Value, pd.Value, ps.Value
        FROM PropertiesMap_B m JOIN PropertiesMap_B_UsedBy u ON u.Row = m.id
        LEFT JOIN PropertyIntegers pi ON m.Type = 0 AND pi.id = m.Value
        LEFT JOIN PropertyDateTimes pd ON m.Type = 2 AND pd.id = m.Value
        LEFT JOIN PropertyStrings_B ps ON m.Type = 1 AND ps.id = m.Value
        WHERE m."Key" = ?1)");
    read.bind(1, criterion.key);
    while (read.step()) {
        const auto item = static_cast<int32_t>(read.integer(0));
        // This also guards the index into values, as test() is false for ids beyond the bit count.
        if (!cover.test(static_cast<size_t>(item)))
            continue;
        SortValue& v = values[static_cast<size_t>(item)];
        // The joins fill only the column that fits the row's type, so each case must read its own:
        // 4 for integers, 5 for date-times, 6 for strings. Other types are fetched one by one
        // through the database.
        switch (read.integer(2)) {
        case kTypeInteger: v.value = AttributeValue::integer(read.integer(4)); break;
        case kTypeDateTime: v.value = AttributeValue::dateTime(read.integer(5)); break;
        case kTypeString: {
            v.value = AttributeValue::text(read.blob(6));
            // Column 3 is the string's id, the index into ranks; an id beyond the table gets rank
            // 0.
            const auto s = static_cast<size_t>(read.integer(3));
            v.rank = s < ranks.size() ? ranks[s] : 0;
            break;
        }
        default: v.value = database.getPropertyValue(static_cast<int32_t>(read.integer(1))); break;
        }
        // A stored value equal to the criterion's no-value counts as missing: with integer 0 as
        // no-value, an item holding 0 sorts among those without the property.
        v.hasValue = !(v.value.kind == criterion.noValue.kind && v.value == criterion.noValue);
    }
    std::stable_sort(items.begin(), items.end(), [&](int32_t a, int32_t b) {
        const SortValue& va = values[static_cast<size_t>(a)];
        const SortValue& vb = values[static_cast<size_t>(b)];
        if (va.hasValue != vb.hasValue)
            return !va.hasValue; // items without a value first
        if (!va.hasValue)
            return a < b;
        // Two texts compare by their ranks alone, and equal ranks fall back to the item id, which
        // keeps the order fixed between runs.
        if (va.value.kind == AttributeValue::kText && vb.value.kind == AttributeValue::kText)
            return va.rank != vb.rank ? va.rank < vb.rank : a < b;
        if (va.value == vb.value)
            return a < b;
        return va.value < vb.value;
    });
    return items;
}

// The result's items in the criterion's order, from the cached order of the
// key when it covers them all; otherwise the order is made anew over what it
// covered and the result together.
std::vector<int32_t> cachedSortOrder(DatabaseFile& f, const SortCriterion& criterion, const ItemBitset& result)
{
    // The direction is not compared, so ascending and descending runs share one entry.
    auto entry = std::find_if(f.sortCache.begin(), f.sortCache.end(), [&](const DatabaseFile::SortCacheEntry& e) {
        return e.key == criterion.key && e.noValue.kind == criterion.noValue.kind && e.noValue == criterion.noValue;
    });
    // Moving the entry to the front keeps the list in order of last use, so the trimming below
    // drops the one unused for longest.
    if (entry != f.sortCache.end())
        f.sortCache.splice(f.sortCache.begin(), f.sortCache, entry);
    else
        f.sortCache.push_front({criterion.key, criterion.noValue, {}, ItemBitset(0)});
    DatabaseFile::SortCacheEntry& cached = f.sortCache.front();
    while (f.sortCache.size() > DatabaseFile::kSortCacheCapacity)
        f.sortCache.pop_back();
    // Both sets need the same size before they are compared. The & operator takes missing words as
    // zero, so a shorter complement would hide items that are not covered yet.
    ItemBitset covered = cached.covered;
    covered.resize(std::max(covered.bitCount(), result.bitCount()));
    ItemBitset wanted = result;
    wanted.resize(covered.bitCount());
    // With 1, 2 and 3 covered and a result of 2 and 5, item 5 is missing, so all four are sorted
    // and stored. A later result of 1 and 3 then only filters that order.
    if ((wanted & covered.complement()).any()) {
        covered |= wanted;
        cached.sorted = sortItems(f, criterion, covered);
        cached.covered = covered;
    }
    std::vector<int32_t> items;
    items.reserve(result.count());
    for (const int32_t item : cached.sorted)
        if (result.test(static_cast<size_t>(item)))
            items.push_back(item);
    return items;
}

} // namespace

Query Query::hasAttribute(std::string text)
{
    Query q;
    q.kind = kHasAttribute;
    q.attribute = std::move(text);
    return q;
}

// The property is looked up when the term is built, not when it runs, so a value stored in between
// is not found by this term.
Query Query::hasProperty(int32_t key, const AttributeValue& value)
{
    // Browsing never grows the database: a value not stored matches nothing.
    return hasPropertyId(Database::instance().findProperty(key, value));
}

Query Query::hasPropertyId(int32_t property)
{
    Query q;
    q.kind = kHasProperty;
    q.property = property;
    return q;
}

Query Query::keyValues(int32_t key, std::vector<std::string> values)
{
    Query q;
    q.kind = kKeyValues;
    q.key = key;
    q.values = std::move(values);
    return q;
}

Query Query::fullText(std::string text)
{
    Query q;
    q.kind = kFullText;
    q.text = std::move(text);
    return q;
}

// Builds a table of (item, index) pairs sorted by item, which lets indexOf() use a binary search.
// Items already in id order give sorted pairs, and the sort is skipped.
VectorWorker::VectorWorker(std::vector<int32_t> items, bool descending) : descending_(descending), items_(std::move(items))
{
    positions_.reserve(items_.size());
    for (size_t i = 0; i < items_.size(); ++i)
        positions_.emplace_back(items_[i], static_cast<int32_t>(i));
    if (!std::is_sorted(items_.begin(), items_.end()))
        std::sort(positions_.begin(), positions_.end());
    // An item listed twice keeps its smallest index: 7, 3, 7 leaves the pairs (3, 1) and (7, 0).
    positions_.erase(std::unique(positions_.begin(), positions_.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }),
                     positions_.end());
}

void VectorWorker::itemAt(int32_t& item, int32_t index) const
{
    if (index < 0 || index >= size()) {
        item = -1;
        return;
    }
    // Descending results are read from the back: with five items, index 0 gives items_[4].
    item = items_[static_cast<size_t>(descending_ ? size() - 1 - index : index)];
}

int32_t VectorWorker::indexOf(int32_t item) const
{
    // Indexes are never negative, so INT32_MIN places the search before the item's pair.
    auto found = std::lower_bound(positions_.begin(), positions_.end(), std::make_pair(item, INT32_MIN));
    if (found == positions_.end() || found->first != item)
        return -1;
    return descending_ ? size() - 1 - found->second : found->second;
}

ItemBitset allLivingItems()
{
    const DatabaseLock lock;
    DatabaseFile* f = Database::instance().file();
    if (f == nullptr)
        return {};
    return f->livingItems();
}

// Each term returns a subset of base with base's bit count, and the nested terms rely on this.
// kAll and unknown kinds return base itself.
ItemBitset evaluateQuery(const Query& term, const ItemBitset& base, int32_t& fullTextCount)
{
    DatabaseFile* f = Database::instance().file();
    if (f == nullptr)
        return ItemBitset(base.bitCount());
    const size_t bits = base.bitCount();
    switch (term.kind) {
    case Query::kAnd: {
        ItemBitset running = base;
        // Each child sees only what the earlier ones left; without children the base comes back.
        for (const Query& child : term.children)
            running = evaluateQuery(child, running, fullTextCount);
        return running;
    }
    case Query::kOr: {
        if (term.children.empty())
            return base;
        ItemBitset united = evaluateQuery(term.children.front(), base, fullTextCount);
        for (size_t i = 1; i < term.children.size(); ++i) {
            // Later children are asked only about items not matched yet, which leaves the union
            // the same.
            const ItemBitset remainder = base & united.complement();
            united |= evaluateQuery(term.children[i], remainder, fullTextCount);
        }
        return united;
    }
    case Query::kHasProperty:
        return base & f->usedBySet(UsedByTable::kPropertyMap, term.property, bits);
    case Query::kHasAttribute: {
        Statement find(*f, "SELECT id FROM Attributes WHERE Value = ?1 ORDER BY id LIMIT 1");
        find.bindBlob(1, term.attribute);
        // An attribute text that is not stored has no users; the empty set still keeps the base's
        // size.
        if (!find.step())
            return ItemBitset(bits);
        return base & f->usedBySet(UsedByTable::kAttributes, static_cast<int32_t>(find.integer(0)), bits);
    }
    case Query::kFullText:
        if (term.text.empty())
            return base;
        // Counted per term, not per distinct text, so the same text used twice counts as two.
        ++fullTextCount;
        return base & fullTextItems(*f, term.text, bits);
    case Query::kKeyValues: return base & keyValueItems(*f, term.key, term.values, bits);
    default: return base;
    }
}

void runQuery(const OrderedQuery& query, Query::Callback& callback)
{
    // Declared outside the locked block so that the callback can run without the lock.
    std::shared_ptr<Query::Vector::Worker> worker;
    {
        const DatabaseLock lock;
        Database& database = Database::instance();
        DatabaseFile* f = database.file();
        if (f == nullptr) {
            worker = std::make_shared<Query::Vector::EmptyWorker>();
        } else {
            int32_t fullTextCount = 0;
            // allLivingItems() takes the lock again on this thread, so DatabaseLock has to allow
            // nesting.
            const ItemBitset result = evaluateQuery(query.query, allLivingItems(), fullTextCount);
            std::vector<int32_t> items = result.toItemIds();
            bool descending = false;
            if (!query.ordering.empty()) {
                const SortCriterion& criterion = query.ordering.front();
                descending = criterion.descending;
                // A negative key leaves the items in id order, though the direction still applies.
                if (criterion.key >= 0)
                    items = cachedSortOrder(*f, criterion, result);
            }
            // The number of text terms is known only after evaluation, so the capacity is set here
            // and follows the latest query.
            f->setTextSearchCapacity(static_cast<size_t>(fullTextCount));
            worker = std::make_shared<VectorWorker>(std::move(items), descending);
        }
    }
    callback.onResult(worker);
}

} // namespace OV::DB
