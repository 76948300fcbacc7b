// Documents come from libraries and downloads: nothing in one may reach
// outside its own bytes or grow without bound while it is parsed.
#include "ovxml/Document.h"
#include "ovxml/NodeFunctions.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> safeParsingBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::string fileUrl(const testing_support::TempFolder& folder, const std::string& name)
{
    return "file://" + folder.file(name);
}

TEST(XmlSafeParsing, EntityExpansionBombIsRefused)
{
    std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY e0 \"aaaaaaaaaa\">";
    for (int level = 1; level <= 9; ++level) {
        bomb += "<!ENTITY e" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i) bomb += "&e" + std::to_string(level - 1) + ";";
        bomb += "\">";
    }
    bomb += "]><l>&e9;</l>";
    ovxml::Document document;
    ASSERT_TRUE(document.create("previous"));
    EXPECT_FALSE(document.read(safeParsingBytes(bomb)));
    EXPECT_TRUE(document.empty());

    // Expansion as such is fine: a few internal entities read.
    ASSERT_TRUE(document.read(safeParsingBytes("<!DOCTYPE l [<!ENTITY a \"xy\"><!ENTITY b \"&a;&a;\">]><l>&b;</l>")));
    ovxml::DOMNode* root = nullptr;
    ASSERT_TRUE(document.root(root));
    EXPECT_EQ(ovxml::getText(root), "xyxy");
}

TEST(XmlSafeParsing, EntitiesNamingLocalFilesAreRefused)
{
    testing_support::TempFolder folder;
    folder.write("secret.txt", "SECRET-CONTENT");
    folder.write("entities.ent", "<!ENTITY s \"SECRET-CONTENT\">");
    const std::string secret = fileUrl(folder, "secret.txt");
    const std::string entities = fileUrl(folder, "entities.ent");
    const std::vector<std::string> documents = {
        // A general entity, by URL and by plain path.
        "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY x SYSTEM \"" + secret + "\">]><l>&x;</l>",
        "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY x SYSTEM \"" + folder.file("secret.txt") + "\">]><l>&x;</l>",
        // A public identifier changes nothing.
        "<!DOCTYPE l [<!ENTITY x PUBLIC \"-//x//y\" \"" + secret + "\">]><l>&x;</l>",
        // A parameter entity pulling declarations in.
        "<!DOCTYPE l [<!ENTITY % p SYSTEM \"" + entities + "\"> %p;]><l>&s;</l>",
        // An entity used in an attribute value must be internal anyway.
        "<!DOCTYPE l [<!ENTITY x SYSTEM \"" + secret + "\">]><l a=\"&x;\"/>",
    };
    for (const std::string& text : documents) {
        ovxml::Document document;
        ASSERT_TRUE(document.create("previous"));
        EXPECT_FALSE(document.read(safeParsingBytes(text))) << text;
        EXPECT_TRUE(document.empty()) << text;
    }
}

TEST(XmlSafeParsing, ExternalDocumentTypeIsNotLoaded)
{
    // The named definitions would add an attribute and an entity if they were read.
    testing_support::TempFolder folder;
    folder.write("types.dtd", "<!ATTLIST l a CDATA \"from-the-file\">");
    const std::string text = "<?xml version=\"1.0\"?><!DOCTYPE l SYSTEM \"" + fileUrl(folder, "types.dtd") +
                             "\"><l>text</l>";
    ovxml::Document document;
    ASSERT_TRUE(document.read(safeParsingBytes(text)));
    ovxml::DOMNode* root = nullptr;
    ASSERT_TRUE(document.root(root));
    std::string value;
    EXPECT_FALSE(ovxml::getAttribute(root, "a", value)) << value;
    EXPECT_EQ(ovxml::getText(root), "text");
}

} // namespace
