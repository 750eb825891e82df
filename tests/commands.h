// Driving things from outside: polling with a deadline and reading what a
// fixed command line prints.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace zarveltest {

// Polls until the condition holds, checking once more at the deadline;
// false when it never held.
bool waitfor(std::chrono::milliseconds limit, const std::function<bool()>& condition);

// The standard output of a fixed command line (no user text in it); its
// standard error is dropped.
std::string commandoutput(const std::string& command);

} // namespace zarveltest
