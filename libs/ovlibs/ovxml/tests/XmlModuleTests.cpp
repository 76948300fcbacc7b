#include "ovxml/Document.h"
#include "ovxml/XmlModule.h"

#include <gtest/gtest.h>

#include <link.h>

#include <cstdlib>
#include <string>

namespace {

bool xmlModuleTestParserMapped()
{
    return dl_iterate_phdr(
               [](dl_phdr_info* info, size_t, void*) {
                   return info->dlpi_name != nullptr && std::string(info->dlpi_name).find("libxerces") != std::string::npos
                              ? 1
                              : 0;
               },
               nullptr) != 0;
}

TEST(XmlModule, ParserLoadsWithTheFirstDocumentOnly)
{
    // A process of its own: other tests here load the parser first.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (xmlModuleTestParserMapped()) std::exit(1);
            ovxml::Document document;
            if (xmlModuleTestParserMapped()) std::exit(2);
            if (!document.create("root")) std::exit(3);
            std::exit(xmlModuleTestParserMapped() ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(XmlModule, MissingOrForeignFileIsRefusedWithItsName)
{
    struct Case {
        std::string file;
        std::string says;
    };
    const Case cases[] = {
        {"/nonexistent/libtessaro-xml.so", "/nonexistent/libtessaro-xml.so could not be loaded: "},
        // A library that loads but is not the module.
        {"libz.so.1", "libz.so.1 is not the XML module"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(ovxml::loadXmlModule(c.file, error), nullptr) << c.file;
        EXPECT_EQ(error.substr(0, c.says.size()), c.says) << error;
    }
}

} // namespace
