#include "ovxml/Document.h"
#include "ovxml/Node.h"
#include "productregistry/ProductInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace OV::VT3;

namespace {

// Reads the one "Product" element of the text (its body; the element's
// attributes in `attributes`).
struct ReadProduct {
    explicit ReadProduct(const std::string& body, const std::string& attributes = "")
    {
        const std::string text = "<ProductHints><Product " + attributes + ">" + body + "</Product></ProductHints>";
        EXPECT_TRUE(document.read(std::vector<uint8_t>(text.begin(), text.end()))) << text;
        OV::XML::Node element;
        EXPECT_TRUE(element.setToRoot(document));
        EXPECT_TRUE(element.toFirstChildNamed("Product"));
        info.problemReport = [this](int32_t kind, const std::string& message) { reports.emplace_back(kind, message); };
        read = info.readFrom(element);
    }
    OV::XML::Document document;
    ProductInfo info;
    bool read = false;
    std::vector<std::pair<int32_t, std::string>> reports;
};

} // namespace

TEST(ProductInfoFile, TypesModesAndAttributes)
{
    const std::pair<const char*, uint32_t> types[] = {{"content", 4}, {"CoNtEnT", 4}, {"3RDPARTY", 4}, {"app", 1},
                                                      {"Plugin", 8},  {"driver", 16}, {"bundle", 32},  {"toy", 0}};
    for (const auto& [text, type] : types) {
        ReadProduct product(std::string("<Name>P</Name><Type>") + text + "</Type>");
        EXPECT_TRUE(product.read);
        EXPECT_EQ(product.info.type, type) << text;
    }
    ReadProduct unknown("<Name>P</Name><Type>toy</Type>");
    ASSERT_EQ(unknown.reports.size(), 1u);
    EXPECT_EQ(unknown.reports[0], std::make_pair(1, std::string("P- no <Type> tag in product info.")));
    ReadProduct bundle("<Name>B</Name><Type>bundle</Type>");
    ASSERT_EQ(bundle.reports.size(), 1u);
    EXPECT_EQ(bundle.reports[0].second, "B- no bundle members defined for bundle product");

    ReadProduct app("<Name>Quoz</Name><Type>app</Type><HostMode>HOST</HostMode><ScanMode>System</ScanMode>"
                    "<BinName>quoz</BinName><FileExtension>qz</FileExtension>",
                    R"(version="0x1F" hash="abc")");
    EXPECT_EQ(app.info.hostMode, 1);
    EXPECT_EQ(app.info.scanMode, 2);
    EXPECT_EQ(app.info.formatVersion, 31u);
    EXPECT_EQ(app.info.hash, "abc");
    EXPECT_EQ(app.info.applicationId, 3u);
    EXPECT_EQ(app.info.fileExtension, "qz");
    EXPECT_TRUE(app.reports.empty());
    ReadProduct noBinary("<Name>Quoz</Name><Type>plugin</Type>");
    ASSERT_EQ(noBinary.reports.size(), 2u);
    EXPECT_EQ(noBinary.reports[0], std::make_pair(2, std::string("No binary name defined for application Quoz")));
    EXPECT_EQ(noBinary.reports[1].second, "Quoz - no file extension specified for application");

    EXPECT_FALSE(ReadProduct("<Type>content</Type>").read);
}

TEST(ProductInfoFile, UpidsAndRegistryKeys)
{
    ReadProduct braces("<Name>P</Name><UPID>{01234567-89AB-cdef-0123-456789abcdef}</UPID>");
    EXPECT_EQ(uuidToText(braces.info.upid), "01234567-89ab-cdef-0123-456789abcdef");
    EXPECT_FALSE(braces.info.upidInvalid);
    for (const char* bad : {"<UPID>0123456789abcdef0123456789abcde</UPID>", "<UPID></UPID>", "",
                            "<UPID>00000000-0000-0000-0000-000000000000</UPID>"}) {
        ReadProduct product(std::string("<Name>P</Name>") + bad);
        EXPECT_TRUE(product.info.upid.is_nil()) << bad;
        EXPECT_TRUE(product.info.upidInvalid) << bad;
    }

    struct Case {
        const char* body;
        bool resolved;
        const char* value;
    };
    const Case keys[] = {
        {"<Type>content</Type>", true, "P"},
        {"<Type>driver</Type>", false, ""},
        {"<Type>driver</Type><RegKey>D</RegKey>", true, "D"},
        {"<RegKey></RegKey>", true, ""},
        {"<RegKey platform=\"mac\">M</RegKey>", true, "P"},
        {"<RegKey target=\"Standalone\">S</RegKey><RegKey>A</RegKey>", true, "S"},
        {"<RegKey>A</RegKey><RegKey target=\"Standalone\">S</RegKey>", true, "S"},
        {"<RegKey>A</RegKey><RegKey>B</RegKey>", true, "B"},
        {"<Type>driver</Type><RegKey target=\"VST AU\">V</RegKey>", false, ""},
        {"<Type>driver</Type><RegKey minVersion=\"1.0\">V</RegKey>", false, ""},
        {"<RegKey platform=\"Win\" maxOSVersionWin=\"6.1\">Old</RegKey><RegKey platform=\"PC\">New</RegKey>", true,
         "New"},
    };
    for (const Case& c : keys) {
        ReadProduct product(std::string("<Name>P</Name>") + c.body);
        EXPECT_EQ(product.info.regKey.resolved, c.resolved) << c.body;
        EXPECT_EQ(product.info.regKey.resolvedValue, c.value) << c.body;
    }
}

TEST(ProductInfoFile, VisibilityValuesAndFlavours)
{
    ReadProduct product("<Name>P</Name><Type>content</Type>"
                        "<Visibility>0x10</Visibility><Visibility>16</Visibility><Visibility> 16</Visibility>"
                        "<Visibility>+16</Visibility><Visibility>0X10</Visibility><Visibility>4294967296</Visibility>"
                        "<Visibility>4294967295</Visibility>"
                        "<Flavour><Name>Full</Name><Upgrade>Yes</Upgrade></Flavour>"
                        "<Flavour><Name>Up</Name><Upgrade>yes</Upgrade></Flavour>"
                        "<Flavour><Name>Valued</Name><Upgrade>Yes</Upgrade><Value>7</Value></Flavour>"
                        "<Flavour><Value>3</Value></Flavour>"
                        "<PoweredBy>tessaro</PoweredBy><Website>w</Website>");
    std::vector<uint32_t> values;
    for (const auto& entry : product.info.visibility.entries)
        values.push_back(entry.value);
    EXPECT_EQ(values, (std::vector<uint32_t>{16, 16, 4294967295u}));
    ASSERT_EQ(product.info.flavours.size(), 3u);
    EXPECT_EQ(product.info.flavours[0].value, -1);
    EXPECT_EQ(product.info.flavours[1].value, 0);
    EXPECT_EQ(product.info.flavours[2].value, 7);
    EXPECT_EQ(product.info.flavours[0].parent, &product.info);
    EXPECT_EQ(product.info.poweredBy, 2u);
    EXPECT_EQ(product.info.website, "w");
    EXPECT_EQ(product.info.value, 0);
}

TEST(ProductInfoFile, Images)
{
    ReadProduct images("<Name>P</Name><Logo><Data>AAEC</Data></Logo><Icon>icons/p.png</Icon><Header><Data>AAE</Data></Header>");
    EXPECT_EQ(images.info.logo.kind, ProductImage::kData);
    EXPECT_EQ(images.info.logo.data, (std::vector<uint8_t>{0, 1, 2}));
    ASSERT_EQ(images.info.icon.kind, ProductImage::kPath);
    EXPECT_EQ(*images.info.icon.path(), "icons/p.png");
    EXPECT_EQ(images.info.header.kind, ProductImage::kNone);
    EXPECT_TRUE(images.info.header.data.empty());

    ReadProduct family("<Name>P</Name><ProductFamily><Name>Fam</Name><Version>3</Version></ProductFamily>"
                       "<Logo><Data>AAEC</Data><Name>L</Name><Version>2</Version></Logo>");
    EXPECT_EQ(family.info.family.name, "Fam");
    EXPECT_EQ(family.info.family.version, 3u);
    ASSERT_EQ(family.info.logo.kind, ProductImage::kFamily);
    EXPECT_EQ(std::get<ProductFamilyRef>(family.info.logo.reference).name, "L");
    EXPECT_TRUE(family.info.logo.data.empty());
}
