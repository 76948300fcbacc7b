// The product images: PNG files of the registry's "icons" folder and inline
// bytes, each kept once under an id, borrowed from the powering application,
// asked of the clients when the registry cannot read them.

#include "ProductInfoFiles.h"
#include "RegistryTestHome.h"

#include "gp/Base64.h"
#include "productregistry/Engine.h"
#include "productregistry/Product.h"
#include "productregistry/ProductPicture.h"
#include "testing/PngFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace OV::VT3;
using namespace registry_test;
namespace fs = std::filesystem;

namespace product_images_tests {

constexpr const char* kUpidPoweringApp = "cccccccc-0000-4000-8000-000000000001";
const std::string kTessaroContent = "<PoweredBy>Tessaro</PoweredBy><Visibility>1</Visibility>";

std::vector<uint8_t> fileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A real PNG file of a width × 2 picture; its bytes.
std::vector<uint8_t> writeIcon(const fs::path& file, int width)
{
    fs::create_directories(file.parent_path());
    testing_support::PngImage image;
    image.width = width;
    image.height = 2;
    image.pixels.assign(size_t(width) * 2, 0xFF336699u);
    EXPECT_TRUE(testing_support::writePng(file.string(), image));
    return fileBytes(file);
}

// Counts the image requests and answers them with `answer` when it is set.
class ImageClient final : public RegistryClient {
public:
    void queueNotification(const OperationReport&) override {}
    void notify(uint32_t kind, NotificationData& data) override
    {
        auto* request = dynamic_cast<NeedImageNotificationData*>(&data);
        ASSERT_EQ(kind, kNotifyNeedImage);
        ASSERT_NE(request, nullptr);
        names.push_back(request->name);
        if (!answer.empty()) {
            request->picture = answer;
            request->loaded = true;
        }
    }
    std::vector<std::string> names;
    std::vector<uint8_t> answer;
};

TEST(ProductPicture, OnlyBytesThatBeginAPngImageAreKept)
{
    RegistryTestHome home;
    const std::vector<uint8_t> png = writeIcon(home.root() / "x.png", 3);
    const auto changed = [&png](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = png;
        bytes[at] = value;
        return bytes;
    };
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool kept;
    } cases[] = {
        {"a PNG file", png, true},
        {"nothing", {}, false},
        {"the signature alone", std::vector<uint8_t>(png.begin(), png.begin() + 8), false},
        {"a header cut short", std::vector<uint8_t>(png.begin(), png.begin() + 23), false},
        {"another signature", changed(1, 'J'), false},
        {"a header chunk of another length", changed(11, 14), false},
        {"another first chunk", changed(12, 'i'), false},
        {"no width", changed(19, 0), false},
        {"a width beyond the format", changed(16, 0x80), false},
    };
    for (const auto& c : cases) {
        const std::shared_ptr<const ProductPicture> picture = ProductPicture::fromPng(c.bytes);
        EXPECT_EQ(picture != nullptr, c.kept) << c.what;
        if (picture != nullptr) {
            EXPECT_EQ(picture->width(), 3u);
            EXPECT_EQ(picture->height(), 2u);
            EXPECT_EQ(picture->bytes(), png);
        }
    }
}

// The engine is process-wide: every test starts it afresh.
class ProductImages : public testing::Test {
protected:
    void SetUp() override { Engine::instance().init(); }
    void TearDown() override
    {
        Engine::instance().unregisterClient(&client_);
        Engine::instance().deInit();
    }
    int32_t scan()
    {
        int32_t operation = 0;
        return Engine::instance().startCompleteScan(nullptr, operation, true);
    }
    void install(const std::string& regKey) { RegistryTestHome::setProductValue(regKey, "ContentDir", "/c/" + regKey); }
    int32_t image(const char* upid, int32_t kind, std::shared_ptr<const ProductPicture>& picture)
    {
        return Engine::instance().productGetImage(uuidFromText(upid), kind, picture);
    }
    std::array<uint32_t, 3> recordedIds(const char* upid)
    {
        std::shared_ptr<const Product> product;
        EXPECT_EQ(Engine::instance().findProduct(uuidFromText(upid), product), kResultOk);
        return product != nullptr ? product->imageIds : std::array<uint32_t, 3>{};
    }

    RegistryTestHome home_;
    fs::path shared_ = home_.root() / "system" / "Orvelle" / "Vantree";
    ImageClient client_;
};

// Icon, header and logo by kind; a name of another extension is looked up
// as PNG; one file read once is one picture for two products; inline bytes
// are a picture of their own.
TEST_F(ProductImages, EachKindComesFromItsFileOrItsBytes)
{
    const std::vector<uint8_t> keys = writeIcon(shared_ / "icons" / "keys.png", 4);
    const std::vector<uint8_t> banner = writeIcon(shared_ / "icons" / "banner.png", 5);
    const std::vector<uint8_t> inlineLogo = writeIcon(home_.root() / "logo.png", 6);
    const std::string logo = "<Logo><Data>" + OV::GP::encodeBase64(inlineLogo.data(), inlineLogo.size()) + "</Data></Logo>";
    writeHints(shared_ / "Products.xml",
               productElement("Keys", kUpidA, "Test Keys", 1, "<Icon>keys</Icon><Header>banner.jpg</Header>" + logo) +
                   productElement("Pads", kUpidB, "Test Pads", 1, "<Icon>keys</Icon>"));
    install("Test Keys");
    install("Test Pads");
    ASSERT_EQ(scan(), kResultOk);

    std::shared_ptr<const ProductPicture> icon, header, flavourLogo, padsIcon, none;
    ASSERT_EQ(image(kUpidA, 0, icon), kResultOk);
    EXPECT_EQ(icon->bytes(), keys);
    ASSERT_EQ(image(kUpidA, 1, header), kResultOk);
    EXPECT_EQ(header->bytes(), banner);
    ASSERT_EQ(image(kUpidA, 2, flavourLogo), kResultOk);
    EXPECT_EQ(flavourLogo->bytes(), inlineLogo);
    ASSERT_EQ(image(kUpidB, 0, padsIcon), kResultOk);
    EXPECT_EQ(padsIcon, icon);
    EXPECT_EQ(recordedIds(kUpidB)[0], recordedIds(kUpidA)[0]);
    const std::array<uint32_t, 3> ids = recordedIds(kUpidA);
    EXPECT_NE(ids[0], 0u);
    EXPECT_NE(ids[1], ids[0]);
    EXPECT_NE(ids[2], ids[1]);

    for (const int32_t kind : {-1, 3, 1000})
        EXPECT_EQ(image(kUpidA, kind, none), kResultNotPresent) << kind;
    EXPECT_EQ(image(kUpidB, 1, none), kResultNotPresent);
    EXPECT_EQ(image(kUpidPoweringApp, 0, none), kResultNoSuchProduct);
    EXPECT_EQ(none, nullptr);

    // The file is read once: gone from the disk, the recorded picture stays.
    fs::remove(shared_ / "icons" / "keys.png");
    ASSERT_EQ(image(kUpidA, 0, padsIcon), kResultOk);
    EXPECT_EQ(padsIcon, icon);

    // A picture handed out outlives the rescan that clears the images; the
    // ids given next are new ones.
    ASSERT_EQ(scan(), kResultOk);
    EXPECT_EQ(icon->bytes(), keys);
    ASSERT_EQ(image(kUpidA, 1, header), kResultOk);
    EXPECT_GT(recordedIds(kUpidA)[1], ids[2]);
}

// A file the registry cannot read is asked of the clients, on every request
// until one loads it; a name that leaves the icons folder is not opened.
TEST_F(ProductImages, ClientsAreAskedForImagesTheRegistryCannotRead)
{
    writeIcon(shared_ / "outside.png", 2);
    fs::create_directories(shared_ / "icons");
    std::ofstream(shared_ / "icons" / "broken.png") << "not a picture";
    writeHints(shared_ / "Products.xml",
               productElement("Keys", kUpidA, "Test Keys", 1, "<Icon>broken</Icon><Header>../outside</Header>") +
                   productElement("Pads", kUpidB, "Test Pads", 1, "<Icon>missing</Icon>"));
    install("Test Keys");
    install("Test Pads");
    ASSERT_EQ(scan(), kResultOk);
    ASSERT_EQ(Engine::instance().registerClient(&client_), kResultOk);

    std::shared_ptr<const ProductPicture> picture;
    EXPECT_EQ(image(kUpidA, 0, picture), kResultNotPresent);
    EXPECT_EQ(image(kUpidA, 0, picture), kResultNotPresent);
    EXPECT_EQ(image(kUpidA, 1, picture), kResultNotPresent);
    EXPECT_EQ(client_.names, (std::vector<std::string>{"broken", "broken", "../outside"}));

    // Bytes a client offers are checked like a file's.
    client_.answer = {1, 2, 3};
    EXPECT_EQ(image(kUpidB, 0, picture), kResultNotPresent);
    client_.answer = writeIcon(home_.root() / "offered.png", 7);
    ASSERT_EQ(image(kUpidB, 0, picture), kResultOk);
    EXPECT_EQ(picture->bytes(), client_.answer);
    EXPECT_EQ(client_.names.size(), 5u);
    // Loaded once, the name is known.
    ASSERT_EQ(image(kUpidB, 0, picture), kResultOk);
    EXPECT_EQ(client_.names.size(), 5u);
}

// A content product without an icon or header of its own shows those of the
// application that powers it, looked up afresh each time; the logo is
// never borrowed.
TEST_F(ProductImages, AContentProductBorrowsThePicturesOfItsApplication)
{
    const std::vector<uint8_t> appIcon = writeIcon(shared_ / "icons" / "app.png", 8);
    writeHints(shared_ / "Products.xml",
               productElement("Keys", kUpidA, "Test Keys", 1, kTessaroContent) +
                   "<Product version=\"1\"><Name>Tessaro</Name><InternalName>tessaro</InternalName>"
                   "<Type>app</Type><UPID>" +
                   std::string(kUpidPoweringApp) +
                   "</UPID><BinName>tessaro</BinName><FileExtension>qzi</FileExtension>"
                   "<Icon>app</Icon><Logo>app</Logo></Product>");
    install("Test Keys");
    ASSERT_EQ(scan(), kResultOk);

    std::shared_ptr<const ProductPicture> picture;
    ASSERT_EQ(image(kUpidA, 0, picture), kResultOk);
    EXPECT_EQ(picture->bytes(), appIcon);
    EXPECT_EQ(recordedIds(kUpidA)[0], 0u);
    EXPECT_EQ(image(kUpidA, 1, picture), kResultNotPresent);
    EXPECT_EQ(image(kUpidA, 2, picture), kResultNotPresent);
}

TEST_F(ProductImages, QueriesBeforeAScanOrInitAnswerTheirCodes)
{
    std::shared_ptr<const ProductPicture> picture;
    EXPECT_EQ(image(kUpidA, 0, picture), kResultNotScanned);
    Engine::instance().deInit();
    EXPECT_EQ(image(kUpidA, 0, picture), kResultNotInitialised);
}

} // namespace product_images_tests
