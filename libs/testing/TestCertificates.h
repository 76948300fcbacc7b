#pragma once
// A certificate authority of the test's own and the server certificates a TLS
// test needs, made by the openssl tool in the test's folder: one the
// authority signs for a host name, and one that signs itself.

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace testing_support {

struct ServerCertificate {
    std::filesystem::path certificate;
    std::filesystem::path key;
};

class TestCertificates {
public:
    explicit TestCertificates(const std::filesystem::path& folder) : folder_(folder)
    {
        std::filesystem::create_directories(folder_);
        makeKeyAndRequest("authority", "Tessaro Test Authority", true);
    }

    // The file a client trusts to accept what the authority signed.
    std::filesystem::path authority() const { return folder_ / "authority.pem"; }

    // For `hostName` (its subject and only DNS name), signed by the authority.
    ServerCertificate signedFor(const std::string& name, const std::string& hostName) const
    {
        makeKeyAndRequest(name, hostName, false);
        std::ofstream(folder_ / (name + ".ext")) << "subjectAltName=DNS:" << hostName << "\n";
        EXPECT_EQ(openssl({"x509", "-req", "-in", path(name, ".csr"), "-CA", authority().string(), "-CAkey",
                           path("authority", ".key"), "-set_serial", "2", "-days", "2", "-extfile", path(name, ".ext"),
                           "-out", path(name, ".pem")}),
                  0);
        return {folder_ / (name + ".pem"), folder_ / (name + ".key")};
    }

    // For `hostName`, signed by its own key: no authority vouches for it.
    ServerCertificate selfSignedFor(const std::string& name, const std::string& hostName) const
    {
        EXPECT_EQ(openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                           "-keyout", path(name, ".key"), "-out", path(name, ".pem"), "-days", "2", "-subj",
                           "/CN=" + hostName, "-addext", "subjectAltName=DNS:" + hostName}),
                  0);
        return {folder_ / (name + ".pem"), folder_ / (name + ".key")};
    }

private:
    std::string path(const std::string& name, const char* suffix) const { return (folder_ / (name + suffix)).string(); }
    static int openssl(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "openssl");
        return runToEnd(arguments, environmentWith("OPENSSL_CONF", "/dev/null"));
    }
    // The authority signs itself at once; a server's key comes with its signing request.
    void makeKeyAndRequest(const std::string& name, const std::string& subject, bool authority) const
    {
        std::vector<std::string> arguments{"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                           "-keyout", path(name, ".key"), "-subj", "/CN=" + subject};
        if (authority) {
            for (const char* extra : {"-x509", "-days", "2", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                                      "keyUsage=critical,keyCertSign", "-out"})
                arguments.push_back(extra);
            arguments.push_back(path(name, ".pem"));
        } else {
            arguments.push_back("-out");
            arguments.push_back(path(name, ".csr"));
        }
        EXPECT_EQ(openssl(arguments), 0) << name;
    }

    std::filesystem::path folder_;
};

} // namespace testing_support
