/*
 * The floor of a program that waits for each edge, for tools/bench to put dcf77d beside: a plain
 * C loop that sleeps in the driver until a modem line changes (TIOCMIWAIT), reads the monotonic
 * clock and asks for the lines once, with RTS and DTR held active. Nothing is decoded.
 *   dcf77-bench-waiter DEVICE SECONDS   prints "cpu_s_per_min=... wakeups=..."
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

static double cpu_seconds(void) {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

static double monotonic_seconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: dcf77-bench-waiter DEVICE SECONDS\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        perror(argv[1]);
        return 1;
    }
    const int outputs = TIOCM_RTS | TIOCM_DTR;
    ioctl(fd, TIOCMBIS, &outputs);
    const double seconds = atof(argv[2]);
    const double start = monotonic_seconds();
    const double cpu_at_start = cpu_seconds();
    long wakeups = 0;
    volatile double sink = 0;
    while (monotonic_seconds() - start < seconds) {
        if (ioctl(fd, TIOCMIWAIT, TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_RNG) != 0) {
            perror("TIOCMIWAIT");
            return 1;
        }
        sink += monotonic_seconds();
        int lines = 0;
        if (ioctl(fd, TIOCMGET, &lines) == 0) sink += lines;
        ++wakeups;
    }
    const double elapsed = monotonic_seconds() - start;
    const double cpu = cpu_seconds() - cpu_at_start;
    ioctl(fd, TIOCMBIC, &outputs);
    close(fd);
    printf("cpu_s_per_min=%.4f wakeups=%ld\n", cpu * 60.0 / elapsed, wakeups);
    return 0;
}
