/*
 * Fills the value containers from the property database and the attribute definitions, and fixes
 * how identifiers and texts are ordered. Property values are found through a key resolved from the
 * set definition, while a tree column passes requests to its tree, which writes the child names
 * into its last shown column. Tree and columns point at each other, so the tree clears the back
 * pointers when it goes. Only the tree's path tells listeners; after filling or restricting
 * property values the caller has to notify.
 */
#include "tessaroui/database/AttributesContainers.h"

#include "gp/TextConversion.h"
#include "tslibs/attributedb/Database.h"

#include <tuple>

namespace BRWS {

// Compares the same four fields as operator==, so two identifiers of which neither is less are
// equal. The type code is compared as signed, so a code with the top bit set would sort before the
// others.
bool AttributesContainerIdentifier::operator<(const AttributesContainerIdentifier& other) const
{
    return std::tuple(name, static_cast<int32_t>(typeCode), userClass, infoProperty) <
           std::tuple(other.name, static_cast<int32_t>(other.typeCode), other.userClass, other.infoProperty);
}

bool AttributesContainerIdentifier::operator==(const AttributesContainerIdentifier& other) const
{
    return name == other.name && typeCode == other.typeCode && userClass == other.userClass &&
           infoProperty == other.infoProperty;
}

OV::DB::SetDefinition defaultSetDefinition()
{
    OV::DB::SetDefinition definition;
    definition.selectMode = OV::DB::SetDefinition::kSingle;
    definition.queryMode = OV::DB::SetDefinition::kOr;
    definition.allowEdit = true;
    definition.sort = false;
    definition.kind = OV::DB::SetDefinition::kPlain;
    definition.isUser = false;
    return definition;
}

namespace {

// A text that is not UTF-8 keeps its bytes: names from files may be anything.
std::string upperOrSame(const std::string& text)
{
    // The conversion changes its argument in place and may throw partway, so it gets a copy and
    // the untouched text is returned on failure.
    std::string upper = text;
    try {
        OV::GP::toUpperUTF8(upper);
    } catch (const std::exception&) {
        return text;
    }
    return upper;
}

} // namespace

// "bass" and "Bass" both become "BASS", so the bytes decide and "Bass" comes first. Without the
// tie-break, texts differing only in case would have no fixed order after std::sort.
bool attributeTextLess(const std::string& a, const std::string& b)
{
    const std::string upperA = upperOrSame(a);
    const std::string upperB = upperOrSame(b);
    if (upperA != upperB) return upperA < upperB;
    return a < b;
}

// An unknown key gives a negative id and empty lists. allValues keeps the database's order; only
// shownValues is sorted. A dotted property name can add categories and a key while resolving.
void PropertyVariantContainer::fillFromDatabase()
{
    keyId = resolvePropertyKey(definition.property);
    allValues = keyId >= 0 ? OV::DB::Database::instance().getPropertiesOfKey(keyId) : std::vector<int32_t>{};
    shownValues = allValues;
    sortShown();
}

// The map is already in ascending order, so no sort is needed. The counts are ignored: {3: 2, 7:
// 0} gives 3 and 7.
void PropertyVariantContainer::restrictToValues(const std::map<int32_t, int32_t>& counts)
{
    allValues.clear();
    for (const auto& [property, count] : counts)
        allValues.push_back(property);
    shownValues = allValues;
}

void AttributesTreeSubAttributesContainer::showMembers(const std::vector<std::string>& path, bool noDefault)
{
    if (tree != nullptr) tree->showMembers(path, noDefault);
}

const OV::DB::TreeDefinition* AttributesTreeSubAttributesContainer::getTreeDefinition() const
{
    return tree != nullptr ? &tree->getTreeDefinition() : nullptr;
}

// Replaces out in either case, leaving it empty once the tree is gone.
void AttributesTreeSubAttributesContainer::getMembers(const std::string& memberName, bool noDefault,
                                                      std::vector<std::string>& out) const
{
    out = tree != nullptr
              ? OV::DB::attributeDefinitions().getTreeChildNames(tree->getTreeDefinition(), {memberName}, noDefault)
              : std::vector<std::string>{};
}

AttributesTreesContainer::~AttributesTreesContainer()
{
    // The registry keeps the columns; they must not reach a freed tree.
    for (AttributesTreeSubAttributesContainer* column : allValues)
        if (column != nullptr) column->tree = nullptr;
}

void AttributesTreesContainer::showMembers(const std::vector<std::string>& path, bool noDefault)
{
    if (shownValues.empty() || shownValues.back() == nullptr) return;
    AttributesTreeSubAttributesContainer* last = shownValues.back();
    // Set before the listeners are told, so that they read the new names. Tree columns do not
    // sort, so the definition's order stays.
    last->setAttributeValues(OV::DB::attributeDefinitions().getTreeChildNames(treeDefinition, path, noDefault));
    last->notifier.notifyListeners();
}

// Plain and empty names are only looked up. For ".Category.Key" the loop cuts "Category" from
// positions 1 to 8, adds it if needed and moves to 10, where no further dot is found and "Key" is
// the key. Each category becomes the parent of the next one.
int32_t resolvePropertyKey(const std::string& name)
{
    OV::DB::Database& db = OV::DB::Database::instance();
    if (name.empty() || name.front() != '.') return db.lookupPropertyKey(name);
    int32_t parent = -1;
    size_t position = 1;
    for (;;) {
        const size_t dot = name.find('.', position);
        if (dot == std::string::npos)
            return position < name.size() ? db.findOrAddPropertyKey(name.substr(position)) : db.lookupPropertyKey(name);
        parent = db.findOrAddCategory(parent, name.substr(position, dot - position));
        position = dot + 1;
    }
}

} // namespace BRWS
