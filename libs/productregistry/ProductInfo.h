#pragma once
// The record of one product's information as its product information file
// gives it, and the editions (flavours) of the product.

#include "productregistry/ProductProperty.h"
#include "productregistry/ProductRelations.h"
#include "productregistry/RegistryLog.h"
#include "productregistry/Uuid.h"
#include "productregistry/Version.h"

#include <boost/date_time/posix_time/ptime.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace OV::XML {
class Node;
}

namespace OV::VT3 {

// Product type bits.
enum ProductType : uint32_t {
    kTypeUndefined = 0,
    kTypeApplication = 1,
    kTypeUtility = 2,
    kTypeContent = 4,
    kTypePlugin = 8,
    kTypeDriver = 16,
    kTypeBundle = 32,
};

struct ProductFamilyRef {
    std::string name; // empty: no family
    uint32_t version = 0;

    // "Name" is required; "Version" (decimal digits only) is kept when valid.
    bool readFrom(const XML::Node& element);
};

struct ProductImage {
    enum Kind : int32_t { kNone = 0, kPath = 1, kData = 2, kFamily = 3 };
    int32_t kind = kNone;
    std::variant<std::string, ProductFamilyRef> reference; // the path or the family
    std::vector<uint8_t> data;

    const std::string* path() const { return std::get_if<std::string>(&reference); }
};

class ProductInfoBase : public SupportsLogging {
public:
    ProductInfoBase() = default;
    ProductInfoBase(const ProductInfoBase&) = default;
    ProductInfoBase& operator=(const ProductInfoBase&) = default;

    // The common part of a product or flavour element; false without "Name".
    bool readCommonPart(const XML::Node& element);
    void writeCommonPart(XML::Node& element) const;

    // Kind 1 a warning, 2 an error; empty by default.
    std::function<void(int32_t kind, const std::string& text)> problemReport;

    std::string name;
    std::string shopLink;
    int32_t value = 0;
    int32_t scanMode = 0; // 1 "user", 2 "system"
    Property<std::string> binName{"BinName"};
    ProductImage logo;
    // The keys of the bundle's members, as the "Member" elements give them.
    std::set<std::string> bundleMemberKeys;
    std::map<VersionRange, FactoryLibrary> factoryLibraries;
    std::multimap<Uuid, Supersession> supersessions;

protected:
    // Logs the text and tells the problem report of it.
    void report(const std::string& text, int32_t level, int32_t kind) const;
};

class ProductInfo;

class ProductFlavour : public ProductInfoBase {
public:
    explicit ProductFlavour(const ProductInfo* owner) : parent(owner) { value = -1; }
    bool readFrom(const XML::Node& element);
    void writeTo(XML::Node& element) const;

    const ProductInfo* parent; // not owned
};

class ProductInfo : public ProductInfoBase {
public:
    ProductInfo() = default;

    // Fills the record from a "Product" element; false when it has no name.
    bool readFrom(const XML::Node& element);
    // Appends the record's attributes and children to a "Product" element.
    void writeTo(XML::Node& element) const;
    bool isBundle() const { return type == kTypeBundle; }
    // True without a checksum; else the record's checksum must be the one given.
    bool verifyChecksum() const;
    // SHA-1 of the record's canonical text, 40 lower-case hexadecimal digits.
    std::string computeChecksum() const;
    // Whether a relevance entry of the product's installed version names the
    // application in a window holding the application's version.
    bool isRelevantFor(uint32_t applicationId, const Version& applicationVersion, const Version& productVersion) const;

    uint32_t formatVersion = 0;
    bool synthesized = false;
    uint32_t type = kTypeUndefined;
    Uuid upid{};
    bool upidInvalid = false;
    Uuid parentUpid{};
    std::string ps;
    std::string hash;
    ProductFamilyRef family;
    std::string internalName;
    std::string company;
    std::string vendor;
    std::string website;
    std::string fileExtension;
    ProductImage icon;
    ProductImage header;
    int32_t hostMode = 0;
    uint32_t applicationId = 0;
    Version engineVersion;
    PlatformProperty<std::string> regKey{"RegKey"};
    Property<uint32_t> visibility{"Visibility"};
    std::vector<ProductFlavour> flavours;
    RelevanceMap relevance;
    std::map<bool, uint32_t> pluginIds; // keyed by the effect flag
    std::map<bool, Uuid> vst3Ids;
    std::map<std::string, std::variant<std::string, int32_t>> productSpecific;
    QZSEnabled qzsEnabled;
    uint32_t poweredBy = 0;
    boost::posix_time::ptime fileTime; // of the file it was read from

private:
    void resetForReading();
    void readPluginIds(const XML::Node& element);
    void readVst3Ids(const XML::Node& element);
    void readProductSpecific(const XML::Node& element);
    void readByType(const XML::Node& element);
    void readPoweringApplication(const XML::Node& element);
};

// Content products, and those that name no type, are treated alike.
inline bool isContentType(uint32_t type)
{
    return type == kTypeUndefined || type == kTypeContent;
}

// Lower-case lookups of the "Type" and "ScanMode" texts; 0 when unknown.
uint32_t productTypeOfText(std::string_view text);
int32_t scanModeOfText(std::string_view text);

} // namespace OV::VT3
