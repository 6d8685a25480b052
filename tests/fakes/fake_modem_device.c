/*
 * A serial port with scripted modem lines, for tests of the real serial component. Preloaded
 * into a test process (LD_PRELOAD), it makes one device path, which need not exist, open as a
 * pseudo-terminal; the serial library then opens, configures and closes it through its normal
 * system calls, and the modem-line requests that a pseudo-terminal does not know are served
 * here.
 *
 * Configuration, read at every open of the device so that a test can change it between opens:
 *   DCF77_FAKE_DEVICE       the device path, e.g. /dev/ttyFAKE0 (nothing else is touched)
 *   DCF77_FAKE_SCRIPT       the input lines: a capture of "<tick> <mask>" lines (mask: CTS 1,
 *                           DSR 2, DCD 4, RI 8); the mask of a line holds from (tick - first
 *                           tick) ms after the open on CLOCK_MONOTONIC, the last one for ever.
 *                           A tick may carry a fraction ("1000.3125"), so that an edge falls
 *                           between the milliseconds, to the nanosecond. Without a script all
 *                           input lines rest inactive.
 *   DCF77_FAKE_SCRIPT_AT    the script's first line plays at this CLOCK_REALTIME instant (ms
 *                           since 1970) rather than at the open, so that a generated signal
 *                           keeps step with the computer's real clock; before it the first
 *                           line's mask holds.
 *   DCF77_FAKE_LOG          a file that gets "<ms since open> <event>" lines appended: "open",
 *                           "RTS 1 crtscts=0" and "DTR 0 crtscts=0" for every change of an
 *                           output line (crtscts: hardware flow control was on at that moment),
 *                           "gone", "close".
 *   DCF77_FAKE_OPEN_ERRNO   the open fails with this error (a number or EACCES, EBUSY, ENOENT,
 *                           ENODEV, EIO); with EACCES access() refuses the device as well.
 *   DCF77_FAKE_HWFLOW       "1": the device is left in hardware flow control (CRTSCTS).
 *   DCF77_FAKE_VANISH_MS    the device vanishes this many ms after the open ...
 *   DCF77_FAKE_VANISH_FILE  ... or once this file exists. Like an unplugged USB adapter, a
 *                           vanished device fails every ioctl with EIO.
 *   DCF77_FAKE_LINE_WAIT    how the device answers a wait for a line change (TIOCMIWAIT) and
 *                           the request for its interrupt counts (TIOCGICOUNT): unset or
 *                           "serve", as a serial driver with modem-status interrupts does: the
 *                           wait returns as the script changes one of the lines waited for, and
 *                           the counts are the changes of each line so far; "refuse", as a
 *                           driver that knows neither (EINVAL); "never", as a driver that takes
 *                           both but whose wait never returns, unless a signal interrupts it.
 * RTS and DTR are inactive after the open. While one open of the device has set TIOCEXCL, a
 * further open fails with EBUSY, as it does for a user without CAP_SYS_ADMIN.
 *
 * What QSerialPort (Qt 6) calls on the device: open64, ioctl (TIOCEXCL, TIOCMGET, TIOCMBIS,
 * TIOCMBIC, the baud-rate ioctls), tcgetattr, tcsetattr, tcflush and close. Only open*, ioctl,
 * close and access (which the serial component asks about a refused open) are stood in front
 * of; glibc's termios calls reach the kernel without ioctl() and act on the pseudo-terminal,
 * which keeps CLOCAL and CRTSCTS as a serial port does. QSerialPort also takes a lock file named
 * after the device (/run/lock/LCK..<name>), a real file: two processes using the same device path
 * see each other as "busy", so every test uses a path of its own.
 *
 * A wait that a signal interrupts fails with EINTR, as the kernel's does; one on a device that
 * vanishes or is closed meanwhile fails with EIO.
 *
 * A test process reads the counters through dlsym(RTLD_DEFAULT, ...):
 *   int dcf77_fake_status_requests(void)   TIOCMGET requests so far
 *   int dcf77_fake_failed_requests(void)   of which failed because the device had vanished
 *   int dcf77_fake_wait_requests(void)     TIOCMIWAIT requests so far
 *   int dcf77_fake_late_waits(int ms)      waits that returned at least ms (0 to 20) ms after the
 *                                          change that ended them, as the scheduler woke the
 *                                          waiting thread late: the edge's instant is late by as
 *                                          much in whatever stamps it on return
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/serial.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum { kMaxPorts = 8 };

struct step {
    long long at_ns; /* from the script's start */
    unsigned mask;
    int changes[4]; /* of CTS, DSR, DCD and RI from the script's start up to this step */
};

enum line_wait { kWaitServed, kWaitRefused, kWaitNever };

struct port {
    int fd; /* the descriptor handed out: the pseudo-terminal's slave side; -1 when free */
    int master;
    struct timespec opened;
    int realtime_anchored;
    long long realtime_anchor_ms; /* DCF77_FAKE_SCRIPT_AT */
    int outputs;                  /* TIOCM_RTS | TIOCM_DTR */
    int exclusive;
    int gone;
    long long vanish_ms; /* -1: never */
    char vanish_file[PATH_MAX];
    char log[PATH_MAX];
    enum line_wait line_wait;
    struct step *script;
    size_t steps;
};

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static struct port ports[kMaxPorts] = {
    {.fd = -1}, {.fd = -1}, {.fd = -1}, {.fd = -1}, {.fd = -1}, {.fd = -1}, {.fd = -1}, {.fd = -1},
};
static int status_requests, failed_requests, wait_requests;
enum { kLatenessSlots = 21 };
static int late_waits[kLatenessSlots]; /* [k]: waits that returned at least k ms late */

int dcf77_fake_status_requests(void) {
    pthread_mutex_lock(&lock);
    const int n = status_requests;
    pthread_mutex_unlock(&lock);
    return n;
}

int dcf77_fake_failed_requests(void) {
    pthread_mutex_lock(&lock);
    const int n = failed_requests;
    pthread_mutex_unlock(&lock);
    return n;
}

int dcf77_fake_wait_requests(void) {
    pthread_mutex_lock(&lock);
    const int n = wait_requests;
    pthread_mutex_unlock(&lock);
    return n;
}

int dcf77_fake_late_waits(int ms) {
    if (ms < 0 || ms >= kLatenessSlots) return -1;
    pthread_mutex_lock(&lock);
    const int n = late_waits[ms];
    pthread_mutex_unlock(&lock);
    return n;
}

/* The functions that this library stands in front of, looked up once. */
typedef int (*open_fn)(const char *, int, ...);
typedef int (*openat_fn)(int, const char *, int, ...);
typedef int (*ioctl_fn)(int, unsigned long, ...);
typedef int (*close_fn)(int);
typedef int (*access_fn)(const char *, int);
/* Looked up once, from whichever thread comes first: atomically, since a thread may call in while
   another is held inside the fake (an open that never returns). */
#define REAL(name, type)                                                                           \
    ({                                                                                             \
        static type real_##name;                                                                   \
        type found = __atomic_load_n(&real_##name, __ATOMIC_ACQUIRE);                              \
        if (!found) {                                                                              \
            found = (type)dlsym(RTLD_NEXT, #name);                                                 \
            __atomic_store_n(&real_##name, found, __ATOMIC_RELEASE);                               \
        }                                                                                          \
        found;                                                                                     \
    })

static int is_device(const char *path) {
    const char *device = getenv("DCF77_FAKE_DEVICE");
    return path && device && *device && strcmp(path, device) == 0;
}

static long long ms_since(const struct timespec *start) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start->tv_sec) * 1000LL + (now.tv_nsec - start->tv_nsec) / 1000000;
}

static int configured_errno(void) {
    static const struct {
        const char *name;
        int value;
    } names[] = {
        {"EACCES", EACCES}, {"EBUSY", EBUSY}, {"ENOENT", ENOENT}, {"ENODEV", ENODEV}, {"EIO", EIO}};
    const char *text = getenv("DCF77_FAKE_OPEN_ERRNO");
    if (!text || !*text) return 0;
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
        if (strcmp(text, names[i].name) == 0) return names[i].value;
    return atoi(text);
}

static void copy_env(char *to, size_t size, const char *name) {
    const char *value = getenv(name);
    snprintf(to, size, "%s", value ? value : "");
}

/* "<tick>[.<fraction>] <mask>": the tick in whole milliseconds and the fraction in ns. */
static int read_step(FILE *in, unsigned long long *tick, long long *fraction_ns, unsigned *mask) {
    char text[64];
    if (fscanf(in, "%63s %u", text, mask) != 2) return 0;
    char *end;
    *tick = strtoull(text, &end, 10);
    *fraction_ns = 0;
    if (*end == '.') {
        long long scale = 100000; /* the first digit: tenths of a millisecond */
        for (++end; *end >= '0' && *end <= '9'; ++end, scale /= 10)
            *fraction_ns += (*end - '0') * scale;
    }
    return *end == '\0';
}

static void load_script(struct port *p, const char *path) {
    FILE *in = fopen(path, "r");
    if (!in) return;
    size_t capacity = 0;
    unsigned long long tick, first = 0;
    long long fraction_ns, first_fraction_ns = 0;
    unsigned mask;
    while (read_step(in, &tick, &fraction_ns, &mask)) {
        if (p->steps == capacity) {
            capacity = capacity ? 2 * capacity : 4096;
            struct step *grown = realloc(p->script, capacity * sizeof *grown);
            if (!grown) break;
            p->script = grown;
        }
        if (p->steps == 0) {
            first = tick;
            first_fraction_ns = fraction_ns;
        }
        /* Ticks are a 32-bit count that may wrap within the capture. */
        p->script[p->steps].at_ns =
            (uint32_t)(tick - first) * 1000000LL + fraction_ns - first_fraction_ns;
        p->script[p->steps].mask = mask;
        for (int line = 0; line < 4; ++line)
            p->script[p->steps].changes[line] =
                p->steps == 0 ? 0
                              : p->script[p->steps - 1].changes[line] +
                                    (((mask ^ p->script[p->steps - 1].mask) >> line) & 1);
        ++p->steps;
    }
    fclose(in);
}

/* Nanoseconds into the script: from the open, or from the realtime instant it is anchored to;
 * before the anchor, -1. */
static long long script_ns(const struct port *p) {
    struct timespec now;
    if (!p->realtime_anchored) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        return (now.tv_sec - p->opened.tv_sec) * 1000000000LL + now.tv_nsec - p->opened.tv_nsec;
    }
    clock_gettime(CLOCK_REALTIME, &now);
    const long long now_ns = now.tv_sec * 1000000000LL + now.tv_nsec;
    const long long since_ns = now_ns - p->realtime_anchor_ms * 1000000LL;
    return since_ns < 0 ? -1 : since_ns;
}

/* The script's step in force at this point of it. */
static size_t script_index(const struct port *p, long long at_ns) {
    size_t lo = 0, hi = p->steps; /* the last step that has begun */
    while (hi - lo > 1) {
        const size_t mid = lo + (hi - lo) / 2;
        if (p->script[mid].at_ns <= at_ns)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

static unsigned script_mask(const struct port *p) {
    if (p->steps == 0) return 0;
    return p->script[script_index(p, script_ns(p))].mask;
}

static int as_modem_bits(unsigned mask) {
    return ((mask & 1) ? TIOCM_CTS : 0) | ((mask & 2) ? TIOCM_DSR : 0) |
           ((mask & 4) ? TIOCM_CAR : 0) | ((mask & 8) ? TIOCM_RNG : 0);
}

static int input_lines(const struct port *p) {
    return as_modem_bits(script_mask(p));
}

/* The changes of each line up to now, as a driver counts its modem-status interrupts. */
static void count_changes(const struct port *p, struct serial_icounter_struct *counts) {
    memset(counts, 0, sizeof *counts);
    if (p->steps == 0) return;
    const struct step *now = &p->script[script_index(p, script_ns(p))];
    counts->cts = now->changes[0];
    counts->dsr = now->changes[1];
    counts->dcd = now->changes[2];
    counts->rng = now->changes[3];
}

/* Script time of the next change of a line in `watched` after `from_ns`; -1 if none comes. */
static long long next_change_ns(const struct port *p, long long from_ns, int watched) {
    if (p->steps == 0) return -1;
    const size_t now = script_index(p, from_ns);
    const int lines = as_modem_bits(p->script[now].mask);
    for (size_t i = now + 1; i < p->steps; ++i)
        if ((as_modem_bits(p->script[i].mask) ^ lines) & watched) return p->script[i].at_ns;
    return -1;
}

static void log_event(const struct port *p, const char *format, ...) {
    if (!p->log[0]) return;
    FILE *out = fopen(p->log, "a");
    if (!out) return;
    fprintf(out, "%lld ", ms_since(&p->opened));
    va_list args;
    va_start(args, format);
    vfprintf(out, format, args);
    va_end(args);
    fputc('\n', out);
    fclose(out);
}

/* The open port with this descriptor; with -1, a free entry. */
static struct port *find(int fd) {
    for (int i = 0; i < kMaxPorts; ++i)
        if (ports[i].fd == fd) return &ports[i];
    return NULL;
}

static int held_exclusively(void) {
    for (int i = 0; i < kMaxPorts; ++i)
        if (ports[i].fd >= 0 && ports[i].exclusive) return 1;
    return 0;
}

static int vanished(struct port *p) {
    if (!p->gone && ((p->vanish_ms >= 0 && ms_since(&p->opened) >= p->vanish_ms) ||
                     (p->vanish_file[0] && REAL(access, access_fn)(p->vanish_file, F_OK) == 0))) {
        p->gone = 1;
        log_event(p, "gone");
        /* Closing the master hangs the slave up, so that its termios calls fail as well. */
        REAL(close, close_fn)(p->master);
        p->master = -1;
    }
    return p->gone;
}

static void set_outputs(struct port *p, int outputs) {
    struct termios tio;
    const int crtscts = tcgetattr(p->fd, &tio) == 0 && (tio.c_cflag & CRTSCTS) != 0;
    static const struct {
        int bit;
        const char *name;
    } lines[] = {{TIOCM_RTS, "RTS"}, {TIOCM_DTR, "DTR"}};
    for (size_t i = 0; i < 2; ++i)
        if ((p->outputs ^ outputs) & lines[i].bit)
            log_event(p, "%s %d crtscts=%d", lines[i].name, (outputs & lines[i].bit) != 0, crtscts);
    p->outputs = outputs & (TIOCM_RTS | TIOCM_DTR);
}

/* Whether a line in `watched` changed in the script's steps after `from` up to `to`. */
static int changed_between(const struct port *p, size_t from, size_t to, int watched) {
    static const int bits[4] = {TIOCM_CTS, TIOCM_DSR, TIOCM_CAR, TIOCM_RNG};
    if (to <= from || to >= p->steps) return 0;
    for (int line = 0; line < 4; ++line)
        if ((watched & bits[line]) && p->script[to].changes[line] != p->script[from].changes[line])
            return 1;
    return 0;
}

/* The script time of the first change of a line in `watched` after step `from`; -1 if none. */
static long long first_change_after(const struct port *p, size_t from, size_t to, int watched) {
    for (size_t i = from + 1; i <= to && i < p->steps; ++i)
        if (changed_between(p, from, i, watched)) return p->script[i].at_ns;
    return -1;
}

static void count_lateness(long long late_ns) {
    for (int ms = 0; ms < kLatenessSlots && late_ns >= ms * 1000000LL; ++ms)
        ++late_waits[ms];
}

/* TIOCMIWAIT: returns once a line in `watched` has changed since the call, as the kernel compares
 * its interrupt counts, so a change and its return between two looks still count. Called with the
 * lock held; it is let go while sleeping, until the next change or, where the device may vanish,
 * a slice at a time so that a vanished device ends the wait. */
static int wait_for_change(int fd, int watched) {
    ++wait_requests;
    struct port *p = find(fd);
    const size_t at_call = p->steps ? script_index(p, script_ns(p)) : 0;
    for (;;) {
        p = find(fd);
        if (!p || vanished(p)) {
            errno = EIO;
            return -1;
        }
        const long long now = script_ns(p);
        if (p->steps && p->line_wait == kWaitServed &&
            changed_between(p, at_call, script_index(p, now), watched)) {
            const long long changed = first_change_after(p, at_call, script_index(p, now), watched);
            if (changed >= 0) count_lateness(now - changed);
            return 0;
        }
        /* Until the next change, as a driver sleeps until its interrupt; a device that may vanish
         * is looked at every 20 ms meanwhile. */
        const int may_vanish = p->vanish_ms >= 0 || p->vanish_file[0];
        long long sleep_ns = may_vanish ? 20000000 : 1000000000;
        const long long next = p->line_wait == kWaitServed ? next_change_ns(p, now, watched) : -1;
        if (next >= 0 && (next - now < sleep_ns || !may_vanish))
            sleep_ns = next - now > 0 ? next - now : 0;
        pthread_mutex_unlock(&lock);
        const struct timespec slice = {sleep_ns / 1000000000, sleep_ns % 1000000000};
        const int interrupted = nanosleep(&slice, NULL) != 0 && errno == EINTR;
        pthread_mutex_lock(&lock);
        if (interrupted) {
            errno = EINTR;
            return -1;
        }
    }
}

static int open_device(int flags) {
    /* A driver whose open never returns; logged first, so that a test knows it is in it. */
    const char *hang = getenv("DCF77_FAKE_OPEN_HANG");
    if (hang && strcmp(hang, "1") == 0) {
        struct port hung = {.fd = -1};
        copy_env(hung.log, sizeof hung.log, "DCF77_FAKE_LOG");
        clock_gettime(CLOCK_MONOTONIC, &hung.opened);
        log_event(&hung, "open hangs");
        for (;;)
            sleep(1000);
    }
    const int error = configured_errno();
    if (error) {
        errno = error;
        return -1;
    }
    pthread_mutex_lock(&lock);
    struct port *p = find(-1);
    if (!p || held_exclusively()) {
        pthread_mutex_unlock(&lock);
        errno = p ? EBUSY : EMFILE;
        return -1;
    }
    char slave[PATH_MAX];
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) || unlockpt(master) ||
        ptsname_r(master, slave, sizeof slave)) {
        if (master >= 0) REAL(close, close_fn)(master);
        pthread_mutex_unlock(&lock);
        errno = EIO;
        return -1;
    }
    const int fd = REAL(open, open_fn)(slave, flags & ~O_CREAT);
    if (fd < 0) {
        const int saved = errno;
        REAL(close, close_fn)(master);
        pthread_mutex_unlock(&lock);
        errno = saved;
        return -1;
    }
    *p = (struct port){.fd = fd, .master = master, .vanish_ms = -1};
    const char *vanish_ms = getenv("DCF77_FAKE_VANISH_MS");
    if (vanish_ms && *vanish_ms) p->vanish_ms = atoll(vanish_ms);
    copy_env(p->vanish_file, sizeof p->vanish_file, "DCF77_FAKE_VANISH_FILE");
    copy_env(p->log, sizeof p->log, "DCF77_FAKE_LOG");
    const char *line_wait = getenv("DCF77_FAKE_LINE_WAIT");
    p->line_wait = !line_wait                         ? kWaitServed
                   : strcmp(line_wait, "refuse") == 0 ? kWaitRefused
                   : strcmp(line_wait, "never") == 0  ? kWaitNever
                                                      : kWaitServed;
    const char *script = getenv("DCF77_FAKE_SCRIPT");
    if (script && *script) load_script(p, script);
    const char *script_at = getenv("DCF77_FAKE_SCRIPT_AT");
    if (script_at && *script_at) {
        p->realtime_anchored = 1;
        p->realtime_anchor_ms = atoll(script_at);
    }
    const char *hwflow = getenv("DCF77_FAKE_HWFLOW");
    if (hwflow && strcmp(hwflow, "1") == 0) {
        struct termios tio;
        if (tcgetattr(fd, &tio) == 0) {
            tio.c_cflag |= CRTSCTS;
            tcsetattr(fd, TCSANOW, &tio);
        }
    }
    /* The script runs from the moment the open returns, not from before its loading. */
    clock_gettime(CLOCK_MONOTONIC, &p->opened);
    log_event(p, "open");
    pthread_mutex_unlock(&lock);
    return fd;
}

static int mode_of(int flags, va_list args) {
    return ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) ? va_arg(args, int) : 0;
}

int open(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int mode = mode_of(flags, args);
    va_end(args);
    if (is_device(path)) return open_device(flags);
    return REAL(open, open_fn)(path, flags, mode);
}

int open64(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int mode = mode_of(flags, args);
    va_end(args);
    if (is_device(path)) return open_device(flags);
    return REAL(open64, open_fn)(path, flags, mode);
}

int openat(int dir, const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int mode = mode_of(flags, args);
    va_end(args);
    if (is_device(path)) return open_device(flags);
    return REAL(openat, openat_fn)(dir, path, flags, mode);
}

int openat64(int dir, const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int mode = mode_of(flags, args);
    va_end(args);
    if (is_device(path)) return open_device(flags);
    return REAL(openat64, openat_fn)(dir, path, flags, mode);
}

int access(const char *path, int mode) {
    if (!is_device(path)) return REAL(access, access_fn)(path, mode);
    if (configured_errno() == EACCES && (mode & (R_OK | W_OK))) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void *arg = va_arg(args, void *);
    va_end(args);

    pthread_mutex_lock(&lock);
    struct port *p = fd >= 0 ? find(fd) : NULL;
    if (!p) {
        pthread_mutex_unlock(&lock);
        return REAL(ioctl, ioctl_fn)(fd, request, arg);
    }
    int result = 0;
    if (request == TIOCMGET) ++status_requests;
    if (vanished(p)) {
        if (request == TIOCMGET) ++failed_requests;
        errno = EIO;
        result = -1;
    } else if (request == TIOCMGET) {
        *(int *)arg = p->outputs | input_lines(p);
    } else if ((request == TIOCMIWAIT || request == TIOCGICOUNT) && p->line_wait == kWaitRefused) {
        errno = EINVAL;
        result = -1;
    } else if (request == TIOCMIWAIT) {
        result = wait_for_change(fd, (int)(intptr_t)arg);
    } else if (request == TIOCGICOUNT) {
        count_changes(p, (struct serial_icounter_struct *)arg);
    } else if (request == TIOCMSET) {
        set_outputs(p, *(const int *)arg);
    } else if (request == TIOCMBIS) {
        set_outputs(p, p->outputs | *(const int *)arg);
    } else if (request == TIOCMBIC) {
        set_outputs(p, p->outputs & ~*(const int *)arg);
    } else {
        if (request == TIOCEXCL) p->exclusive = 1;
        if (request == TIOCNXCL) p->exclusive = 0;
        result = REAL(ioctl, ioctl_fn)(fd, request, arg);
    }
    const int saved = errno;
    pthread_mutex_unlock(&lock);
    errno = saved;
    return result;
}

int close(int fd) {
    pthread_mutex_lock(&lock);
    struct port *p = fd >= 0 ? find(fd) : NULL;
    if (p) {
        log_event(p, "close");
        if (p->master >= 0) REAL(close, close_fn)(p->master);
        free(p->script);
        *p = (struct port){.fd = -1};
    }
    pthread_mutex_unlock(&lock);
    return REAL(close, close_fn)(fd);
}
