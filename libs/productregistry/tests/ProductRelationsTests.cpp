#include "ovxml/Document.h"
#include "ovxml/Node.h"
#include "productregistry/ProductInfo.h"

#include <gtest/gtest.h>

using namespace OV::VT3;

namespace {

struct ReadElement {
    explicit ReadElement(const std::string& body, const std::string& type = "content")
    {
        const std::string text =
            "<ProductHints><Product><Name>P</Name><Type>" + type + "</Type>" + body + "</Product></ProductHints>";
        EXPECT_TRUE(document.read(std::vector<uint8_t>(text.begin(), text.end()))) << text;
        EXPECT_TRUE(element.setToRoot(document));
        EXPECT_TRUE(element.toFirstChildNamed("Product"));
        EXPECT_TRUE(info.readFrom(element));
    }
    OV::XML::Document document;
    OV::XML::Node element;
    ProductInfo info;
};

} // namespace

TEST(ProductRelations, RelevanceDecidesVisibilityAndPoweringApplication)
{
    ReadElement product("<Relevance minVersion=\"1.0\"><Application nativeContent=\"TRUE\">tessaro</Application>"
                        "<Application>5</Application><Application>0</Application><Application> 5</Application>"
                        "<Application>nobody</Application>"
                        "<Application minVersion=\"3\" maxVersion=\"2\">10</Application></Relevance>"
                        "<Relevance minVersion=\"2\" maxVersion=\"1\"><Application>7</Application></Relevance>"
                        "<Visibility>4</Visibility><PoweredBy>quoz</PoweredBy>");
    ASSERT_EQ(product.info.relevance.size(), 1u);
    const auto& [range, applications] = *product.info.relevance.begin();
    EXPECT_EQ(range.min, Version(1, 0, 0));
    ASSERT_EQ(applications.size(), 2u);
    EXPECT_EQ(applications[0].applicationId, 2u);
    EXPECT_TRUE(applications[0].nativeContent);
    EXPECT_EQ(applications[1].applicationId, 5u);
    EXPECT_EQ(product.info.poweredBy, 2u);
    ASSERT_EQ(product.info.visibility.entries.size(), 1u);
    EXPECT_EQ(product.info.visibility.entries[0].value, 3u);
    EXPECT_EQ(product.info.visibility.entries[0].requirement.target, 1u);
    EXPECT_TRUE(product.info.isRelevantFor(2, Version(), Version(1, 0, 0)));
    EXPECT_FALSE(product.info.isRelevantFor(2, Version(), Version(0, 9, 0)));

    // Without a powering application, bit 1 names no application.
    ReadElement unpowered("<Visibility>3</Visibility>");
    ASSERT_EQ(unpowered.info.relevance.size(), 1u);
    ASSERT_EQ(unpowered.info.relevance.begin()->second.size(), 1u);
    EXPECT_EQ(unpowered.info.relevance.begin()->second[0].applicationId, 5u);
}

TEST(ProductRelations, DeclarationsOfPluginsAndLibraries)
{
    ReadElement plugin("<BinName>p</BinName>"
                       "<PluginID>0x1A</PluginID><PluginID>26</PluginID><PluginID fx=\"true\">0X1A</PluginID>"
                       "<PluginID fx=\"true\">-26</PluginID><PluginID fx=\"true\">26 </PluginID>"
                       "<PluginID fx=\"true\">4294967296</PluginID><PluginID fx=\"True\">7</PluginID>"
                       "<VST3ID>bad</VST3ID><VST3ID>{01234567-89ab-cdef-0123-456789abcdef}</VST3ID>"
                       "<FactoryLibrary minVersion=\"1\">  Plain Lib \n</FactoryLibrary>"
                       "<FactoryLibrary minVersion=\"1\"><Name>Second</Name><Directory mode=\"subdir\"></Directory></FactoryLibrary>"
                       "<FactoryLibrary minVersion=\"2\"> \n\t</FactoryLibrary>"
                       "<FactoryLibrary minVersion=\"3\"><Name></Name></FactoryLibrary>"
                       "<FactoryLibrary minVersion=\"4\"><Name>R</Name><Directory mode=\"Registry\"></Directory></FactoryLibrary>"
                       "<FactoryLibrary minVersion=\"5\"><Name>Reg</Name><Directory mode=\"REGISTRY\">LibDir</Directory></FactoryLibrary>",
                       "plugin");
    EXPECT_EQ(plugin.info.pluginIds, (std::map<bool, uint32_t>{{false, 26}, {true, 7}}));
    ASSERT_EQ(plugin.info.vst3Ids.size(), 1u);
    EXPECT_EQ(uuidToText(plugin.info.vst3Ids.at(false)), "01234567-89ab-cdef-0123-456789abcdef");
    ASSERT_EQ(plugin.info.factoryLibraries.size(), 2u);
    const FactoryLibrary& first = plugin.info.factoryLibraries.begin()->second;
    EXPECT_EQ(first.name, "Second");
    EXPECT_TRUE(first.structured);
    EXPECT_TRUE(first.directory.empty());
    const FactoryLibrary& registry = plugin.info.factoryLibraries.rbegin()->second;
    EXPECT_EQ(registry.name, "Reg");
    EXPECT_TRUE(registry.directoryFromRegistry);
    EXPECT_FALSE(registry.upid.is_nil());

    ReadElement plain("<BinName>p</BinName><FactoryLibrary>  Plain Lib \n</FactoryLibrary>", "plugin");
    ASSERT_EQ(plain.info.factoryLibraries.size(), 1u);
    EXPECT_EQ(plain.info.factoryLibraries.begin()->second.name, "Plain Lib");
    EXPECT_FALSE(plain.info.factoryLibraries.begin()->second.structured);
}

TEST(ProductRelations, SupersessionsMembersSpecificValuesAndTheContentStandard)
{
    ReadElement product("<Members><Member>A</Member><Member>B</Member><Other>C</Other></Members><BundleValue>9</BundleValue>"
                        "<Supersession minVersion=\"2\"><UPID maxVersion=\"1.5\">11111111-2222-4333-8444-555555555555</UPID>"
                        "<UPID></UPID><UPID>aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee</UPID></Supersession>"
                        "<ProductSpecific><Key type=\"Number\">5</Key><Key>x</Key><Count type=\"Number\">+12</Count>"
                        "<Odd type=\"number\">1</Odd><Bad type=\"Number\">1x</Bad></ProductSpecific>"
                        "<QZSEnabled minVersion=\"1.0\">false</QZSEnabled>",
                        "");
    EXPECT_EQ(product.info.type, kTypeBundle);
    EXPECT_TRUE(product.info.isBundle());
    EXPECT_EQ(product.info.bundleMemberKeys, (std::set<std::string>{"A", "B"}));
    EXPECT_EQ(product.info.value, 9);
    ASSERT_EQ(product.info.supersessions.size(), 1u);
    const Supersession& declaration = product.info.supersessions.begin()->second;
    EXPECT_EQ(uuidToText(declaration.upid), "11111111-2222-4333-8444-555555555555");
    EXPECT_EQ(declaration.versions.min, Version(2, 0, 0));
    EXPECT_EQ(declaration.upidVersions.max, Version(1, 5, 0));
    EXPECT_EQ(std::get<std::string>(product.info.productSpecific.at("Key")), "x");
    EXPECT_EQ(std::get<int32_t>(product.info.productSpecific.at("Count")), 12);
    EXPECT_EQ(product.info.productSpecific.count("Odd"), 0u);
    EXPECT_EQ(product.info.productSpecific.count("Bad"), 1u);
    // A bundle reads no content-standard tag.
    EXPECT_TRUE(product.info.qzsEnabled.enabled);

    ReadElement content("<QZSEnabled minVersion=\"1.0\">false</QZSEnabled>");
    EXPECT_FALSE(content.info.qzsEnabled.enabled);
    EXPECT_EQ(content.info.qzsEnabled.versions.min, Version(1, 0, 0));
    ReadElement wrongCase("<QZSEnabled minVersion=\"1.0\">True</QZSEnabled>");
    EXPECT_TRUE(wrongCase.info.qzsEnabled.enabled);
    EXPECT_TRUE(wrongCase.info.qzsEnabled.versions.isUnbounded());
}

TEST(ProductRelations, ChecksumGuardsTheRecord)
{
    ReadElement product("<UPID>11111111-2222-4333-8444-555555555555</UPID><RegKey>K</RegKey>");
    const std::string checksum = product.info.computeChecksum();
    EXPECT_EQ(checksum.size(), 40u);
    EXPECT_TRUE(product.info.verifyChecksum()); // no hash given
    product.info.hash = checksum;
    EXPECT_TRUE(product.info.verifyChecksum());
    product.info.regKey.resolvedValue = "Other";
    EXPECT_FALSE(product.info.verifyChecksum());
}
