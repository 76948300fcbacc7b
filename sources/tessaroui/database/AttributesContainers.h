#pragma once
// The value lists behind the database tab's attribute columns: the members of
// an attribute class, the values of a property (vendor, author, bank), the
// two columns of an attribute tree and the Info container of the three
// property lists. Each holds all its values and the ones shown, and a
// notifier for the lists that show it. Made, numbered and freed by
// SetContainers; no lock of their own (the registry's mutex guards them).

#include "tessaroui/database/BrowserBroadcast.h"
#include "tslibs/soundconverter/AttributeDefinitions.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace BRWS {

inline constexpr uint32_t kSetContainerCode = 0x20736574;      // " set"
inline constexpr uint32_t kPropertyContainerCode = 0x70727076; // "prpv"
inline constexpr uint32_t kTreeColumnCode = 0x74736574;        // "tset"
inline constexpr uint32_t kTreeContainerCode = 0x74726565;     // "tree"
inline constexpr uint32_t kInfoContainerCode = 0x73666c64;     // "sfld"
inline constexpr int32_t kInfoContainerId = 50;

struct AttributesContainerIdentifier {
    AttributesContainerIdentifier() = default;
    AttributesContainerIdentifier(std::string name, uint32_t typeCode, uint8_t userClass = 0, uint8_t infoProperty = 0)
        : name(std::move(name)), typeCode(typeCode), userClass(userClass), infoProperty(infoProperty)
    {
    }
    virtual ~AttributesContainerIdentifier() = default;
    AttributesContainerIdentifier(const AttributesContainerIdentifier&) = default;
    AttributesContainerIdentifier& operator=(const AttributesContainerIdentifier&) = default;

    const AttributesContainerIdentifier& identifier() const { return *this; }
    bool operator<(const AttributesContainerIdentifier& other) const;
    bool operator==(const AttributesContainerIdentifier& other) const;

    std::string name;
    uint32_t typeCode = kSetContainerCode;
    uint8_t userClass = 0;
    uint8_t infoProperty = 0;
};

// Every field as the database's definitions give them; allowEdit true.
OV::DB::SetDefinition defaultSetDefinition();

class AttributesContainerBase : public AttributesContainerIdentifier {
public:
    AttributesContainerBase(int32_t id, AttributesContainerIdentifier key)
        : AttributesContainerIdentifier(std::move(key)), id(id)
    {
    }
    virtual size_t getShownCount() const = 0;
    virtual int32_t getColumnCount() const { return 1; }
    virtual int32_t getLevelCount() const { return 1; }
    virtual int32_t getVisibleColumnCount() const { return getColumnCount(); }
    virtual void resetShown() = 0;
    virtual const OV::DB::SetDefinition* getDefinition() const { return nullptr; }
    // The name the menus show.
    virtual std::string getDisplayName() const { return name; }

    Broadcast notifier;
    int32_t id;
};

class DefaultAttributeSetContainer : public AttributesContainerBase {
public:
    DefaultAttributeSetContainer(int32_t id, AttributesContainerIdentifier key)
        : AttributesContainerBase(id, std::move(key)), definition(defaultSetDefinition())
    {
    }
    const OV::DB::SetDefinition* getDefinition() const override { return &definition; }
    void setDefinition(const OV::DB::SetDefinition& other) { definition = other; }
    std::string getDisplayName() const override { return definition.title.empty() ? name : definition.title; }

    OV::DB::SetDefinition definition;
};

// Upper-cased first, the exact bytes breaking ties.
bool attributeTextLess(const std::string& a, const std::string& b);

template <class Base, class Value>
class AttributesContainer : public Base {
public:
    using Base::Base;
    size_t getShownCount() const override { return shownValues.size(); }
    void resetShown() override { shownValues = allValues; }
    virtual void setValues(const std::vector<Value>& values)
    {
        allValues = values;
        shownValues = values;
        sortShown();
    }

    std::vector<Value> allValues;
    std::vector<Value> shownValues;
    uint8_t sortValues = 0;

protected:
    virtual void sortShown() {}
};

template <class Value>
class StandardAttributesContainer : public AttributesContainer<DefaultAttributeSetContainer, Value> {
public:
    StandardAttributesContainer(int32_t id, std::string name, uint8_t userClass, uint8_t sort, uint8_t infoProperty)
        : AttributesContainer<DefaultAttributeSetContainer, Value>(
              id, AttributesContainerIdentifier(std::move(name), kSetContainerCode, userClass, infoProperty))
    {
        this->sortValues = sort;
    }
    void setAttributeValues(const std::vector<std::string>& texts) { this->setValues(texts); }

protected:
    StandardAttributesContainer(int32_t id, AttributesContainerIdentifier key)
        : AttributesContainer<DefaultAttributeSetContainer, Value>(id, std::move(key))
    {
    }
    void sortShown() override
    {
        if constexpr (std::is_same_v<Value, std::string>)
            if (this->sortValues) std::sort(this->shownValues.begin(), this->shownValues.end(), attributeTextLess);
    }
};

using AttributeClassContainer = StandardAttributesContainer<std::string>;

class PropertyVariantContainer : public StandardAttributesContainer<int32_t> {
public:
    PropertyVariantContainer(int32_t id, std::string name, uint8_t sort, uint8_t infoProperty)
        : StandardAttributesContainer<int32_t>(
              id, AttributesContainerIdentifier(std::move(name), kPropertyContainerCode, 0, infoProperty))
    {
        sortValues = sort;
    }
    // The property ids of the definition's key that an item uses.
    void fillFromDatabase();
    // Only these values (the keys of the map), ascending.
    void restrictToValues(const std::map<int32_t, int32_t>& counts);

    int32_t keyId = -1;

protected:
    void sortShown() override
    {
        if (sortValues) std::sort(shownValues.begin(), shownValues.end());
    }
};

class InfoContainer : public AttributesContainer<DefaultAttributeSetContainer, PropertyVariantContainer*> {
public:
    InfoContainer()
        : AttributesContainer<DefaultAttributeSetContainer, PropertyVariantContainer*>(
              kInfoContainerId, AttributesContainerIdentifier("Info", kInfoContainerCode))
    {
    }
    int32_t getColumnCount() const override { return static_cast<int32_t>(getShownCount()); }
};

class AttributesTreesContainer;

class AttributesTreeSubAttributesContainer : public AttributesContainer<DefaultAttributeSetContainer, std::string> {
public:
    AttributesTreeSubAttributesContainer(int32_t id, AttributesTreesContainer* tree, uint32_t column)
        : AttributesContainer<DefaultAttributeSetContainer, std::string>(
              id, AttributesContainerIdentifier({}, kTreeColumnCode)),
          tree(tree), column(column)
    {
    }
    void setAttributeValues(const std::vector<std::string>& texts) { setValues(texts); }
    void showMembers(const std::vector<std::string>& path, bool noDefault);
    const OV::DB::TreeDefinition* getTreeDefinition() const;
    void getMembers(const std::string& name, bool noDefault, std::vector<std::string>& out) const;

    // Null once the tree is gone.
    AttributesTreesContainer* tree;
    uint32_t column;
};

class AttributesTreesContainer
    : public AttributesContainer<AttributesContainerBase, AttributesTreeSubAttributesContainer*> {
public:
    AttributesTreesContainer(int32_t id, std::string name, OV::DB::TreeDefinition definition)
        : AttributesContainer<AttributesContainerBase, AttributesTreeSubAttributesContainer*>(
              id, AttributesContainerIdentifier(std::move(name), kTreeContainerCode)),
          treeDefinition(std::move(definition))
    {
    }
    ~AttributesTreesContainer() override;
    int32_t getColumnCount() const override { return 2; }
    int32_t getLevelCount() const override { return 2; }
    // The names under the path go to the last shown column, which is told.
    void showMembers(const std::vector<std::string>& path, bool noDefault);
    const OV::DB::TreeDefinition& getTreeDefinition() const { return treeDefinition; }

    OV::DB::TreeDefinition treeDefinition;
};

// A key name, or a dotted path (".Category.Key") whose categories and key are
// found or added.
int32_t resolvePropertyKey(const std::string& name);

} // namespace BRWS
