#pragma once
// The registry of one database tab's attribute containers: built from the
// attribute vocabulary of the shown file kind and from the database, with ids
// that stay the same across reloads (Info 50; Vendor, Author, Bank 52, 53,
// 54 on a fresh registry), owned and freed here. SetContainers adds the chain
// of attribute columns that narrow each other.
//
// Used on the UI thread and the database's serial thread; the mutex guards
// the maps and sets. Listeners are told inside the lock on the changing
// thread: a UI listener hands its work to the UI thread (InvokeInGuiThread).

#include "tessaroui/database/AttributeColumns.h"
#include "tessaroui/database/AttributesContainers.h"
#include "tessaroui/database/BrowserBroadcast.h"
#include "tslibs/attributedb/DefinitionLookups.h"

#include <list>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace BRWS {

using VocabularySelection = OV::DB::VocabularySelection;

class SetContainersBase : public Broadcast {
public:
    static constexpr int32_t kFirstLastId = 51;

    SetContainersBase() = default;
    ~SetContainersBase() override;

    virtual void createStandardContainers();
    virtual void setBaseQuery(const OV::DB::Query& query) = 0;
    virtual void recomputeColumns() = 0;
    // Every container shown whole again and its lists told; no lock.
    virtual void refreshAll();

    void reloadFromDatabase(const VocabularySelection& selection, bool editableOnly);
    void removeClassContainers();
    void removeTreeContainers();
    AttributesContainerBase* createUserClassContainer(uint32_t typeCode, const std::string& name);
    void refillUserClassContainer(AttributesContainerBase* container);
    bool addToUserClass(AttributesContainerBase* container, const std::string& text);
    bool removeFromUserClass(AttributesContainerBase* container, const std::string& text);
    bool renameContainer(AttributesContainerBase* container, const std::string& newName);
    // 0 when none lives under its identifier.
    int32_t getContainerId(const AttributesContainerIdentifier& key);
    AttributesContainerBase* getContainer(int32_t id);
    // Without the lock: the caller holds it.
    AttributesContainerBase* findContainer(int32_t id) const;
    void clearInfoLists();

    std::recursive_mutex& getMutex() { return mutex; }
    // Copies taken under the lock.
    std::set<int32_t> getClassIds();
    std::set<int32_t> getUserClassIds();
    std::set<int32_t> getTreeIds();
    int32_t getLastId() const { return lastId; }

private:
    void registerContainer(AttributesContainerBase* container);
    void deleteContainer(int32_t id);
    void rebuildClassContainers();
    void rebuildTreeContainers();
    int32_t reuseOrNewId(const AttributesContainerIdentifier& key);
    // A user class of the definitions, registered; null for a kind it cannot show.
    AttributesContainerBase* addUserClassContainer(const OV::DB::SetDefinition& definition);

    std::map<int32_t, AttributesContainerBase*> containers;
    std::map<AttributesContainerIdentifier, int32_t> liveIds;
    std::map<AttributesContainerIdentifier, int32_t> knownIds;
    std::recursive_mutex mutex;
    std::vector<OV::DB::SetDefinition> classDefinitions;
    std::vector<OV::DB::TreeDefinition> treeDefinitions;
    int32_t lastId = kFirstLastId;
    std::set<int32_t> treeIds;
    std::set<int32_t> classIds;
    std::set<int32_t> userClassIds;
    uint8_t reloadFlag = 0;
};

class SetContainers : public SetContainersBase {
public:
    void setBaseQuery(const OV::DB::Query& query) override { baseTerms = query.children; }
    void recomputeColumns() override;

    void addColumn(AttributeColumnList* column);
    void removeColumn(AttributeColumnList* column);
    void clearColumns() { columns.clear(); }
    bool hasColumn(const AttributeColumnList* column) const;
    void resetFirstColumn();
    void updateColumnsAfter(AttributeColumnList* changed);
    const std::list<AttributeColumnList*>& getColumns() const { return columns; }

private:
    std::vector<OV::DB::Query> baseTerms;
    std::list<AttributeColumnList*> columns;
};

} // namespace BRWS
