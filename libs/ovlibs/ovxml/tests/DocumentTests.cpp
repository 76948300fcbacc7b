/*
 * Checks that XML documents survive being written and read back, as plain bytes, as a framed
 * stream and as a file, and that malformed input is refused. The framed form is a 12-byte header
 * with magic, version and text length, followed by the text. Other tests pin how nodes are edited
 * and walked: the element moves change the pointer or cursor they are given, and a failed move
 * leaves it in place. Nodes belong to their document, which has to stay alive while they are used.
 */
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

// EXPECT records a failure without ending the test, so the caller gets null back when the document
// has no root.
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
    // rfind with position 0 can match only at the very start, so this demands that the declaration
    // comes first.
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
    // read checks the header itself, so the two words just taken have to be given back.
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
    // read still held the document from the round trip above; a refused frame empties it rather
    // than leaving the old content in place.
    EXPECT_TRUE(read.empty());
    // Magic, version and length are 4 bytes each, so position 12 means that none of the five body
    // bytes was taken.
    EXPECT_EQ(newer.storage()->tell(), 12);

    // A length past the end of the data is not believed.
    OV::GP::MemoryStream lying;
    ASSERT_TRUE(lying.open(3, 64, 1.5f));
    lying.writeUInt32(ovxml::Document::kStreamMagic);
    lying.writeUInt32(1);
    // Promises 2147483647 bytes where only four follow.
    lying.writeUInt32(0x7FFFFFFF);
    lying.writeBytes("<a/>", 4);
    lying.storage()->seek(0, OV::GP::kSeekBegin);
    EXPECT_FALSE(read.read(lying, 0));
}

TEST(XmlDocument, DocumentRoundTripsThroughTheFramedStreamInBothByteOrders)
{
    ovxml::Document written;
    ASSERT_TRUE(written.create("Library"));
    ovxml::DOMNode* root = rootOf(written);
    ovxml::setAttribute(root, "version", "2");
    ovxml::DOMNode* item = nullptr;
    ASSERT_TRUE(ovxml::addChildElement(root, "Item", nullptr, &item));
    ovxml::setAttribute(item, "id", "a'b");
    // The two-byte letter, the ampersand, the quotes and the angle brackets all have to come back
    // unchanged after being escaped in the text.
    ASSERT_TRUE(ovxml::addChildElement(item, "Title", "K\xC3\xB6rper & \"Klang\" <1>", nullptr));
    ovxml::DOMNode* count = nullptr;
    ASSERT_TRUE(ovxml::addChildElement(item, "Count", nullptr, &count));
    // Above 2147483647, the largest int32_t: passed through a signed 32-bit value it would come
    // back as -294967296.
    ovxml::setText(count, uint32_t(4000000000u));
    std::vector<uint8_t> text;
    ASSERT_TRUE(written.write(text));

    for (int32_t order : {OV::GP::Stream::kNativeOrder, 2}) {
        OV::GP::MemoryStream stream;
        ASSERT_TRUE(stream.open(3, 64, 1.5f));
        stream.setByteOrder(order);
        ASSERT_TRUE(written.write(stream, true));
        // " XML", version 1 and the length, in the stream's order, then the text as written alone.
        std::vector<uint8_t> bytes(12 + text.size());
        stream.storage()->seek(0, OV::GP::kSeekBegin);
        ASSERT_EQ(stream.readBytes(bytes.data(), bytes.size()), bytes.size());
        const uint32_t length = uint32_t(text.size());
        // Only the three header words follow the byte order. A length of 300, for example, is
        // 0x012C: 2C 01 00 00 in native order, as a little-endian machine stores it, and 00 00 01
        // 2C in order 2. The fixed zero bytes hold while the text is shorter than 65536 bytes.
        const std::vector<uint8_t> header = order == OV::GP::Stream::kNativeOrder
            ? std::vector<uint8_t>{0x20, 0x4C, 0x4D, 0x58, 1, 0, 0, 0, uint8_t(length), uint8_t(length >> 8), 0, 0}
            : std::vector<uint8_t>{0x58, 0x4D, 0x4C, 0x20, 0, 0, 0, 1, 0, 0, uint8_t(length >> 8), uint8_t(length)};
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12), header) << order;
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 12, bytes.end()), text) << order;

        stream.storage()->seek(0, OV::GP::kSeekBegin);
        ovxml::Document read;
        ASSERT_TRUE(read.read(stream, 0)) << order;
        // Saved again and again, the layout of the pretty-printed text does not pile up.
        for (int save = 0; save < 3; ++save) {
            std::vector<uint8_t> again;
            ASSERT_TRUE(read.write(again));
            EXPECT_EQ(textOf(again), textOf(text)) << save;
            ASSERT_TRUE(read.read(again));
        }
        ovxml::DOMNode* node = rootOf(read);
        std::string value;
        EXPECT_TRUE(ovxml::getAttribute(node, "version", value));
        EXPECT_EQ(value, "2");
        ASSERT_TRUE(ovxml::firstChildElement(node));
        EXPECT_TRUE(ovxml::getAttribute(node, "id", value));
        EXPECT_EQ(value, "a'b");
        // Elements that hold other elements have no text of their own.
        EXPECT_FALSE(ovxml::getText(node, value));
        ASSERT_TRUE(ovxml::firstChildElement(node));
        EXPECT_EQ(ovxml::getText(node), "K\xC3\xB6rper & \"Klang\" <1>");
        ASSERT_TRUE(ovxml::nextSiblingElement(node));
        EXPECT_EQ(ovxml::getText(node), "4000000000");
    }
}

TEST(XmlNodes, Base64IntoBuffersOnlyWhenItFits)
{
    std::vector<uint8_t> seventeen(17);
    for (size_t i = 0; i < seventeen.size(); ++i) seventeen[i] = uint8_t(0xA0 + i);
    const std::string text = ovxml::encodeBase64(seventeen.data(), seventeen.size());
    // 17 bytes are five groups of three and two left over, hence 24 characters with one padding
    // sign. The first group, A0 A1 A2, gives oKGi.
    EXPECT_EQ(text, "oKGio6SlpqeoqaqrrK2ur7A=");

    // 0xEE lies outside the range A0 to B0 that a successful decode stores, so a single stray byte
    // would show.
    std::vector<uint8_t> buffer(17, 0xEE);
    const std::vector<uint8_t> untouched = buffer;
    // One byte too small: the call fails as a whole instead of filling the 16 bytes it has.
    EXPECT_FALSE(ovxml::decodeBase64Into(text, buffer.data(), 16));
    EXPECT_EQ(buffer, untouched);
    // A lone character after a full group, a character outside the alphabet, and padding in the
    // middle. In the first text oKGi alone would yield three bytes, yet nothing of it may reach
    // the buffer.
    for (const char* bad : {"oKGio", "oKG!", "oK=i"}) {
        EXPECT_FALSE(ovxml::decodeBase64Into(bad, buffer.data(), buffer.size())) << bad;
        EXPECT_EQ(buffer, untouched) << bad;
    }
    EXPECT_TRUE(ovxml::decodeBase64Into(text, buffer.data(), 17));
    EXPECT_EQ(buffer, seventeen);
    EXPECT_TRUE(ovxml::decodeBase64Into("", nullptr, 0));
}

TEST(XmlDocument, MalformedTextIsRefused)
{
    ovxml::Document document;
    // XML wants exactly one root element, closed under its own name. The texts leave it open,
    // close it under another name, have no element or have two roots.
    for (const char* text : {"", "<a>", "<a></b>", "not xml", "<a/><b/>"})
        EXPECT_FALSE(document.read(bytesOf(text))) << text;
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
    // read already holds a document here, and a missing file is still reported as a failure.
    EXPECT_FALSE(read.read(OV::GP::FilePath((folder.path() / "missing.xml").string())));
}

TEST(XmlNodes, TextIsTheLastTextChildAndSetTextTheFirst)
{
    ovxml::Document document;
    ASSERT_TRUE(document.read(bytesOf("<r><e>a<c/>b</e><only><x/></only></r>")));
    ovxml::DOMNode* e = rootOf(document);
    ASSERT_TRUE(ovxml::firstChildElement(e));
    EXPECT_EQ(ovxml::getText(e), "b");
    // The children of e are the text a, the element c and the text b. setText changes a into c,
    // while getText goes on answering b, so a value set on mixed content is not the one read back.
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
    // A null node is accepted by both moves, which answer false.
    EXPECT_FALSE(ovxml::nextSiblingElement(none));
    EXPECT_FALSE(ovxml::toParent(none));

    // leaf has no text child yet, so setText has to add one.
    ovxml::setText(leaf, int32_t(-12));
    EXPECT_EQ(ovxml::getText(leaf), "-12");
    ovxml::setAttribute(leaf, "k", "1");
    // Setting an attribute again replaces its value. Names are case-sensitive, so K is not found
    // below.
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
    // E9 would open a three-byte UTF-8 sequence, but a space follows, so that byte alone is
    // dropped; C3 A9 is valid and stays. FF and FE, used in the attribute, never occur in UTF-8.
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
    // Letters after the digits merely end the number, as in 42abc, but a character outside ASCII
    // turns the whole result into 0 instead of 4. A caller cannot tell 0 as a value from text that
    // holds no number.
    EXPECT_EQ(ovxml::parseInt("4\xC3\xA9"), 0);
    EXPECT_EQ(ovxml::parseInt("abc"), 0);
    EXPECT_EQ(OV::XML::toText(-3), "-3");
}

TEST(XmlNodes, CursorRecordsMissingElementsByPath)
{
    ovxml::Document document;
    ASSERT_TRUE(document.read(bytesOf("<Root><A>x</A><B/><A>y</A></Root>")));
    ovxml::NodeCursor cursor(rootOf(document));
    // The failed step leaves the cursor on Root, from where A is found next. The recorded path
    // runs from the document node down to the name that was missing, joined by colons.
    EXPECT_FALSE(cursor.child("Name"));
    ASSERT_EQ(cursor.errors().size(), 1u);
    EXPECT_EQ(cursor.errors()[0], "#document:Root:Name");
    ASSERT_TRUE(cursor.child("A"));
    std::string text;
    cursor.text(text);
    EXPECT_EQ(text, "x");
    ovxml::DOMNode* node = cursor.current();
    // Passes over B, which stands between the two A elements, and moves the cursor itself along.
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
    // A copy moves on its own: node stays on the root and is the starting point for named further
    // down.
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
    // named now stands on b, which has no child elements; the search goes below b, not back to the
    // root's children.
    EXPECT_FALSE(named.toFirstChildNamed("a"));
    ASSERT_TRUE(child.toParent());
    EXPECT_TRUE(child.isNamed("r"));
    EXPECT_EQ(OV::XML::Node().text(), "");
    EXPECT_FALSE(OV::XML::Node().toNextSibling());
}

} // namespace
