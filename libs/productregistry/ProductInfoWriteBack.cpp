#include "productregistry/ProductInfoDB.h"

#include "gp/FileContainerStorage.h"
#include "gp/FilePath.h"
#include "ovxml/Document.h"
#include "ovxml/Node.h"
#include "productregistry/Engine.h"
#include "productregistry/Product.h"

#include <algorithm>
#include <string>

namespace OV::VT3 {

namespace {

// The name comes from a library's own file: it may not leave the shared folder.
bool isPlainFileStem(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20;
    });
}

} // namespace

bool ProductInfoDB::storeProductInfoFile(const ProductInfo& record)
{
    Engine& engine = Engine::instance();
    GP::FilePath download;
    GP::FilePath shared;
    if (!engine.getPath(kPathDownloadFolder, download) || !engine.getPath(kPathSharedFolder, shared)) {
        log("Could not retrieve VT file location", 1);
        return false;
    }
    if (!isPlainFileStem(record.name)) {
        log("Product name unusable as a file name: " + record.name, 1);
        return false;
    }
    // Such a product is never installed: its file would only be read again and again.
    if (!Product::isUsableRegistryKey(record.regKey.resolvedValue)) {
        log("Product registry key unusable: " + record.regKey.resolvedValue, 1);
        return false;
    }
    const GP::FilePath temporary(download.getDirectory(true) + "vt3.tmp");
    if ((!download.folderExists() && !download.createFolders(true)) || !writeProductInfoFile(temporary, record)) {
        log("Could not write temporary output file", 1);
        return false;
    }
    const std::string folder = shared.getDirectory(true);
    if (!shared.folderExists() && !shared.createFolders(true))
        return false;
    std::string target = folder + record.name + ".xml";
    for (int counter = 1; GP::FilePath(target).exists(); ++counter)
        target = folder + record.name + " " + std::to_string(counter) + ".xml";
    return GP::moveFile(temporary.text(), target);
}

bool ProductInfoDB::writeProductInfoFile(const GP::FilePath& target, const ProductInfo& record)
{
    log("ProductInfoDB::writeProductInfoFile " + target.text(), 5);
    XML::Document document;
    return buildProductHintsDocument(document, record) && document.write(target);
}

bool ProductInfoDB::buildProductHintsDocument(XML::Document& document, const ProductInfo& record)
{
    XML::Node root;
    if (!document.create("ProductHints") || !root.setToRoot(document))
        return false;
    root.setAttribute("spec", Version(1, 0, 16).toString(3));
    XML::Node product;
    if (!root.appendChild("Product", nullptr, &product))
        return false;
    record.writeTo(product);
    return true;
}

bool ProductInfoDB::readMonolithInfo(const GP::FilePath& monolith, XML::Document& document, Version& version)
{
    GP::FileContainerStorage container;
    if (!container.openPath(monolith, GP::kModeRead, 0, GP::FileContainerStorage::kUnlimited)) {
        log("could not open monolith file!", 1);
        return false;
    }
    std::vector<uint8_t> info;
    if (!container.readMetadata(info, true)) {
        log("could not read info part of monolith file!", 1);
        return false;
    }
    if (!document.read(info)) {
        log("error parsing info part of monolith file!", 1);
        return false;
    }
    version = Version::parse(container.containerName());
    if (version.isUnset())
        log("no valid version info in monolith file!", 2);
    return true;
}

} // namespace OV::VT3
