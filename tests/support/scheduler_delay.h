#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>

// How long the threads of this process waited, ready to run, for a processor since the start: the
// part of a wall-clock span that the machine's load added rather than the code that ran. A test
// that bounds elapsed time adds it to the bound, so the bound holds on a busy machine and stays
// tight on an idle one. Threads that end before the reading take their wait with them, so the
// figure never exceeds the truth.
class SchedulerDelay {
public:
    SchedulerDelay();

    std::chrono::milliseconds sinceStart() const;

private:
    using Waits = std::map<pid_t, std::chrono::nanoseconds>;
    static Waits read();

    Waits _start;
};
