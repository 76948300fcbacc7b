/*
 * Builds, owns and looks up the containers that a database tab shows. A reload collects the class
 * and tree definitions, deletes the previous class and tree containers, makes new ones and then
 * tells the listeners. Three maps work together: containers owns the objects, liveIds finds the
 * existing ones by identifier, and knownIds remembers identifiers after deletion so that a rebuilt
 * container gets its old id. Changes to user classes go to the shared attribute definitions first
 * and reach the containers only if accepted there. The mutex is recursive because public methods
 * that lock it call each other.
 */
#include "tessaroui/database/SetContainers.h"

#include "tslibs/attributedb/Database.h"

namespace BRWS {

namespace {

constexpr const char* kSoundVocabulary = "Sound";

// Browsing writes nothing: a set that is not in the database has no members.
std::vector<std::string> membersOfSet(const std::string& title)
{
    OV::DB::Database& db = OV::DB::Database::instance();
    const int32_t set = db.findSet(title);
    return set < 0 ? std::vector<std::string>{} : db.getSetMembers(set);
}

// User classes are looked up in this one vocabulary, whatever selection the last reload used.
std::vector<OV::DB::SetDefinition> soundClassDefinitions()
{
    std::vector<OV::DB::SetDefinition> definitions;
    OV::DB::collectClassDefinitions({kSoundVocabulary, {}}, definitions, false);
    return definitions;
}

} // namespace

SetContainersBase::~SetContainersBase()
{
    for (auto& [id, container] : containers)
        delete container;
}

// Takes ownership. The identifier must be final by now, as both id maps are keyed by it; a later
// change of name has to move the entries, as renameContainer does.
void SetContainersBase::registerContainer(AttributesContainerBase* container)
{
    containers[container->id] = container;
    liveIds[container->identifier()] = container->id;
    knownIds[container->identifier()] = container->id;
}

void SetContainersBase::deleteContainer(int32_t id)
{
    const auto found = containers.find(id);
    if (found == containers.end()) return;
    // The identifier is read from the container, so this comes before the delete. knownIds keeps
    // its entry, which lets reuseOrNewId hand out the same id later.
    liveIds.erase(found->second->identifier());
    delete found->second;
    containers.erase(found);
}

// These containers join none of the id sets for classes or trees. The three property containers
// are made first because the info container is given pointers to them.
void SetContainersBase::createStandardContainers()
{
    std::lock_guard lock(mutex);
    std::vector<PropertyVariantContainer*> properties;
    for (const char* key : {OV::DB::kKeyVendor, OV::DB::kKeyAuthor, OV::DB::kKeyBank}) {
        auto* container = new PropertyVariantContainer(++lastId, key, 1, 1);
        OV::DB::SetDefinition definition = defaultSetDefinition();
        definition.title = definition.key = definition.property = key;
        definition.allowEdit = false;
        definition.sort = true;
        definition.kind = OV::DB::SetDefinition::kOverProperty;
        container->setDefinition(definition);
        registerContainer(container);
        properties.push_back(container);
    }
    auto* info = new InfoContainer();
    info->setValues(properties);
    registerContainer(info);
}

void SetContainersBase::refreshAll()
{
    for (auto& [id, container] : containers) {
        // Reset before the listeners are told, so that they read the full list.
        container->resetShown();
        container->notifier.notifyListeners();
    }
}

void SetContainersBase::reloadFromDatabase(const VocabularySelection& selection, bool editableOnly)
{
    std::lock_guard lock(mutex);
    reloadFlag = editableOnly ? 1 : 0;
    classDefinitions.clear();
    treeDefinitions.clear();
    OV::DB::collectClassDefinitions(selection, classDefinitions, editableOnly);
    OV::DB::collectTreeDefinitions(selection, treeDefinitions, editableOnly);
    rebuildClassContainers();
    rebuildTreeContainers();
    // Told once, after both rebuilds, so that no listener sees new classes beside old trees.
    notifyListeners();
}

// On a fresh registry the standard containers use ids up to 54, so the first new identifier gets
// 55. After a reload has deleted that container, the same identifier gets 55 again, while an
// unknown one takes the next free number.
int32_t SetContainersBase::reuseOrNewId(const AttributesContainerIdentifier& key)
{
    const auto known = knownIds.find(key);
    if (known != knownIds.end()) return known->second;
    const int32_t id = ++lastId;
    knownIds[key] = id;
    return id;
}

// Removes the old containers first, which also clears their liveIds entries; without that the
// lookup below would find them and their members would not be read again.
void SetContainersBase::rebuildClassContainers()
{
    removeClassContainers();
    for (const OV::DB::SetDefinition& definition : classDefinitions) {
        if (definition.isUser) {
            addUserClassContainer(definition);
            continue;
        }
        // A set over a property whose source is missing falls back to a plain list: it gets the
        // set container code and its members come from the database set of the same key.
        const bool plain = definition.kind == OV::DB::SetDefinition::kPlain ||
                           (definition.kind == OV::DB::SetDefinition::kOverProperty && definition.deriveSourceMissing);
        const bool overProperty = !plain && definition.kind == OV::DB::SetDefinition::kOverProperty;
        // Keyed by the container it makes, so that ids come back across reloads.
        const AttributesContainerIdentifier key(definition.key, overProperty ? kPropertyContainerCode : kSetContainerCode);
        const auto live = liveIds.find(key);
        // A key that is live even after the removal, as with a second definition of the same key,
        // does not get a second container.
        if (live != liveIds.end()) {
            classIds.insert(live->second);
            continue;
        }
        // Definitions of other kinds get no container and use up no id.
        if (!plain && !overProperty) continue;
        const int32_t id = reuseOrNewId(key);
        if (plain) {
            auto* container = new AttributeClassContainer(id, definition.key, 0, definition.sort ? 1 : 0, 0);
            container->setDefinition(definition);
            container->setAttributeValues(membersOfSet(definition.key));
            registerContainer(container);
        } else {
            auto* container = new PropertyVariantContainer(id, definition.key, definition.sort ? 1 : 0, 0);
            container->setDefinition(definition);
            container->fillFromDatabase();
            registerContainer(container);
        }
        classIds.insert(id);
    }
}

// Each new tree gets two columns, of which only the first starts with values, the names of the
// tree's levels. The tree itself is registered last, once its columns are set.
void SetContainersBase::rebuildTreeContainers()
{
    removeTreeContainers();
    for (const OV::DB::TreeDefinition& definition : treeDefinitions) {
        const AttributesContainerIdentifier key(definition.title, kTreeContainerCode);
        const auto live = liveIds.find(key);
        if (live != liveIds.end()) {
            if (auto* tree = dynamic_cast<AttributesTreesContainer*>(findContainer(live->second)))
                tree->showMembers({}, false);
            treeIds.insert(live->second);
            continue;
        }
        const int32_t id = reuseOrNewId(key);
        auto* tree = new AttributesTreesContainer(id, definition.title, definition);
        std::vector<AttributesTreeSubAttributesContainer*> columns;
        for (uint32_t index = 0; index < 2; ++index) {
            auto* column = new AttributesTreeSubAttributesContainer(++lastId, tree, index);
            column->definition.allowEdit = false;
            if (index == 0) column->setAttributeValues(*definition.levelNames);
            // Columns go into containers only: getContainer finds them by id, but getContainerId
            // has no identifier for them.
            containers[column->id] = column;
            columns.push_back(column);
        }
        tree->setValues(columns);
        tree->showMembers({}, false);
        registerContainer(tree);
        treeIds.insert(id);
    }
}

void SetContainersBase::removeClassContainers()
{
    std::lock_guard lock(mutex);
    // deleteContainer does not touch the id sets, so the loop can walk them; they are cleared
    // afterwards. An id without a container is skipped there.
    for (int32_t id : classIds)
        deleteContainer(id);
    for (int32_t id : userClassIds)
        deleteContainer(id);
    classIds.clear();
    userClassIds.clear();
}

void SetContainersBase::removeTreeContainers()
{
    std::lock_guard lock(mutex);
    for (int32_t id : treeIds)
        deleteContainer(id);
    treeIds.clear();
}

// Its id goes into userClassIds and not classIds, which keeps the two groups apart for callers;
// removeClassContainers empties both.
AttributesContainerBase* SetContainersBase::addUserClassContainer(const OV::DB::SetDefinition& definition)
{
    if (definition.kind != OV::DB::SetDefinition::kPlain) return nullptr;
    // Keyed as the standard ones are, so that a user class keeps its id across reloads.
    const int32_t id = reuseOrNewId(AttributesContainerIdentifier(definition.key, kSetContainerCode, 1));
    auto* container = new AttributeClassContainer(id, definition.key, 1, 0, 0);
    container->setDefinition(definition);
    container->setAttributeValues(membersOfSet(definition.key));
    registerContainer(container);
    userClassIds.insert(id);
    return container;
}

// Adds the set to the definitions, gives it a database row, then collects the definitions again to
// build the container from the new entry. Returns null for another type code, a refused name, or
// if no matching user definition turns up.
AttributesContainerBase* SetContainersBase::createUserClassContainer(uint32_t typeCode, const std::string& name)
{
    std::lock_guard lock(mutex);
    if (typeCode != kSetContainerCode || !OV::DB::attributeDefinitions().addUserSet(name)) return nullptr;
    // Its row in the database comes now: renaming looks for it.
    OV::DB::Database::instance().findOrAddSet(name);
    for (const OV::DB::SetDefinition& definition : soundClassDefinitions()) {
        if (!definition.isUser || definition.key != name) continue;
        AttributesContainerBase* container = addUserClassContainer(definition);
        if (container != nullptr) notifyListeners();
        return container;
    }
    return nullptr;
}

// Reads the members again only if the container's name still matches a plain user definition. The
// columns are recomputed for any attribute class container, matched or not; other containers are
// left alone.
void SetContainersBase::refillUserClassContainer(AttributesContainerBase* container)
{
    std::lock_guard lock(mutex);
    auto* set = dynamic_cast<AttributeClassContainer*>(container);
    if (set == nullptr) return;
    for (const OV::DB::SetDefinition& definition : soundClassDefinitions()) {
        if (!definition.isUser || definition.kind != OV::DB::SetDefinition::kPlain || definition.key != set->name)
            continue;
        set->setAttributeValues(membersOfSet(set->name));
        set->notifier.notifyListeners();
    }
    recomputeColumns();
}

// False means that the definitions refused the text or the container was null; nothing is refilled
// then.
bool SetContainersBase::addToUserClass(AttributesContainerBase* container, const std::string& text)
{
    if (container == nullptr) return false;
    const bool added = OV::DB::attributeDefinitions().addAttributeToUserSet(container->name, text);
    if (added) refillUserClassContainer(container);
    return added;
}

bool SetContainersBase::removeFromUserClass(AttributesContainerBase* container, const std::string& text)
{
    if (container == nullptr) return false;
    const bool removed = OV::DB::attributeDefinitions().removeAttributeFromUserSet(container->name, text);
    if (removed) refillUserClassContainer(container);
    return removed;
}

bool SetContainersBase::renameContainer(AttributesContainerBase* container, const std::string& newName)
{
    std::lock_guard lock(mutex);
    // The identifier must be live, so a container that is not listed in liveIds, such as a tree
    // column, cannot be renamed.
    if (container == nullptr || liveIds.count(container->identifier()) == 0) return false;
    if (!OV::DB::attributeDefinitions().renameUserSet(container->name, newName)) return false;
    const int32_t id = liveIds[container->identifier()];
    // The identifier follows the name, so the old entries must go before the name changes. If id
    // 60 moves from "A" to "B", getContainerId gives 60 for "B" and 0 for "A", and a later class
    // called "A" gets an id of its own.
    liveIds.erase(container->identifier());
    knownIds.erase(container->identifier());
    if (auto* set = dynamic_cast<DefaultAttributeSetContainer*>(container)) set->definition.title = newName;
    container->name = newName;
    liveIds[container->identifier()] = id;
    knownIds[container->identifier()] = id;
    container->notifier.notifyListeners();
    return true;
}

int32_t SetContainersBase::getContainerId(const AttributesContainerIdentifier& key)
{
    std::lock_guard lock(mutex);
    const auto found = liveIds.find(key);
    return found != liveIds.end() ? found->second : 0;
}

// The lock covers only the lookup. The registry keeps ownership and a reload may delete the
// object, so hold getMutex while using the pointer, or keep the id and ask again.
AttributesContainerBase* SetContainersBase::getContainer(int32_t id)
{
    std::lock_guard lock(mutex);
    return findContainer(id);
}

AttributesContainerBase* SetContainersBase::findContainer(int32_t id) const
{
    const auto found = containers.find(id);
    return found != containers.end() ? found->second : nullptr;
}

// Empties what the property containers under the info container show; the containers stay and no
// listener is told. Before createStandardContainers has run there is no info container and nothing
// happens.
void SetContainersBase::clearInfoLists()
{
    std::lock_guard lock(mutex);
    if (auto* info = dynamic_cast<InfoContainer*>(findContainer(kInfoContainerId)))
        for (PropertyVariantContainer* child : info->shownValues)
            child->shownValues.clear();
}

std::set<int32_t> SetContainersBase::getClassIds()
{
    std::lock_guard lock(mutex);
    return classIds;
}

std::set<int32_t> SetContainersBase::getUserClassIds()
{
    std::lock_guard lock(mutex);
    return userClassIds;
}

std::set<int32_t> SetContainersBase::getTreeIds()
{
    std::lock_guard lock(mutex);
    return treeIds;
}

} // namespace BRWS
