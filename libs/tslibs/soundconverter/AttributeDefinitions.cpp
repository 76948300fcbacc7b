/*
 * Loads attribute set and tree definitions from XML files into in-memory tables, and edits the
 * user's own sets, which it writes back to a file. Loading passes set options to the tables and
 * predefined member names straight to the store. So setStore and setFolders come before
 * loadAttributeDefinitions: without a store no members are recorded, without folders no file is
 * read. An edit changes tables or store first, then rewrites the user file from both. The edit
 * lock is taken before the tables' lock, which is not recursive and is released before any store
 * call or file write.
 */
#include "tslibs/soundconverter/AttributeDefinitions.h"

#include "tslibs/soundconverter/ContentVocabulary.h"

#include "gp/FilePath.h"
#include "ovxml/Node.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace OV::DB {

namespace {

// Callers take an empty result as no attribute; where presence itself matters, as for
// "derive-from", they call getAttribute directly.
std::string attributeOf(const XML::Node& node, const char* name)
{
    std::string value;
    node.getAttribute(name, value);
    return value;
}

// "true" or "yes" is true, any other value false; absent keeps the default.
void readFlag(const XML::Node& node, const char* name, bool& flag)
{
    std::string value;
    if (node.getAttribute(name, value)) flag = value == "true" || value == "yes";
}

// Puts exactly one slash between the parts if the folder has at most one at its end: "a" and "a/"
// with "b" both give "a/b". An empty folder gives the bare name.
std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Only the path's side is lowered, so the extension asked for must be in lower case; "X.QAD"
// matches "qad".
bool hasExtension(const GP::FilePath& path, const char* extension)
{
    std::string found = path.getExtension(false);
    // The lambda takes unsigned char because std::tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(found.begin(), found.end(), found.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return found == extension;
}

} // namespace

void AttributeDefinitions::setStore(SetStore* store)
{
    // Waits for a running load or edit to end, so the store cannot change between two of its
    // calls.
    std::lock_guard edit(editMutex_);
    store_ = store;
}

void AttributeDefinitions::setFolders(const std::string& factoryFolder, const std::string& userFolder)
{
    std::lock_guard edit(editMutex_);
    factoryFolder_ = factoryFolder;
    userFolder_ = userFolder;
}

void AttributeDefinitions::clear()
{
    // Same lock order as everywhere here, edit before tables; the reverse order in one place could
    // deadlock. Store, folders and the sets' members in the store stay, so a new load can follow
    // at once.
    std::lock_guard edit(editMutex_);
    std::lock_guard tables(tablesMutex_);
    setDefinitions_.clear();
    globalSets_.clear();
    setsByApplyTo_.clear();
    userSets_.clear();
    treeDefinitions_.clear();
}

// Loading -------------------------------------------------------------------

void AttributeDefinitions::loadAttributeDefinitions()
{
    std::lock_guard edit(editMutex_);
    if (!factoryFolder_.empty()) {
        // The default file goes first, so its definition of a key stands against those in all
        // later files.
        loadDefinitionFile(joinPath(factoryFolder_, kDefaultFile), false);
        // The listing's order is the file system's; sorted, two starts read alike.
        std::vector<std::string> others;
        // With an error code, a missing or unreadable folder yields an empty listing instead of an
        // exception.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(factoryFolder_, error)) {
            std::error_code entryError;
            if (!entry.is_regular_file(entryError)) continue;
            const GP::FilePath path(entry.path().string());
            // The default file is already loaded; a second pass would append its trees again, as
            // trees are not checked for duplicates.
            if (!hasExtension(path, kExtension) || path.getFileName(true) == kDefaultFile) continue;
            others.push_back(path.fullPath());
        }
        std::sort(others.begin(), others.end());
        for (const std::string& path : others) loadDefinitionFile(path, false);
    }
    if (!userFolder_.empty()) {
        // Only sets from the user file are marked as the user's. Those from the debug file are
        // not, so they never get written into the user file.
        for (const auto& [name, isUser] : {std::pair{kUserFile, true}, std::pair{kDebugFile, false}}) {
            const GP::FilePath path(joinPath(userFolder_, name));
            if (path.exists()) loadDefinitionFile(path.fullPath(), isUser);
        }
    }
}

bool AttributeDefinitions::loadDefinitionFile(const std::string& path, bool isUser)
{
    // loadAttributeDefinitions already holds this mutex when it calls here, which is why it is a
    // recursive one.
    std::lock_guard edit(editMutex_);
    XML::Document document;
    if (!document.read(GP::FilePath(path))) return false;
    XML::Node root;
    if (!root.setToRoot(document) || !root.isNamed(kRoot)) return false;
    std::string versionText;
    // A root without a version counts as 0 and fails the range check below, which accepts 101 to
    // 110 inclusive.
    const int32_t version = root.getAttribute("version", versionText) ? XML::toInt(versionText) : 0;
    if (version < kFirstVersion || version > kLastVersion) return false;

    XML::Node child = root;
    if (!child.toFirstChild()) return false;
    // Stack of the "apply-to" values of the enclosing elements, innermost last. readSets and
    // readSet pop what they push, so it is empty again for each element at this level.
    std::vector<std::string> applyTo;
    do {
        // In a do-while, continue jumps to the condition, so skipping an element still moves on to
        // the next sibling.
        if (!child.isNamed("attributes")) continue;
        XML::Node element = child;
        if (!element.toFirstChild()) continue;
        do {
            if (element.isNamed("sets"))
                readSets(element, isUser, applyTo);
            else if (element.isNamed("set"))
                readSet(element, isUser, applyTo);
            else if (element.isNamed("tree"))
                readTree(element);
        } while (element.toNextSibling());
    } while (child.toNextSibling());
    // Sets or trees that were skipped as incomplete do not make the load fail.
    return true;
}

void AttributeDefinitions::readSets(const XML::Node& sets, bool isUser, std::vector<std::string>& applyTo)
{
    const std::string own = attributeOf(sets, "apply-to");
    // Applies to all sets inside, except those that push an "apply-to" of their own on top.
    if (!own.empty()) applyTo.push_back(own);
    XML::Node set = sets;
    if (set.toFirstChild()) {
        do {
            if (set.isNamed("set")) readSet(set, isUser, applyTo);
        } while (set.toNextSibling());
    }
    if (!own.empty()) applyTo.pop_back();
}

void AttributeDefinitions::readSet(const XML::Node& set, bool isUser, std::vector<std::string>& applyTo)
{
    const std::string ownApplyTo = attributeOf(set, "apply-to");
    if (!ownApplyTo.empty()) applyTo.push_back(ownApplyTo);
    // Undoes the push on every way out, including the early return for a set without a key.
    struct Pop {
        std::vector<std::string>& stack;
        bool pushed;
        ~Pop()
        {
            if (pushed) stack.pop_back();
        }
    } pop{applyTo, !ownApplyTo.empty()};

    SetDefinition definition;
    definition.isUser = isUser;
    definition.title = attributeOf(set, "name");
    std::string deriveFrom;
    const bool derived = set.getAttribute("derive-from", deriveFrom);
    // A derived set is keyed by its source, not its title: name "Sounds" with derive-from "X" is
    // stored under "X" and shown as "Sounds". An unknown source keeps the key but leaves the set
    // plain and flagged.
    if (derived) {
        definition.key = deriveFrom;
        if (builtInPropertyNames().count(deriveFrom) != 0) {
            definition.property = deriveFrom;
            definition.kind = deriveFrom == "Components" ? SetDefinition::kComponents : SetDefinition::kOverProperty;
        } else {
            definition.deriveSourceMissing = true;
        }
    }
    std::string property;
    // An explicit property overrides the one from "derive-from", and the kind with it, but not the
    // key.
    if (set.getAttribute("property", property)) {
        definition.kind = SetDefinition::kOverProperty;
        definition.property = property;
    }
    // The key falls back from source to title to the set's own "apply-to"; one inherited from the
    // enclosing "sets" does not count. With none of them the set is dropped.
    if (definition.key.empty()) definition.key = !definition.title.empty() ? definition.title : ownApplyTo;
    if (definition.key.empty()) return;
    if (definition.title.empty()) definition.title = definition.key;

    bool hide = false;
    readFlag(set, "hide", hide);
    const std::string query = attributeOf(set, "query");
    // Unknown or absent words for "query" and "select" leave the defaults, "or" and single
    // selection.
    if (query == "and") definition.queryMode = SetDefinition::kAnd;
    if (query == "or") definition.queryMode = SetDefinition::kOr;
    const std::string select = attributeOf(set, "select");
    if (select == "exclusive") definition.selectMode = SetDefinition::kExclusive;
    if (select == "single") definition.selectMode = SetDefinition::kSingle;
    if (select == "multi") definition.selectMode = SetDefinition::kMulti;
    readFlag(set, "allow-edit", definition.allowEdit);
    readFlag(set, "sort", definition.sort);

    XML::Node member = set;
    // Derived sets take no member list from the file. A set with no child elements leaves its
    // stored members alone, while one whose children are all skipped below stores an empty list.
    if (!derived && member.toFirstChild() && store_ != nullptr) {
        std::vector<std::string> names;
        do {
            if (!member.isNamed("attribute")) continue;
            const std::string name = attributeOf(member, "name");
            std::string platform;
            // An attribute without a platform counts for all; one that names a platform is kept
            // only for "Windows".
            if (name.empty() || (member.getAttribute("platform", platform) && platform != "Windows")) continue;
            names.push_back(name);
        } while (member.toNextSibling());
        store_->setSetMembers(store_->findOrAddSet(definition.key), names);
    }

    std::lock_guard tables(tablesMutex_);
    // Only the innermost "apply-to" counts: a set with "B" inside sets with "A" is listed under
    // "B" alone. Hiding a set keeps it out of this listing, but its definition is still stored.
    if (!applyTo.empty()) {
        if (!hide) setsByApplyTo_[applyTo.back()].insert(definition.key);
    } else {
        globalSets_.insert(definition.key);
    }
    if (isUser) userSets_.insert(definition.key);
    // Copied out first, since the definition that holds the key is moved from in the same call.
    const std::string key = definition.key;
    // try_emplace does nothing if the key exists, which is what makes the first definition win.
    setDefinitions_.try_emplace(key, std::move(definition));
}

void AttributeDefinitions::readTree(const XML::Node& tree)
{
    TreeDefinition definition;
    definition.title = attributeOf(tree, "name");
    // An untitled tree is dropped before anything is stored.
    if (definition.title.empty()) return;
    readFlag(tree, "allow-edit", definition.allowEdit);
    XML::Node pair = tree;
    if (pair.toFirstChild()) {
        do {
            if (!pair.isNamed("pair")) continue;
            std::string applyTo;
            // Several pairs write to the same fields, so the last one decides "first" and
            // "second", and the last "apply-to" given is the one kept.
            if (pair.getAttribute("apply-to", applyTo)) definition.applyTo = applyTo;
            XML::Node part = pair;
            // A pair that is empty or holds anything but its two names spoils the tree.
            if (!part.toFirstChild()) return;
            do {
                if (part.isNamed("first"))
                    definition.first = attributeOf(part, "name");
                else if (part.isNamed("second"))
                    definition.second = attributeOf(part, "name");
                else
                    return;
            } while (part.toNextSibling());
        } while (pair.toNextSibling());
    }
    // Reached only when every pair was well formed, so a spoiled tree leaves no partial entry. A
    // tree with no pairs is stored with empty names.
    std::lock_guard tables(tablesMutex_);
    treeDefinitions_.push_back(std::move(definition));
}

// The user's sets -----------------------------------------------------------

bool AttributeDefinitions::saveUserDefinitions()
{
    std::lock_guard edit(editMutex_);
    return writeUserFile();
}

// Expects the edit lock to be held by the caller and the tables' lock to be free, as userSets
// takes it.
bool AttributeDefinitions::writeUserFile()
{
    if (userFolder_.empty()) return false;
    XML::Document document;
    XML::Node root;
    if (!document.create(kRoot) || !root.setToRoot(document)) return false;
    // The highest version the loader accepts, so the file can be read back.
    root.setAttribute("version", XML::toText(kLastVersion));
    XML::Node attributes;
    XML::Node sets;
    if (!root.appendChild("attributes", nullptr, &attributes) || !attributes.appendChild("sets", nullptr, &sets))
        return false;
    for (const std::string& key : userSets()) {
        XML::Node set;
        if (!sets.appendChild("set", nullptr, &set)) return false;
        set.setAttribute("name", key);
        // Saving looks the set up without adding it: its row comes with its first member.
        const int64_t id = store_ != nullptr ? store_->findSet(key) : -1;
        // The set's element is already in the document, so a set without members survives a
        // restart.
        if (id < 0) continue;
        for (const std::string& member : store_->getSetMembers(id)) {
            XML::Node attribute;
            if (!set.appendChild("attribute", nullptr, &attribute)) return false;
            attribute.setAttribute("name", member);
        }
    }
    // Written beside and moved over the old file, which a failed write leaves.
    const GP::FilePath target(joinPath(userFolder_, kUserFile));
    const GP::FilePath written(joinPath(userFolder_, std::string(kUserFile) + ".new"));
    if (!document.write(written)) {
        written.deleteFile();
        return false;
    }
    // The new file is complete by now; if the move fails, it is removed and the old one stays in
    // use.
    if (!written.renameFile(target)) {
        written.deleteFile();
        return false;
    }
    return true;
}

bool AttributeDefinitions::addUserSet(const std::string& name)
{
    std::lock_guard edit(editMutex_);
    if (name.empty()) return false;
    {
        std::lock_guard tables(tablesMutex_);
        // Names taken by factory sets are refused too, not only the user's own.
        if (setDefinitions_.count(name) != 0 || userSets_.count(name) != 0) return false;
        SetDefinition definition;
        definition.title = definition.key = name;
        definition.isUser = true;
        setDefinitions_.emplace(name, definition);
        globalSets_.insert(name);
        userSets_.insert(name);
    }
    // Outside the block above, because writing reads the user sets under the same non-recursive
    // lock. The return value speaks for the edit, not the file; each write covers all user sets,
    // so a later one includes this set.
    writeUserFile();
    return true;
}

bool AttributeDefinitions::addAttributeToUserSet(const std::string& key, const std::string& member)
{
    std::lock_guard edit(editMutex_);
    // Sets that are not the user's are refused before the store is touched.
    if (member.empty() || store_ == nullptr || !isUserSet(key)) return false;
    const int64_t id = store_->findOrAddSet(key);
    std::vector<std::string> members = store_->getSetMembers(id);
    if (std::find(members.begin(), members.end(), member) != members.end()) return false;
    members.push_back(member);
    // The store replaces the whole list, so the old members are passed along with the new one at
    // the end.
    store_->setSetMembers(id, members);
    writeUserFile();
    return true;
}

bool AttributeDefinitions::removeAttributeFromUserSet(const std::string& key, const std::string& member)
{
    std::lock_guard edit(editMutex_);
    if (store_ == nullptr || !isUserSet(key)) return false;
    // Looked up without adding: a set with no row has nothing to remove.
    const int64_t id = store_->findSet(key);
    if (id < 0) return false;
    const std::vector<std::string> members = store_->getSetMembers(id);
    if (std::find(members.begin(), members.end(), member) == members.end()) return false;
    store_->removeSetMember(id, member);
    writeUserFile();
    return true;
}

bool AttributeDefinitions::renameUserSet(const std::string& oldKey, const std::string& newKey)
{
    std::lock_guard edit(editMutex_);
    // All checks come before the first change, so a refused rename leaves tables, store and file
    // as they were. Renaming a set to its own name is refused here as well.
    if (store_ == nullptr || newKey.empty() || isUserSet(newKey) || store_->findSet(newKey) >= 0) return false;
    if (!isUserSet(oldKey)) return false;
    const int64_t id = store_->findSet(oldKey);
    if (id < 0) return false;
    {
        std::lock_guard tables(tablesMutex_);
        userSets_.erase(oldKey);
        setDefinitions_.erase(oldKey);
        globalSets_.erase(oldKey);
        SetDefinition definition;
        definition.title = definition.key = newKey;
        definition.isUser = true;
        setDefinitions_[newKey] = definition;
        globalSets_.insert(newKey);
        userSets_.insert(newKey);
    }
    // Must come before the file is written: writing finds members by the new key, and would save
    // the set without them if the store still had the old title.
    store_->renameSet(id, newKey);
    writeUserFile();
    return true;
}

std::vector<std::string> AttributeDefinitions::getTreeChildNames(const TreeDefinition& tree,
                                                                 const std::vector<std::string>& path, bool noDefault)
{
    std::lock_guard edit(editMutex_);
    std::vector<std::string> result;
    if (path.empty() && noDefault) return result;
    // An empty path stands for the top level, whose names the browser supplies; a null list there
    // gives an empty result.
    const std::vector<std::string> names = path.empty() && tree.levelNames ? *tree.levelNames : path;
    if (store_ == nullptr) return result;
    for (const std::string& name : names) {
        std::string title = name;
        {
            std::lock_guard tables(tablesMutex_);
            const auto found = setsByApplyTo_.find(name);
            // A name stands for the first set, in sorted order, that applies to it: with "Style"
            // and "Mood" listed under "Bass", "Mood" is used. With none, the name itself is taken
            // as the set's title.
            if (found != setsByApplyTo_.end() && !found->second.empty()) title = *found->second.begin();
        }
        // Browsing adds nothing: a set without a row has no members.
        const int64_t id = store_->findSet(title);
        if (id < 0) continue;
        const std::vector<std::string> members = store_->getSetMembers(id);
        // Members of all names are joined in path order; one found in two sets appears twice.
        result.insert(result.end(), members.begin(), members.end());
    }
    return result;
}

// Reading the tables ----------------------------------------------------------

std::optional<SetDefinition> AttributeDefinitions::setDefinition(const std::string& key) const
{
    std::lock_guard tables(tablesMutex_);
    const auto found = setDefinitions_.find(key);
    if (found == setDefinitions_.end()) return std::nullopt;
    // Copied while the lock is held, as a later edit may erase the entry.
    return found->second;
}

std::map<std::string, SetDefinition> AttributeDefinitions::setDefinitions() const
{
    std::lock_guard tables(tablesMutex_);
    return setDefinitions_;
}

std::set<std::string> AttributeDefinitions::globalSets() const
{
    std::lock_guard tables(tablesMutex_);
    return globalSets_;
}

std::map<std::string, std::set<std::string>> AttributeDefinitions::setsByApplyTo() const
{
    std::lock_guard tables(tablesMutex_);
    return setsByApplyTo_;
}

std::set<std::string> AttributeDefinitions::userSets() const
{
    std::lock_guard tables(tablesMutex_);
    return userSets_;
}

bool AttributeDefinitions::isUserSet(const std::string& key) const
{
    // Takes the tables' lock itself, so the edits call it before their own locked blocks, never
    // inside.
    std::lock_guard tables(tablesMutex_);
    return userSets_.count(key) != 0;
}

std::vector<TreeDefinition> AttributeDefinitions::treeDefinitions() const
{
    std::lock_guard tables(tablesMutex_);
    return treeDefinitions_;
}

AttributeDefinitions& attributeDefinitions()
{
    // Built on the first call; the language makes that safe when two threads arrive together.
    static AttributeDefinitions definitions;
    return definitions;
}

// Built-in vocabularies -------------------------------------------------------

const std::set<std::string>& builtInPropertyNames()
{
    static const std::set<std::string> names(AttributeVocabulary::kStandardAttributes.begin(),
                                             AttributeVocabulary::kStandardAttributes.end());
    return names;
}

const std::map<std::string, uint32_t>& colorNames()
{
    static const std::map<std::string, uint32_t> colors = {
        {"Blue", 0xFF60AFF9},   {"Green", 0xFF96D92F}, {"Grey", 0xFFC0BDB2},     {"Orange", 0xFFF49309},
        {"Pink", 0xFFFB58A4},   {"Purple", 0xFFBE93FD}, {"Red", 0xFFFC311C},     {"Turquois", 0xFF3CD4A5},
        {"White", 0xFFFFFFFF}, {"Yellow", 0xFFE4DE2D},
    };
    return colors;
}

uint32_t colorValueOf(const std::string& name)
{
    const auto found = colorNames().find(name);
    // Names match by exact case, so "blue" gives white. An unknown name cannot be told from
    // "White" by the result.
    return found == colorNames().end() ? 0xFFFFFFFF : found->second;
}

void initBuiltInVocabularies()
{
    // Called only to have the static tables built; the results are not needed.
    builtInPropertyNames();
    colorNames();
}

} // namespace OV::DB
