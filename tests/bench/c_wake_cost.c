/*
 * What one wake-up costs the thread that wakes, after sleeps of different lengths: the ladder
 * that tells how much of a program that sleeps between rare events is the machine's and how much
 * its own. A plain C loop sleeps to absolute deadlines a fixed period apart and does nothing on
 * waking; its own running time (schedstat, in ns) divided by the wake-ups is the cost of each.
 *   dcf77-bench-wake-cost SECONDS_PER_PERIOD PERIOD_MS...
 * prints one line per period: "period_ms=... wakeups=... us_per_wakeup=... cpu_s_per_min=..."
 */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

/* The calling thread's time on a processor so far, in ns; -1 where the kernel does not say. */
static long long running_ns(void) {
    FILE *stat = fopen("/proc/thread-self/schedstat", "r");
    long long ns = -1;
    if (!stat) return -1;
    if (fscanf(stat, "%lld", &ns) != 1) ns = -1;
    fclose(stat);
    return ns;
}

static void add_ns(struct timespec *t, long long ns) {
    t->tv_nsec += ns % 1000000000;
    t->tv_sec += ns / 1000000000 + t->tv_nsec / 1000000000;
    t->tv_nsec %= 1000000000;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s SECONDS_PER_PERIOD PERIOD_MS...\n", argv[0]);
        return 2;
    }
    const double seconds = atof(argv[1]);
    for (int a = 2; a < argc; ++a) {
        const double period_ms = atof(argv[a]);
        const long long period_ns = (long long)(period_ms * 1e6);
        if (period_ns <= 0 || seconds <= 0) {
            fprintf(stderr, "%s: bad period or length\n", argv[0]);
            return 2;
        }
        const long wakeups = (long)(seconds * 1e9 / period_ns);
        struct timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        const long long before = running_ns();
        for (long i = 0; i < wakeups; ++i) {
            add_ns(&deadline, period_ns);
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, NULL) != 0) {
            }
        }
        const long long after = running_ns();
        if (before < 0 || after < 0 || wakeups == 0) {
            fprintf(stderr, "%s: no running time from /proc/thread-self/schedstat\n", argv[0]);
            return 1;
        }
        const double us = (after - before) / 1e3 / wakeups;
        printf("period_ms=%g wakeups=%ld us_per_wakeup=%.1f cpu_s_per_min=%.4f\n", period_ms,
               wakeups, us, us * 1e-6 * wakeups * 60.0 / seconds);
    }
    return 0;
}
