#pragma once
// Programs that tests start beside themselves (servers, recorders, X tools):
// each child goes with the test process, even when that crashes.

#include <string>
#include <vector>

namespace testing_support {

bool onPath(const std::string& program);

// Runs `arguments` with `environment` (the whole environment of the child) and
// its standard output to `output` (nowhere when empty; standard error always
// nowhere). Descriptors without close-on-exec stay open in the child. The pid,
// or -1.
int spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
          const std::string& output = {});
// The current environment with `name=value` set in it.
std::vector<std::string> environmentWith(const std::string& name, const std::string& value);
// For the test program run again as a peer: environmentWith, without ctest's
// shard choice (the peer runs the one test it is asked for, whatever shard).
std::vector<std::string> peerEnvironmentWith(const std::string& name, const std::string& value);
// Runs a program to its end, its standard output to `output` as spawn does;
// its exit code (-1 when it did not start or end normally).
int runToEnd(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
             const std::string& output = {});
// Runs a client of a server of the test's own (an X tool) to its end, like
// runToEnd, its standard output into `output` when given. Started by
// posix_spawn, which does not copy the test's memory as a fork does: a
// window test runs hundreds of them. It gets no death signal: the end of the
// server, which goes with the test, ends it.
int runClientToEnd(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                   std::string* output = nullptr);
// SIGTERM and wait; the pid becomes -1.
void stopChild(int& pid);

} // namespace testing_support
