/*
 * Finds the parser module once per process and hands out its table of functions. xmlModule tries
 * the copy in the build folder first and then the bare file name, both through loadXmlModule,
 * which opens the library and asks its entry point for the table.
 */
#include "ovxml/XmlModule.h"

#include "platform/DynamicLibrary.h"

#include <cstdio>
#include <mutex>

namespace ovxml {

const XmlModule* loadXmlModule(const std::string& fileName, std::string& error)
{
    void* library = platform::loadDynamicLibrary(fileName);
    if (library == nullptr) {
        error = fileName + " could not be loaded: " + platform::dynamicLibraryError();
        return nullptr;
    }
    using Entry = const XmlModule* (*)();
    auto entry = reinterpret_cast<Entry>(platform::findLibrarySymbol(library, "tessaroXmlModule"));
    const XmlModule* module = entry != nullptr ? entry() : nullptr;
    if (module == nullptr) {
        error = fileName + " is not the XML module";
        platform::freeDynamicLibrary(library);
        return nullptr;
    }
    // Kept loaded until exit: documents and nodes point into it.
    return module;
}

const XmlModule* xmlModule()
{
    static const XmlModule* module = nullptr;
    static std::once_flag once;
    // A failed attempt is final too: module stays null and later calls return it without trying
    // again.
    std::call_once(once, [] {
        std::string error;
        const std::string built = platform::moduleInBuildTree(TESSARO_XML_MODULE_DIR, kXmlModuleFile);
        if (!built.empty())
            module = loadXmlModule(built, error);
        std::string elsewhere;
        // When a build copy was found but refused, this second reason goes into elsewhere, so the
        // message below still tells why the build copy failed.
        if (module == nullptr) module = loadXmlModule(kXmlModuleFile, built.empty() ? error : elsewhere);
        if (module == nullptr) std::fprintf(stderr, "XML documents cannot be read or written: %s\n", error.c_str());
    });
    return module;
}

} // namespace ovxml
