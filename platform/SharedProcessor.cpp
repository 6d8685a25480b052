/*
 * Pins the process's threads to the caller's current processor by walking the kernel's thread list
 * and giving each thread a mask with that one processor. Failures come back as text in the result,
 * not as exceptions from the affinity calls.
 */
#include "SharedProcessor.h"

#include <cstdlib>

#ifdef __linux__
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sched.h>
#include <sys/types.h>
#endif

#ifdef __linux__

TProcessorChoice KeepThreadsOnOneProcessor() {
    TProcessorChoice choice;
    const int processor = sched_getcpu();
    if (processor < 0) {
        choice.Error = std::string("the current processor is unknown: ") + std::strerror(errno);
        return choice;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    // The kernel lists every thread of the process here; one that ends meanwhile is no loss.
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const pid_t thread =
            static_cast<pid_t>(std::strtol(task.path().filename().c_str(), nullptr, 10));
        // ESRCH means the thread ended after it was listed, so it is passed over.
        if (thread > 0 && sched_setaffinity(thread, sizeof one, &one) != 0 && errno != ESRCH) {
            choice.Error = std::string("a thread cannot be moved: ") + std::strerror(errno);
            return choice;
        }
    }
    if (error) {
        choice.Error = "the threads cannot be listed: " + error.message();
        return choice;
    }
    // Set only after the whole list went through, so a result with an error keeps -1.
    choice.Processor = processor;
    return choice;
}

#else

TProcessorChoice KeepThreadsOnOneProcessor() {
    return {};
}

#endif

bool ShareProcessorWanted() {
    const char *any = std::getenv("DCF77_ANY_PROCESSOR");
    // An empty value counts as unset.
    return !any || !*any;
}
