#include "ovxml/Document.h"
#include "ovxml/Node.h"
#include "ovxml/NodeCursor.h"
#include "ovxml/NodeFunctions.h"
#include "ovxml/Text.h"

#include "gp/FilePath.h"
#include "gp/MemoryStream.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string textOf(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

ovxml::DOMNode* rootOf(const ovxml::Document& document)
{
    ovxml::DOMNode* node = nullptr;
    EXPECT_TRUE(document.root(node));
    return node;
}

TEST(XmlDocument, CreatedDocumentWritesDeclarationAndEmptyRoot)
{
    ovxml::Document document;
    ASSERT_TRUE(document.create("Products"));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(document.write(bytes));
    const std::string text = textOf(bytes);
    EXPECT_EQ(text.rfind("<?xml", 0), 0u) << text;
    EXPECT_NE(text.find("<Products/>"), std::string::npos) << text;
}

TEST(XmlDocument, FramedStreamRoundTripAndHeaderChecks)
{
    ovxml::Document written;
    ASSERT_TRUE(written.create("root"));
    ovxml::DOMNode* root = rootOf(written);
    ASSERT_TRUE(ovxml::addChildElement(root, "item", "h\xC3\xA9llo <&>", nullptr));

    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.open(3, 64, 1.5f));
    ASSERT_TRUE(written.write(stream, true));
    stream.storage()->seek(0, OV::GP::kSeekBegin);
    EXPECT_EQ(stream.readUInt32(), ovxml::Document::kStreamMagic);
    EXPECT_EQ(stream.readUInt32(), 1u);
    stream.storage()->seek(0, OV::GP::kSeekBegin);

    ovxml::Document read;
    ASSERT_TRUE(read.read(stream, 0));
    ovxml::DOMNode* node = rootOf(read);
    ASSERT_TRUE(ovxml::firstChildElement(node));
    EXPECT_EQ(ovxml::getName(node), "item");
    EXPECT_EQ(ovxml::getText(node), "h\xC3\xA9llo <&>");

    // A newer frame version is refused before the body is read.
    OV::GP::MemoryStream newer;
    ASSERT_TRUE(newer.open(3, 64, 1.5f));
    newer.writeUInt32(ovxml::Document::kStreamMagic);
    newer.writeUInt32(2);
    newer.writeUInt32(5);
    newer.writeBytes("<a/> ", 5);
    newer.storage()->seek(0, OV::GP::kSeekBegin);
    EXPECT_FALSE(read.read(newer, 0));
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(newer.storage()->tell(), 12);

    // A length past the end of the data is not believed.
    OV::GP::MemoryStream lying;
    ASSERT_TRUE(lying.open(3, 64, 1.5f));
    lying.writeUInt32(ovxml::Document::kStreamMagic);
    lying.writeUInt32(1);
    lying.writeUInt32(0x7FFFFFFF);
    lying.writeBytes("<a/>", 4);
    lying.storage()->seek(0, OV::GP::kSeekBegin);
    EXPECT_FALSE(read.read(lying, 0));
}

TEST(XmlDocument, MalformedOrHostileTextIsRefused)
{
    ovxml::Document document;
    for (const char* text : {"", "<a>", "<a></b>", "not xml", "<a/><b/>"})
        EXPECT_FALSE(document.read(bytesOf(text))) << text;
    const std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">"
                             "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                             "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                             "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]><l>&f;</l>";
    EXPECT_FALSE(document.read(bytesOf(bomb)));
    const std::string external = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><l>&x;</l>";
    if (document.read(bytesOf(external))) {
        EXPECT_EQ(ovxml::getText(rootOf(document)).find("root:"), std::string::npos);
    }
}

TEST(XmlDocument, FileFormHasNoFrame)
{
    testing_support::TempFolder folder;
    const OV::GP::FilePath path((folder.path() / "doc.xml").string());
    ovxml::Document document;
    ASSERT_TRUE(document.create("Products"));
    ASSERT_TRUE(document.write(path));
    ovxml::Document read;
    ASSERT_TRUE(read.read(path));
    EXPECT_TRUE(ovxml::nameIs(rootOf(read), "Products"));
    EXPECT_FALSE(read.read(OV::GP::FilePath((folder.path() / "missing.xml").string())));
}

TEST(XmlNodes, TextIsTheLastTextChildAndSetTextTheFirst)
{
    ovxml::Document document;
    ASSERT_TRUE(document.read(bytesOf("<r><e>a<c/>b</e><only><x/></only></r>")));
    ovxml::DOMNode* e = rootOf(document);
    ASSERT_TRUE(ovxml::firstChildElement(e));
    EXPECT_EQ(ovxml::getText(e), "b");
    ovxml::setText(e, "c");
    std::string text;
    ovxml::DOMNode* first = e;
    EXPECT_TRUE(ovxml::getText(e, text));
    EXPECT_EQ(text, "b");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(document.write(bytes));
    EXPECT_NE(textOf(bytes).find("<e>c"), std::string::npos) << textOf(bytes);

    ovxml::DOMNode* only = first;
    ASSERT_TRUE(ovxml::nextSiblingElement(only));
    EXPECT_FALSE(ovxml::getText(only, text));
    // Moves that fail leave the node where it was.
    ovxml::DOMNode* leaf = only;
    ASSERT_TRUE(ovxml::firstChildElement(leaf));
    ovxml::DOMNode* stay = leaf;
    EXPECT_FALSE(ovxml::firstChildElement(stay));
    EXPECT_FALSE(ovxml::nextSiblingElement(stay));
    EXPECT_EQ(stay, leaf);
    ovxml::DOMNode* none = nullptr;
    EXPECT_FALSE(ovxml::nextSiblingElement(none));
    EXPECT_FALSE(ovxml::toParent(none));

    ovxml::setText(leaf, int32_t(-12));
    EXPECT_EQ(ovxml::getText(leaf), "-12");
    ovxml::setAttribute(leaf, "k", "1");
    ovxml::setAttribute(leaf, "k", std::string("2"));
    EXPECT_TRUE(ovxml::getAttribute(leaf, "k", text));
    EXPECT_EQ(text, "2");
    EXPECT_FALSE(ovxml::getAttribute(leaf, "K", text));
}

TEST(XmlNodes, BytesThatAreNotUTF8StayOutOfTheDocument)
{
    // XML cannot carry them: they are dropped and the document still writes and reads.
    ovxml::Document document;
    ASSERT_TRUE(document.create("r"));
    ovxml::DOMNode* root = rootOf(document);
    ovxml::setText(root, "caf\xE9 \xC3\xA9");
    ovxml::setAttribute(root, "name", "a\xFF\xFE.wav");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(document.write(bytes));
    ovxml::Document read;
    ASSERT_TRUE(read.read(bytes)) << textOf(bytes);
    ovxml::DOMNode* readRoot = rootOf(read);
    EXPECT_EQ(ovxml::getText(readRoot), "caf \xC3\xA9");
    std::string name;
    EXPECT_TRUE(ovxml::getAttribute(readRoot, "name", name));
    EXPECT_EQ(name, "a.wav");
}

TEST(XmlNodes, ParseInt)
{
    EXPECT_EQ(ovxml::parseInt("42abc"), 42);
    EXPECT_EQ(ovxml::parseInt("-7"), -7);
    EXPECT_EQ(ovxml::parseInt(""), 0);
    EXPECT_EQ(ovxml::parseInt("4\xC3\xA9"), 0);
    EXPECT_EQ(ovxml::parseInt("abc"), 0);
    EXPECT_EQ(OV::XML::toText(-3), "-3");
}

TEST(XmlNodes, CursorRecordsMissingElementsByPath)
{
    ovxml::Document document;
    ASSERT_TRUE(document.read(bytesOf("<Root><A>x</A><B/><A>y</A></Root>")));
    ovxml::NodeCursor cursor(rootOf(document));
    EXPECT_FALSE(cursor.child("Name"));
    ASSERT_EQ(cursor.errors().size(), 1u);
    EXPECT_EQ(cursor.errors()[0], "#document:Root:Name");
    ASSERT_TRUE(cursor.child("A"));
    std::string text;
    cursor.text(text);
    EXPECT_EQ(text, "x");
    ovxml::DOMNode* node = cursor.current();
    ASSERT_TRUE(cursor.nextSibling(node, "A"));
    cursor.text(text);
    EXPECT_EQ(text, "y");
    cursor.up();
    EXPECT_TRUE(ovxml::nameIs(cursor.current(), "Root"));
}

TEST(XmlNodes, ElementCursorMovesOverElementsOnly)
{
    OV::XML::Document document;
    ASSERT_TRUE(document.read(bytesOf("<r> text <!-- c --><a/> more <b>t</b></r>")));
    OV::XML::Node node;
    ASSERT_TRUE(node.setToRoot(document));
    OV::XML::Node child = node;
    ASSERT_TRUE(child.toFirstChild());
    EXPECT_TRUE(child.isNamed("a"));
    ASSERT_TRUE(child.toNextSibling());
    EXPECT_EQ(child.name(), "b");
    EXPECT_EQ(child.text(), "t");
    EXPECT_FALSE(child.toNextSibling());
    EXPECT_TRUE(child.isNamed("b"));
    OV::XML::Node named = node;
    EXPECT_TRUE(named.toFirstChildNamed("b"));
    EXPECT_FALSE(named.toFirstChildNamed("a"));
    ASSERT_TRUE(child.toParent());
    EXPECT_TRUE(child.isNamed("r"));
    EXPECT_EQ(OV::XML::Node().text(), "");
    EXPECT_FALSE(OV::XML::Node().toNextSibling());
}

} // namespace
