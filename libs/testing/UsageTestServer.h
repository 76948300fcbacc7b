/*
 * Runs a small Python server as a child process and talks to it through files in one folder. The
 * test writes the mode and the configuration there; the server writes its port once and appends a
 * line of JSON per request. The constructor returns after waiting for the port, because the URLs
 * and the configuration text depend on it. Tests then set a mode, let the client run, and wait for
 * or read back the logged requests. A separate helper turns an upload body back into its payload.
 */
#pragma once
// A usage-data service of the test's own: Python's http.server on 127.0.0.1,
// which logs every request and answers as the test tells it: "ok" (the
// configuration file to a GET, 200 to a POST), "fail" (500), "status N"
// or "hang" (accepts and never answers). Over TLS when given a certificate,
// at "localhost". Stopped with the object.

#include "gp/Base64.h"
#include "usagedata/TrackingEvent.h"

#include "ChildProcess.h"
#include "TestCertificates.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// Arguments are the folder and, for TLS, the certificate and key files. Port 0 lets the system
// pick a free port, which is written under a temporary name and renamed, so that a file called
// "port" is complete as soon as it exists. The mode is read anew for each request, so a change
// needs no restart. A request is logged before it is answered, so even "hang" leaves its entry.
// Latin-1 maps each body byte to one character, which lets arbitrary bytes pass through JSON.
inline const char* const kUsageServerScript = R"(
import http.server, json, sys, threading, time
folder = sys.argv[1]
lock = threading.Lock()
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    def log_message(self, *args):
        pass
    def answer(self, method):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("latin-1")
        with open(folder + "/mode") as f:
            mode = f.read().strip()
        with lock:
            with open(folder + "/log", "a") as f:
                f.write(json.dumps({"method": method, "path": self.path, "type": self.headers.get("Content-Type", ""), "body": body}) + "\n")
        if mode == "hang":
            time.sleep(600)
            return
        text = b""
        if method == "GET":
            with open(folder + "/tracking.cfg", "rb") as f:
                text = f.read()
        status = int(mode.split()[1]) if mode.startswith("status ") else 500 if mode == "fail" else 200
        self.send_response(status)
        self.send_header("Content-Length", str(len(text)))
        self.end_headers()
        self.wfile.write(text)
    def do_GET(self):
        self.answer("GET")
    def do_POST(self):
        self.answer("POST")
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if len(sys.argv) > 3:
    import ssl
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    # A refused handshake fails that accept only; the server goes on.
    server.socket = context.wrap_socket(server.socket, server_side=True)
with open(folder + "/port.tmp", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.rename(folder + "/port.tmp", folder + "/port")
server.serve_forever()
)";

// Filled by position in requests(), so the order of the fields matters.
struct UsageRequest {
    std::string method;
    std::string path;
    std::string type;
    std::string body;
};

// Waits on what the server says it received; the bound only keeps a broken
// client from hanging the test.
template <class Condition> bool waitForUsage(Condition condition, int seconds = 30)
{
    // A steady clock, so that a change of the system time neither shortens nor stretches the wait.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The condition is tested before the deadline: one that already holds returns at once, and one
    // that comes true during the last sleep still counts.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class UsageTestServer {
public:
    explicit UsageTestServer(const std::filesystem::path& folder, const ServerCertificate* tls = nullptr)
        : folder_(folder), origin_(tls != nullptr ? "https://localhost:" : "http://127.0.0.1:")
    {
        std::filesystem::create_directories(folder_);
        // The server opens the mode file on every request and the configuration on every GET, so
        // both exist before it starts.
        setMode("ok");
        writeFile("tracking.cfg", "");
        writeFile("script.py", kUsageServerScript);
        std::vector<std::string> arguments{"python3", (folder_ / "script.py").string(), folder_.string()};
        if (tls != nullptr) {
            arguments.push_back(tls->certificate.string());
            arguments.push_back(tls->key.string());
        }
        pid_ = spawn(arguments, environmentWith("PYTHONDONTWRITEBYTECODE", "1"));
        // The child picks its port itself; until this file appears there is no address to build a
        // URL from.
        waitForUsage([&] { return std::filesystem::exists(folder_ / "port"); });
        port_ = readFile("port");
        writeFile("tracking.cfg", "TrackingServiceURL = " + url("/track") + "\nVersion = 1\n");
    }
    ~UsageTestServer() { stopChild(pid_); }

    std::string url(const std::string& path) const { return origin_ + port_ + path; }
    void setMode(const std::string& mode) { writeFile("mode", mode); }

    std::vector<UsageRequest> requests() const
    {
        std::vector<UsageRequest> list;
        // The log is read from its beginning on each call, so the list holds every request since
        // the server started, in the order logged. Before the first request there is no log, which
        // reads as empty text and gives an empty list.
        std::istringstream lines(readFile("log"));
        std::string line;
        while (std::getline(lines, line)) {
            ov::zelk::Value entry;
            // The server may be in the middle of appending a line; one that does not parse is left
            // out and can be picked up by a later call.
            if (!ov::zelk::parseJson(line, entry))
                continue;
            const ov::zelk::ValueMap& map = *entry.get<ov::zelk::ValueMap>();
            list.push_back({*map.at("method").get<std::string>(), *map.at("path").get<std::string>(),
                            *map.at("type").get<std::string>(), *map.at("body").get<std::string>()});
        }
        return list;
    }
    bool waitForRequests(size_t count) const
    {
        // Counts from the server's start, not from this call: after two earlier requests, waiting
        // for one more means passing 3.
        return waitForUsage([&] { return requests().size() >= count; });
    }

private:
    void writeFile(const std::string& name, const std::string& text) const
    {
        // Written beside the target and then renamed over it, so the running server sees either
        // the old text or the new, never half a file.
        const std::filesystem::path temporary = folder_ / (name + ".new");
        std::ofstream(temporary) << text;
        std::filesystem::rename(temporary, folder_ / name);
    }
    std::string readFile(const std::string& name) const
    {
        std::ifstream in(folder_ / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path folder_;
    std::string origin_;
    std::string port_;
    int pid_ = -1;
};

// The payload text of an upload body: "ip=1&data=" and percent-encoded base64.
inline std::string decodeUploadBody(const std::string& body)
{
    const std::string prefix = "ip=1&data=";
    // A body with another beginning gives an empty string.
    if (body.rfind(prefix, 0) != 0)
        return {};
    std::string encoded;
    for (size_t at = prefix.size(); at < body.size(); ++at) {
        // Base64 uses "+", "/" and "=", which may arrive escaped: "%2B" becomes "+". The two
        // digits are skipped here and the loop steps over the last of the three characters. A "%"
        // without two characters after it is copied as it stands.
        if (body[at] == '%' && at + 2 < body.size()) {
            encoded += char(std::stoi(body.substr(at + 1, 2), nullptr, 16));
            at += 2;
        } else {
            encoded += body[at];
        }
    }
    const std::vector<uint8_t> bytes = OV::GP::decodeBase64(encoded);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace testing_support
