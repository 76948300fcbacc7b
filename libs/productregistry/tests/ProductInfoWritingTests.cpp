// Product information written back as a file of its own reads as it was.

#include "ovxml/Document.h"
#include "ovxml/Node.h"
#include "productregistry/ProductInfo.h"
#include "productregistry/ProductInfoDB.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace OV::VT3;

namespace {

std::string text(const OV::XML::Document& document)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(document.write(bytes));
    return std::string(bytes.begin(), bytes.end());
}

// The record of the "Product" element of the text, as a file holds it.
bool readProduct(const std::string& file, ProductInfo& info)
{
    OV::XML::Document document;
    OV::XML::Node element;
    return document.read(std::vector<uint8_t>(file.begin(), file.end())) && element.setToRoot(document) &&
           element.toFirstChildNamed("Product") && info.readFrom(element);
}

std::string written(const ProductInfo& info)
{
    ProductInfoDB db;
    OV::XML::Document document;
    EXPECT_TRUE(db.buildProductHintsDocument(document, info));
    return text(document);
}

constexpr const char* kRich =
    R"(<ProductHints><Product version="7"><Name>Strings</Name><InternalName>Strings Int</InternalName>)"
    R"(<Type>CONTENT</Type><UPID>{11111111-2222-4333-8444-555555555555}</UPID>)"
    R"(<QZSEnabled minVersion="1.2">false</QZSEnabled>)"
    R"(<Relevance minVersion="1.0" maxVersion="3.0"><Application nativeContent="true">Tessaro</Application></Relevance>)"
    R"(<Company>Orvelle</Company><Vendor>Orvelle</Vendor><Website>https://Example.org/Strings</Website>)"
    R"(<Value>143</Value><ShopLink>https://Shop.Example.org/S</ShopLink>)"
    R"(<BinName target="VST VST64" platform="PC" minOSVersionWin="6.1" minOSVersionLinux="5.0">str</BinName>)"
    R"(<Logo><Data>iVBORw==</Data></Logo>)"
    R"(<Supersession minVersion="2.0"><UPID maxVersion="1.9">aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee</UPID></Supersession>)"
    R"(<RegKey target="Standalone">Test Strings</RegKey><RegKey>Other Key</RegKey>)"
    R"(<Icon>strings.png</Icon>)"
    R"(<ProductSpecific><Kind>bowed</Kind><Layers type="Number">-4</Layers></ProductSpecific>)"
    R"(<Flavour><Name>Lite</Name><ShopLink>https://x.org/L</ShopLink></Flavour>)"
    R"(<Flavour><Name>Full</Name><FlavourValue>2</FlavourValue></Flavour>)"
    R"(</Product></ProductHints>)";

} // namespace

TEST(ProductInfoWriting, AWrittenRecordReadsBackTheSame)
{
    ProductInfo first;
    ASSERT_TRUE(readProduct(kRich, first));
    const std::string once = written(first);
    ProductInfo second;
    ASSERT_TRUE(readProduct(once, second)) << once;
    EXPECT_EQ(written(second), once);

    EXPECT_EQ(second.formatVersion, 7u);
    EXPECT_EQ(uuidToText(second.upid), "11111111-2222-4333-8444-555555555555");
    EXPECT_EQ(second.type, kTypeContent);
    EXPECT_EQ(second.internalName, "Strings Int");
    EXPECT_FALSE(second.qzsEnabled.enabled);
    EXPECT_EQ(second.qzsEnabled.versions.min, Version(1, 2, 0));
    ASSERT_EQ(second.relevance.size(), 1u);
    EXPECT_TRUE(second.relevance.begin()->second.at(0).nativeContent);
    EXPECT_EQ(second.website, "https://Example.org/Strings");
    EXPECT_EQ(second.value, 143);
    ASSERT_EQ(second.binName.entries.size(), 1u);
    EXPECT_EQ(second.binName.entries[0].requirement.target, 6u);
    EXPECT_EQ(second.binName.entries[0].requirement.osLinux.min, Version(5, 0, 0));
    EXPECT_EQ(second.logo.kind, ProductImage::kData);
    EXPECT_EQ(second.logo.data, first.logo.data);
    EXPECT_EQ(second.supersessions.size(), 1u);
    EXPECT_EQ(second.regKey.resolvedValue, "Test Strings");
    EXPECT_EQ(second.regKey.entries.size(), 2u);
    ASSERT_NE(second.icon.path(), nullptr);
    EXPECT_EQ(*second.icon.path(), "strings.png");
    EXPECT_EQ(std::get<int32_t>(second.productSpecific.at("Layers")), -4);
    EXPECT_EQ(std::get<std::string>(second.productSpecific.at("Kind")), "bowed");
    ASSERT_EQ(second.flavours.size(), 2u);
    EXPECT_EQ(second.flavours[0].value, -1);
    EXPECT_EQ(second.flavours[1].value, 2);

    // The file's own forms: capitalised names, one "Product", "spec" alone on the root.
    EXPECT_NE(once.find("<Type>Content</Type>"), std::string::npos);
    EXPECT_NE(once.find("<PoweredBy>Tessaro</PoweredBy>"), std::string::npos);
    EXPECT_NE(once.find(R"(<ProductHints spec="1.0.16">)"), std::string::npos) << once;
    EXPECT_EQ(once.find("<Product ", once.find("<Product ") + 1), std::string::npos);
    EXPECT_EQ(once.find("<Value>-1</Value>"), std::string::npos);
}

TEST(ProductInfoWriting, WhatIsLeftOut)
{
    const struct {
        const char* body;
        const char* absent;
    } cases[] = {
        {"<Name>P</Name><Type>content</Type><UPID>1111111-2222-4333-8444-555555555555</UPID>", "<UPID>"},
        {"<Name>P</Name><Type>driver</Type>", "<RegKey"},
        {"<Name>P</Name><Type>content</Type>", "<RegKey"},
        {"<Name>P</Name><Type>content</Type><Logo><Data>abc</Data></Logo>", "<Logo"},
        {"<Name>P</Name><Type>content</Type>", "<InternalName"},
    };
    for (const auto& c : cases) {
        ProductInfo info;
        ASSERT_TRUE(readProduct(std::string("<ProductHints><Product>") + c.body + "</Product></ProductHints>", info));
        EXPECT_EQ(written(info).find(c.absent), std::string::npos) << c.body;
    }
    // With a family, the images are the family's, and read back as such.
    ProductInfo family;
    ASSERT_TRUE(readProduct("<ProductHints><Product><Name>F</Name><Type>content</Type><ProductFamily><Name>Fam"
                            "</Name><Version>2</Version></ProductFamily><Icon><Name>Fam</Name><Version>3</Version>"
                            "</Icon></Product></ProductHints>",
                            family));
    ProductInfo back;
    ASSERT_TRUE(readProduct(written(family), back));
    EXPECT_EQ(back.family.name, "Fam");
    EXPECT_EQ(back.family.version, 2u);
    ASSERT_EQ(back.icon.kind, ProductImage::kFamily);
    const auto& icon = std::get<ProductFamilyRef>(back.icon.reference);
    EXPECT_EQ(icon.name, "Fam");
    EXPECT_EQ(icon.version, 3u);

    ProductInfo app;
    ASSERT_TRUE(readProduct("<ProductHints><Product><Name>Q</Name><Type>app</Type><HostMode>HOST</HostMode>"
                            "<BinName>q</BinName></Product></ProductHints>",
                            app));
    EXPECT_NE(written(app).find("<HostMode>Host</HostMode>"), std::string::npos);
}
