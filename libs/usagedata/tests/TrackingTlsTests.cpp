// The usage-data service over https, on a local TLS server with certificates
// the test makes: an event arrives when the client trusts the server, and a
// certificate it cannot trust is refused before anything is sent.

#include "TrackingTestSupport.h"

#include "platform/HttpRequest.h"

#include <cstdlib>

namespace {

using ov::zelk::Event;
using ov::zelk::Value;
using ov::zelk::ValueMap;
using ov::zelk::ValueVector;
using tracking_test::kAppKey;

class TrackingTlsTest : public tracking_test::SettingsFixture {
protected:
    void SetUp() override
    {
        // The base comes first: it redirects the settings store that the client will read.
        SettingsFixture::SetUp();
        certificates = std::make_unique<testing_support::TestCertificates>(home.path() / "certificates");
        // Stands in for the system's store: only the test's authority is trusted.
        setenv("SSL_CERT_FILE", certificates->authority().c_str(), 1);
    }
    void TearDown() override
    {
        // The client is shut down while the server can still answer, then the server goes, and the
        // base clears the settings last.
        ov::zelk::shutdown();
        server.reset();
        unsetenv("SSL_CERT_FILE");
        SettingsFixture::TearDown();
    }
    void serveWith(const testing_support::ServerCertificate& certificate)
    {
        // The new server is built before an old one is released, so a test that serves several
        // times resets the old one first.
        server = std::make_unique<tracking_test::TestServer>(home.path() / "server", &certificate);
    }

    // Declared before the server, so the certificates are destroyed after it.
    std::unique_ptr<testing_support::TestCertificates> certificates;
    std::unique_ptr<tracking_test::TestServer> server;
};

TEST_F(TrackingTlsTest, AnEventReachesTheServiceOverHttps)
{
    serveWith(certificates->signedFor("server", "localhost"));
    // A position of 0 means "starts with". The host must be the "localhost" the certificate was
    // signed for, or the handshake would fail on the name.
    ASSERT_EQ(server->url("/tracking.cfg").rfind("https://localhost:", 0), 0u);
    // Stored before start(), which downloads the configuration from this address.
    storeText("Shared", "zelk-configuration-url", server->url("/tracking.cfg"));
    storeNumber(kAppKey, "zelk-allow-transfer", 1);
    // Without the start and end events, the batch checked below holds just the test's own event.
    ov::zelk::setSendApplicationStartEvent(false);
    ov::zelk::setSendApplicationEndEvent(false);
    ov::zelk::start(kAppKey, {6, 6, 1, 0}, 0, true);
    ov::zelk::setProjectToken("0123456789abcdef0123456789abcdef");

    Event event("Over TLS", true);
    event.property("index") = int64_t(7);
    // True means that the upload was answered with success within 30 seconds, so the last request
    // the server recorded is the batch.
    ASSERT_TRUE(ov::zelk::trackAndWait(std::move(event), 0, 30000));
    const std::vector<tracking_test::Request> requests = server->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().method, "GET");
    EXPECT_EQ(requests.front().path, "/tracking.cfg");
    Value batch;
    ASSERT_TRUE(ov::zelk::parseJson(tracking_test::decodeUploadBody(requests.back().body), batch));
    const ValueVector& events = *batch.get<ValueVector>();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].get<ValueMap>()->at("event"), Value("Over TLS"));
    Value index;
    ov::zelk::payloadProperty(events[0], "index", index);
    EXPECT_EQ(index, Value(int64_t(7)));
}

TEST_F(TrackingTlsTest, OnlyATrustedCertificateForTheHostIsAccepted)
{
    // The two refused cases differ from the accepted one in a single respect: the self-signed
    // certificate names the right host but has no trusted signer, and the other has the trusted
    // signer but names another host. Together they show that signer and host name are both
    // checked.
    const struct {
        const char* name;
        testing_support::ServerCertificate certificate;
        bool accepted;
    } cases[] = {
        {"signed for the host", certificates->signedFor("host", "localhost"), true},
        {"signed by nobody trusted", certificates->selfSignedFor("self", "localhost"), false},
        {"signed for another host", certificates->signedFor("other", "elsewhere.test"), false},
    };
    for (const auto& c : cases) {
        serveWith(c.certificate);
        const platform::HttpResponse response =
            platform::httpRequest("POST", server->url("/track"), "body", ov::zelk::kUploadContentType, 30000, nullptr);
        EXPECT_EQ(response.received, c.accepted) << c.name << ": " << response.error;
        // A failed handshake yields no HTTP answer, so the status stays 0 and the reason is found
        // in the error text.
        EXPECT_EQ(response.status, c.accepted ? 200 : 0) << c.name;
        if (!c.accepted) {
            EXPECT_NE(response.error.find("certificate verify failed"), std::string::npos) << c.name << ": " << response.error;
        }
        // A refused server never sees the request.
        EXPECT_EQ(server->requests().size(), c.accepted ? 1u : 0u) << c.name;
        // A fresh server for the next case starts its request count at zero; the folder is cleared
        // so that the next one can use the same path.
        server.reset();
        std::filesystem::remove_all(home.path() / "server");
    }
}

} // namespace
