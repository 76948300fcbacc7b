// tessaro-resc SOURCE OUTPUT-FOLDER: compiles one resource source into one
// file per resource, named TYPE-ID.res. A source error is reported with its
// file and line and fails the build step.
#include "FrontEndControlNames.h"
#include "ResourceSource.h"

#include "tessaroui/frontend/FrontEndFormTypes.h"
#include "vux/core/src/ControlFactory.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tessaro-resc SOURCE OUTPUT-FOLDER\n");
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    if (!input) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << input.rdbuf();
    if (!OV::VUX::initToolkit()) {
        std::fprintf(stderr, "tessaro-resc: the toolkit did not start\n");
        return 1;
    }
    RegisterFrontEndFormTypes();
    OV::RESC::registerFrontEndControlNames();
    const OV::RESC::CompileResult result = OV::RESC::compileResourceSource(text.str(), argv[1]);
    OV::VUX::exitToolkit();
    if (!result.error.empty()) {
        std::fprintf(stderr, "%s\n", result.error.c_str());
        return 1;
    }
    for (const OV::RESC::CompiledResource& resource : result.resources) {
        const std::string path = std::string(argv[2]) + "/" + resource.type + "-" + std::to_string(resource.id) + ".res";
        std::ofstream output(path, std::ios::binary | std::ios::trunc);
        output.write(reinterpret_cast<const char*>(resource.bytes.data()), std::streamsize(resource.bytes.size()));
        if (!output) {
            std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
