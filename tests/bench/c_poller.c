/*
 * The floor of a 5 ms poller, for tools/bench to put the window beside: a plain C loop that
 * sleeps 5 ms with usleep() and then asks the device for its modem lines once, as the
 * decoder's polling step does (its line report and its level share one answer), with RTS and
 * DTR held active. Nothing is decoded or shown.
 *   dcf77-bench-poller DEVICE SECONDS   prints "cpu_s_per_min=... steps=..."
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
        fprintf(stderr, "usage: dcf77-bench-poller DEVICE SECONDS\n");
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
    long steps = 0;
    volatile int sink = 0;
    while (monotonic_seconds() - start < seconds) {
        usleep(5000);
        int lines = 0;
        if (ioctl(fd, TIOCMGET, &lines) == 0) sink += lines;
        ++steps;
    }
    const double cpu = cpu_seconds() - cpu_at_start;
    ioctl(fd, TIOCMBIC, &outputs);
    close(fd);
    printf("cpu_s_per_min=%.3f steps=%ld\n", cpu * 60.0 / seconds, steps);
    return 0;
}
