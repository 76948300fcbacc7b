#pragma once
// The attribute sets the database browser shows, read from the factory's and
// the user's definition files (".qad"): how a set's values are picked and
// combined, which content types it applies to, its predefined members, and the
// attribute trees. The user's own sets are kept in "User.qad", rewritten after
// every change. The first definition of a key wins, so factory files, read
// first, take precedence over the user's file.
//
// The tables are read by the database's serial thread and the interface
// thread while the other edits: every access takes the tables' lock, and the
// readers get copies. Members live in the database, reached through SetStore.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace OV::XML {
class Node;
}

namespace OV::DB {

struct SetDefinition {
    enum SelectMode : int32_t { kExclusive = 0, kSingle = 1, kMulti = 2 };
    enum QueryMode : int32_t { kOr = 0, kAnd = 1 };
    enum Kind : int32_t { kPlain = 0, kOverProperty = 1, kComponents = 2 };

    bool operator==(const SetDefinition&) const = default;

    std::string title;
    int32_t selectMode = kSingle;
    int32_t queryMode = kOr;
    bool deriveSourceMissing = false; // "derive-from" named no built-in property
    bool allowEdit = true;
    bool sort = false;
    std::string key;
    std::string property;
    int32_t kind = kPlain;
    bool isUser = false;
};

struct TreeDefinition {
    std::string title;
    int32_t selectMode = SetDefinition::kSingle;
    int32_t queryMode = SetDefinition::kOr;
    bool deriveSourceMissing = false;
    bool allowEdit = true;
    bool sort = false;
    std::string first;
    std::string second;
    std::string applyTo;
    // Empty when read; the browser fills it with the members of the set `first`.
    std::shared_ptr<std::vector<std::string>> levelNames = std::make_shared<std::vector<std::string>>();
};

// The database's sets, as the definitions need them. Set ids are the
// database's; -1 is no set.
class SetStore {
public:
    virtual ~SetStore() = default;
    virtual int64_t findOrAddSet(const std::string& title) = 0;
    virtual int64_t findSet(const std::string& title) = 0;
    virtual std::vector<std::string> getSetMembers(int64_t setId) = 0;
    // Replaces the members, in order, without duplicates.
    virtual void setSetMembers(int64_t setId, const std::vector<std::string>& members) = 0;
    // The attribute itself stays; false when it was no member.
    virtual bool removeSetMember(int64_t setId, const std::string& member) = 0;
    virtual bool renameSet(int64_t setId, const std::string& title) = 0;
};

class AttributeDefinitions {
public:
    static constexpr int32_t kFirstVersion = 101;
    static constexpr int32_t kLastVersion = 110;
    static constexpr const char* kRoot = "quoz2-attribute-definition";
    static constexpr const char* kDefaultFile = "Default.qad";
    static constexpr const char* kUserFile = "User.qad";
    static constexpr const char* kDebugFile = "Debug.qad";
    static constexpr const char* kExtension = "qad";

    // The store must outlive its use here; null detaches it.
    void setStore(SetStore* store);
    // The factory folder holds "Default.qad" and the other factory files; the
    // user folder (the database's) holds "User.qad" and "Debug.qad".
    void setFolders(const std::string& factoryFolder, const std::string& userFolder);

    // Reads the files in their order; a second load adds to what is there.
    void loadAttributeDefinitions();
    // True when root and version were accepted and the root had a child element.
    bool loadDefinitionFile(const std::string& path, bool isUser);
    // Replaces "User.qad" in one step; a failed save leaves the old file.
    bool saveUserDefinitions();

    bool addUserSet(const std::string& name);
    bool addAttributeToUserSet(const std::string& key, const std::string& member);
    bool removeAttributeFromUserSet(const std::string& key, const std::string& member);
    bool renameUserSet(const std::string& oldKey, const std::string& newKey);

    std::vector<std::string> getTreeChildNames(const TreeDefinition& tree, const std::vector<std::string>& path,
                                               bool noDefault);

    // Copies, taken under the lock.
    std::optional<SetDefinition> setDefinition(const std::string& key) const;
    std::map<std::string, SetDefinition> setDefinitions() const;
    std::set<std::string> globalSets() const;
    std::map<std::string, std::set<std::string>> setsByApplyTo() const;
    std::set<std::string> userSets() const;
    bool isUserSet(const std::string& key) const;
    std::vector<TreeDefinition> treeDefinitions() const;

    // Empties the tables (a test's fresh start; the program keeps them).
    void clear();

private:
    void readSets(const XML::Node& sets, bool isUser, std::vector<std::string>& applyTo);
    void readSet(const XML::Node& set, bool isUser, std::vector<std::string>& applyTo);
    void readTree(const XML::Node& tree);
    bool writeUserFile();

    // Held through a whole edit or load, store calls included, so that two
    // edits never interleave; the tables' lock is taken only around the tables.
    std::recursive_mutex editMutex_;
    mutable std::mutex tablesMutex_;
    SetStore* store_ = nullptr;
    std::string factoryFolder_;
    std::string userFolder_;
    std::map<std::string, SetDefinition> setDefinitions_;
    std::set<std::string> globalSets_;
    std::map<std::string, std::set<std::string>> setsByApplyTo_;
    std::set<std::string> userSets_;
    std::vector<TreeDefinition> treeDefinitions_;
};

// The process-wide definitions the database and the browser share.
AttributeDefinitions& attributeDefinitions();

// The 15 built-in properties a set may derive from.
const std::set<std::string>& builtInPropertyNames();
// Colour names and their ARGB values, in name order.
const std::map<std::string, uint32_t>& colorNames();
// A name missing from the vocabulary counts as white.
uint32_t colorValueOf(const std::string& name);
// Both vocabularies are built on first use; this builds them at start-up.
void initBuiltInVocabularies();

} // namespace OV::DB
