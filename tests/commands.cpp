/*
 * Polls a condition against a steady clock, and collects a shell command's standard output; a pipe
 * that cannot be opened gives empty text, just like a command that prints nothing.
 */
#include "tests/commands.h"

#include <cstdio>
#include <memory>
#include <thread>

namespace zarveltest {

bool waitfor(std::chrono::milliseconds limit, const std::function<bool()>& condition) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + limit;
    while (clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look after the deadline, so a zero limit still tests once.
    return condition();
}

std::string commandoutput(const std::string& command) {
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen((command + " 2>/dev/null").c_str(), "r"),
                                                  pclose);
    std::string out;
    if (!pipe) return out;
    char chunk[256];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0;)
        out.append(chunk, got);
    return out;
}

} // namespace zarveltest
