#pragma once

#include <functional>

namespace test {

// Runs the event loop until condition holds (checked every 10 ms), false after timeoutMs. Unlike
// QTest::qWaitFor it never sleeps with the loop stopped, so chains of work that each need a turn
// of the loop (log writes, process output) run at full speed meanwhile.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000);

// Runs the event loop for ms milliseconds.
void runFor(int ms);

} // namespace test
