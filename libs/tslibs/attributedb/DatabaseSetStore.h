#pragma once
// The attribute definitions' view of the database's sets.

#include "tslibs/soundconverter/AttributeDefinitions.h"

namespace OV::DB {

class DatabaseSetStore : public SetStore {
public:
    int64_t findOrAddSet(const std::string& title) override;
    int64_t findSet(const std::string& title) override;
    std::vector<std::string> getSetMembers(int64_t setId) override;
    void setSetMembers(int64_t setId, const std::vector<std::string>& members) override;
    bool removeSetMember(int64_t setId, const std::string& member) override;
    bool renameSet(int64_t setId, const std::string& title) override;
};

// The process's store, handed to attributeDefinitions() at start-up.
DatabaseSetStore& databaseSetStore();

} // namespace OV::DB
