// The TLS libraries stay out of a process until its first https request: a
// program of its own, so that no other test has made one before.

#include "platform/HttpRequest.h"

#include "TempFolder.h"
#include "UsageTestServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

bool mapped(const std::string& libraryName)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/" + libraryName) != std::string::npos)
            return true;
    return false;
}

TEST(TlsLoad, TheTlsLibrariesAreLoadedWithTheFirstHttpsRequest)
{
    testing_support::TempFolder home;
    testing_support::TestCertificates certificates(home.path() / "certificates");
    const testing_support::ServerCertificate certificate = certificates.signedFor("server", "localhost");
    testing_support::UsageTestServer plain(home.path() / "plain");
    testing_support::UsageTestServer secure(home.path() / "secure", &certificate);
    setenv("SSL_CERT_FILE", certificates.authority().c_str(), 1);

    EXPECT_EQ(platform::httpRequest("GET", plain.url("/tracking.cfg"), "", "", 30000, nullptr).status, 200);
    EXPECT_FALSE(mapped("libssl.so"));
    EXPECT_FALSE(mapped("libtessaro-tls.so"));
    EXPECT_EQ(platform::httpRequest("GET", secure.url("/tracking.cfg"), "", "", 30000, nullptr).status, 200);
    EXPECT_TRUE(mapped("libssl.so"));
    EXPECT_TRUE(mapped("libtessaro-tls.so"));
    unsetenv("SSL_CERT_FILE");
}

} // namespace
