/*
 * Gives a test body a network of its own by moving a fresh thread into a new network namespace,
 * where the loopback is first brought up and then probed with a real multicast datagram. The steps
 * depend on that order, and the first one that fails leaves its reason in a shared string and
 * keeps the body from running. A separate polling helper lets tests wait for what their peers do.
 */
#include "PrivateLoopback.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace testing_support {

namespace {

// Ableton Link's discovery group; the probe uses a port of its own.
constexpr const char* kProbeGroup = "224.76.78.75";

// Reads errno, so it must run before any other call that may change it.
std::string failure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Brings the loopback of the calling thread's network namespace up.
bool bringLoopbackUp(std::string& why)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        why = failure("no socket");
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        // The flags are read first and written back with one bit added, so that the interface's
        // other flags survive.
        request.ifr_flags = short(request.ifr_flags | IFF_UP);
        up = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    // The reason is taken before close, which may overwrite errno.
    if (!up) why = failure("the loopback does not come up");
    close(fd);
    return up;
}

// Whether a datagram sent to the multicast group on the loopback comes back.
bool loopbackCarriesMulticast(std::string& why)
{
    const int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    const int sender = socket(AF_INET, SOCK_DGRAM, 0);
    bool received = false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t length = sizeof(address);
    ip_mreq membership{};
    inet_pton(AF_INET, kProbeGroup, &membership.imr_multiaddr);
    inet_pton(AF_INET, "127.0.0.1", &membership.imr_interface);
    // Binding to port 0 lets the kernel pick a free port, and getsockname then stores it in
    // address for the sender to use.
    if (receiver >= 0 && sender >= 0 && bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
        setsockopt(receiver, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof(membership)) == 0 &&
        setsockopt(sender, IPPROTO_IP, IP_MULTICAST_IF, &membership.imr_interface, sizeof(in_addr)) == 0) {
        // Only the host changes to the group; the port stays the receiver's.
        address.sin_addr = membership.imr_multiaddr;
        const char probe[] = "probe";
        if (sendto(sender, probe, sizeof(probe), 0, reinterpret_cast<sockaddr*>(&address), sizeof(address)) > 0) {
            pollfd wait{receiver, POLLIN, 0};
            char answer[16];
            // Waits at most two seconds. The whole probe must arrive, 6 bytes with its terminating
            // zero.
            received = poll(&wait, 1, 2000) == 1 && recv(receiver, answer, sizeof(answer), 0) == sizeof(probe);
        }
    }
    if (!received) why = failure("the loopback carries no multicast");
    if (receiver >= 0) close(receiver);
    if (sender >= 0) close(sender);
    return received;
}

} // namespace

std::string runOnPrivateLoopback(const std::function<void()>& body)
{
    std::string why;
    // Only this thread moves to the new namespace; the test process stays.
    std::thread thread([&] {
        if (unshare(CLONE_NEWNET) != 0) {
            why = failure("no network namespace of its own");
            return;
        }
        // An exception must not leave body: on this thread it would end the whole process.
        if (bringLoopbackUp(why) && loopbackCarriesMulticast(why)) body();
    });
    // The thread writes why by reference; joining first makes it complete and readable here
    // without a lock.
    thread.join();
    return why;
}

bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is checked before the clock, so it runs at least once even with a limit of
    // zero. With 25 ms the checks fall at about 0, 10, 20 and 30 ms, and the last one ends the
    // wait.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace testing_support
