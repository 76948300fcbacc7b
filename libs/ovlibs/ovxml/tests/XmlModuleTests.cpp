/*
 * Checks when the parser library enters the process and how a wrong module file is reported. The
 * first test watches the list of mapped libraries around the creation of a document, the second
 * calls loadXmlModule directly with files that cannot serve.
 */
#include "ovxml/Document.h"
#include "ovxml/XmlModule.h"

#include <gtest/gtest.h>

#include <link.h>

#include <cstdlib>
#include <string>

namespace {

bool xmlModuleTestParserMapped()
{
    // The walk stops at the first library for which the callback returns nonzero and passes that
    // value on, so 0 means that no name matched.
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
    // The exit code names the failed step: 1 and 2 mean the parser was mapped too early, 3 that
    // create failed, 4 that create did not map it.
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
    std::string error;
    EXPECT_EQ(ovxml::loadXmlModule("/nonexistent/libtessaro-xml.so", error), nullptr);
    const std::string prefix = "/nonexistent/libtessaro-xml.so could not be loaded: ";
    EXPECT_EQ(error.substr(0, prefix.size()), prefix);
    // The system's reason follows.
    EXPECT_GT(error.size(), prefix.size()) << error;

    // A library that loads but is not the module.
    EXPECT_EQ(ovxml::loadXmlModule("libz.so.1", error), nullptr);
    // The new message replaces the one left in error by the first call.
    EXPECT_EQ(error, "libz.so.1 is not the XML module");
}

} // namespace
