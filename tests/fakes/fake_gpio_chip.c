/*
 * A GPIO chip with one scripted input line, for tests of the GPIO line source: this machine's
 * kernel has no GPIO support at all. Preloaded into a test process (LD_PRELOAD), it makes one
 * chip path, which need not exist, open as a GPIO character device of the kernel's uAPI v2
 * (<linux/gpio.h>): the chip answers GPIO_GET_CHIPINFO_IOCTL, GPIO_V2_GET_LINEINFO_IOCTL and
 * GPIO_V2_GET_LINE_IOCTL; a line request's descriptor answers GPIO_V2_LINE_GET_VALUES_IOCTL and
 * GPIO_V2_LINE_SET_CONFIG_IOCTL, and delivers struct gpio_v2_line_event records to read() and
 * poll() with their CLOCK_MONOTONIC timestamps, as the kernel does.
 *
 * As the kernel documents it: a request must name at least one line, each below the chip's line
 * count, leave its padding zero, and may not ask for input and output at once, nor for more than
 * one bias, nor for edge detection on an output (EINVAL); a line already requested is EBUSY;
 * edge events come for the edges asked for (rising: inactive to active, after active-low), each
 * with the request's and the line's sequence numbers from 1; with a debounce period, the line
 * must be stable for that long before an edge counts, so a bounce shorter than it gives no event
 * and an edge's event is stamped the debounce period after the edge (the software debouncer's
 * latency). Closing the request releases the line; closing the chip leaves requests alone.
 *
 * Configuration, read at every open of the chip:
 *   DCF77_FAKE_GPIO_CHIP          the chip's path, e.g. /dev/gpiochipFAKE0 (nothing else is
 *                                 touched); its name in the chip info is the path's last part
 *   DCF77_FAKE_GPIO_LINES         the chip's line count (default 32); line N is named "GPION"
 *   DCF77_FAKE_GPIO_LINE          the line that carries the script (default 17); others rest low
 *   DCF77_FAKE_GPIO_SCRIPT        the line's physical level over time: a capture of "<tick>
 *                                 <mask>" lines as for the fake modem-line device (level high
 *                                 while the mask is not 0), ticks with an optional fraction, the
 *                                 first line at the request; without it the line rests low
 *   DCF77_FAKE_GPIO_SCRIPT_AT     the script's first line plays at this CLOCK_REALTIME instant
 *                                 (ms since 1970) rather than at the request
 *   DCF77_FAKE_GPIO_OPEN_ERRNO    the chip's open fails with this error (EACCES, ENOENT, ...)
 *   DCF77_FAKE_GPIO_BUSY          "1": the scripted line is held by another consumer ("other"):
 *                                 its line info says so, and a request for it is EBUSY
 *   DCF77_FAKE_GPIO_VANISH_FILE   once this file exists the chip is gone: the request's
 *                                 descriptor polls as hung up and fails read() and every ioctl
 *                                 with ENODEV, and the path no longer opens (ENOENT)
 *   DCF77_FAKE_GPIO_LOG           a file that gets "request <line> flags=<hex> debounce=<us>"
 *                                 and "release <line>" lines appended
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/gpio.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

struct step {
    long long at_ns; /* from the script's start */
    int level;       /* physical */
};

struct request {
    int fd;    /* the read end handed out; -1 when free */
    int write; /* the events' write end; -1 once closed */
    unsigned line;
    unsigned long long flags;
    unsigned debounce_us;
    unsigned seqno;
    pthread_t feeder;
    int stop;
    long long start_ns; /* CLOCK_MONOTONIC of the script's first line */
};

enum { kMaxChips = 8, kMaxRequests = 8 };

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static int chips[kMaxChips] = {-1, -1, -1, -1, -1, -1, -1, -1};
static struct request requests[kMaxRequests] = {
    {.fd = -1}, {.fd = -1}, {.fd = -1}, {.fd = -1}, {.fd = -1}, {.fd = -1}, {.fd = -1}, {.fd = -1},
};
static struct step *script;
static size_t steps;

typedef int (*open_fn)(const char *, int, ...);
typedef int (*openat_fn)(int, const char *, int, ...);
typedef int (*ioctl_fn)(int, unsigned long, ...);
typedef int (*close_fn)(int);
typedef ssize_t (*read_fn)(int, void *, size_t);
#define REAL(name, type)                                                                           \
    ({                                                                                             \
        static type real_##name;                                                                   \
        if (!real_##name) real_##name = (type)dlsym(RTLD_NEXT, #name);                             \
        real_##name;                                                                               \
    })

static const char *env(const char *name) {
    const char *value = getenv(name);
    return value && *value ? value : NULL;
}

static int is_chip(const char *path) {
    const char *chip = env("DCF77_FAKE_GPIO_CHIP");
    return path && chip && strcmp(path, chip) == 0;
}

static unsigned env_number(const char *name, unsigned otherwise) {
    const char *text = env(name);
    return text ? (unsigned)strtoul(text, NULL, 10) : otherwise;
}

static int vanished(void) {
    const char *file = env("DCF77_FAKE_GPIO_VANISH_FILE");
    return file && access(file, F_OK) == 0;
}

static int busy(void) {
    const char *text = env("DCF77_FAKE_GPIO_BUSY");
    return text && strcmp(text, "1") == 0;
}

static long long monotonic_ns(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

static void log_line(const char *text) {
    const char *path = env("DCF77_FAKE_GPIO_LOG");
    if (!path) return;
    FILE *out = fopen(path, "a");
    if (!out) return;
    fprintf(out, "%s\n", text);
    fclose(out);
}

static int named_errno(const char *text) {
    static const struct {
        const char *name;
        int value;
    } names[] = {{"EACCES", EACCES}, {"EPERM", EPERM},   {"EBUSY", EBUSY},
                 {"ENOENT", ENOENT}, {"ENODEV", ENODEV}, {"EIO", EIO}};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
        if (strcmp(text, names[i].name) == 0) return names[i].value;
    return atoi(text);
}

/* "<tick>[.<fraction>] <mask>", as the fake modem-line device reads it. */
static void load_script(void) {
    free(script);
    script = NULL;
    steps = 0;
    const char *path = env("DCF77_FAKE_GPIO_SCRIPT");
    FILE *in = path ? fopen(path, "r") : NULL;
    if (!in) return;
    size_t capacity = 0;
    char text[64];
    unsigned mask;
    unsigned long long first = 0;
    long long first_fraction = 0;
    while (fscanf(in, "%63s %u", text, &mask) == 2) {
        char *end;
        const unsigned long long tick = strtoull(text, &end, 10);
        long long fraction = 0;
        if (*end == '.') {
            long long scale = 100000; /* the first digit: tenths of a millisecond */
            for (++end; *end >= '0' && *end <= '9'; ++end, scale /= 10)
                fraction += (*end - '0') * scale;
        }
        if (steps == capacity) {
            capacity = capacity ? 2 * capacity : 4096;
            struct step *grown = realloc(script, capacity * sizeof *grown);
            if (!grown) break;
            script = grown;
        }
        if (steps == 0) {
            first = tick;
            first_fraction = fraction;
        }
        script[steps].at_ns = (long long)(tick - first) * 1000000LL + fraction - first_fraction;
        script[steps].level = mask != 0;
        ++steps;
    }
    fclose(in);
}

static int level_at(long long since_ns) {
    int level = steps ? script[0].level : 0;
    for (size_t i = 0; i < steps && script[i].at_ns <= since_ns; ++i)
        level = script[i].level;
    return level;
}

static int active(const struct request *r, int level) {
    return (r->flags & GPIO_V2_LINE_FLAG_ACTIVE_LOW) ? !level : level;
}

/* Signalled when a request is released; waited on against CLOCK_MONOTONIC. */
static pthread_cond_t released;
static pthread_once_t released_once = PTHREAD_ONCE_INIT;
static void make_released(void) {
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&released, &attributes);
    pthread_condattr_destroy(&attributes);
}

/* Sleeps until the instant (-1: for ever), as the kernel does between edges: without a wake-up,
 * unless the request is released, or (only where a test can remove the chip) to look whether it
 * is gone. True when the feeding is over. */
static int wait_until(struct request *r, long long due) {
    const long long look = env("DCF77_FAKE_GPIO_VANISH_FILE") ? 50000000LL : -1;
    pthread_mutex_lock(&lock);
    for (;;) {
        if (r->stop) break;
        if (vanished()) {
            if (r->write >= 0) REAL(close, close_fn)(r->write);
            r->write = -1;
            break;
        }
        const long long now = monotonic_ns();
        if (due >= 0 && now >= due) {
            pthread_mutex_unlock(&lock);
            return 0;
        }
        long long until = due;
        if (look > 0 && (until < 0 || now + look < until)) until = now + look;
        if (until < 0) {
            pthread_cond_wait(&released, &lock);
        } else {
            const struct timespec at = {.tv_sec = until / 1000000000LL,
                                        .tv_nsec = until % 1000000000LL};
            pthread_cond_timedwait(&released, &lock, &at);
        }
    }
    pthread_mutex_unlock(&lock);
    return 1;
}

/* Writes each edge's event once its instant (and, with a debounce period, the stable stretch
 * after it) has come; a level that does not last the debounce period is no edge. */
static void *feed(void *arg) {
    struct request *r = arg;
    /* The kernel's part: a benchmark leaves this thread out of the program's own figures. */
    pthread_setname_np(pthread_self(), "fake-gpio-chip");
    int level = steps ? script[0].level : 0;
    unsigned line_seqno = 0;
    for (size_t i = 1; i < steps; ++i) {
        if (script[i].level == level) continue;
        const long long debounce_ns = (long long)r->debounce_us * 1000;
        if (debounce_ns > 0) {
            /* A return within the period: the bounce is no edge. */
            size_t next = i + 1;
            while (next < steps && script[next].level == script[i].level)
                ++next;
            if (next < steps && script[next].at_ns - script[i].at_ns < debounce_ns) {
                i = next;
                continue;
            }
        }
        level = script[i].level;
        const long long due = r->start_ns + script[i].at_ns + debounce_ns;
        if (wait_until(r, due)) return NULL;
        const int rising = active(r, level);
        if (!(r->flags & (rising ? GPIO_V2_LINE_FLAG_EDGE_RISING : GPIO_V2_LINE_FLAG_EDGE_FALLING)))
            continue;
        struct gpio_v2_line_event event;
        memset(&event, 0, sizeof event);
        event.timestamp_ns = (unsigned long long)due;
        event.id = rising ? GPIO_V2_LINE_EVENT_RISING_EDGE : GPIO_V2_LINE_EVENT_FALLING_EDGE;
        event.offset = r->line;
        pthread_mutex_lock(&lock);
        event.seqno = ++r->seqno;
        event.line_seqno = ++line_seqno;
        const int out = r->write;
        pthread_mutex_unlock(&lock);
        if (out < 0 || write(out, &event, sizeof event) != (ssize_t)sizeof event) return NULL;
    }
    /* The script's end: the last level holds, no further edges; wait for the release. */
    wait_until(r, -1);
    return NULL;
}

static int is_chip_fd(int fd) {
    for (int i = 0; i < kMaxChips; ++i)
        if (chips[i] >= 0 && chips[i] == fd) return 1;
    return 0;
}

static struct request *find_request(int fd) {
    for (int i = 0; i < kMaxRequests; ++i)
        if (requests[i].fd >= 0 && requests[i].fd == fd) return &requests[i];
    return NULL;
}

static int line_requested(unsigned line) {
    for (int i = 0; i < kMaxRequests; ++i)
        if (requests[i].fd >= 0 && requests[i].line == line) return 1;
    return 0;
}

static int open_chip(void) {
    const char *refused = env("DCF77_FAKE_GPIO_OPEN_ERRNO");
    if (refused) {
        errno = named_errno(refused);
        return -1;
    }
    if (vanished()) {
        errno = ENOENT;
        return -1;
    }
    const int fd = eventfd(0, EFD_CLOEXEC);
    if (fd < 0) return -1;
    pthread_mutex_lock(&lock);
    for (int i = 0; i < kMaxChips; ++i)
        if (chips[i] < 0) {
            chips[i] = fd;
            break;
        }
    pthread_mutex_unlock(&lock);
    return fd;
}

static int zero(const unsigned *words, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (words[i]) return 0;
    return 1;
}

/* The kernel's rules for a line's flags. */
static int valid_flags(unsigned long long flags) {
    const unsigned long long known =
        GPIO_V2_LINE_FLAG_ACTIVE_LOW | GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_OUTPUT |
        GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_EDGE_FALLING |
        GPIO_V2_LINE_FLAG_OPEN_DRAIN | GPIO_V2_LINE_FLAG_OPEN_SOURCE |
        GPIO_V2_LINE_FLAG_BIAS_PULL_UP | GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN |
        GPIO_V2_LINE_FLAG_BIAS_DISABLED | GPIO_V2_LINE_FLAG_EVENT_CLOCK_REALTIME;
    const unsigned long long edges = GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_EDGE_FALLING;
    const int biases = !!(flags & GPIO_V2_LINE_FLAG_BIAS_PULL_UP) +
                       !!(flags & GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN) +
                       !!(flags & GPIO_V2_LINE_FLAG_BIAS_DISABLED);
    if (flags & ~known) return 0;
    if ((flags & GPIO_V2_LINE_FLAG_INPUT) && (flags & GPIO_V2_LINE_FLAG_OUTPUT)) return 0;
    if ((flags & edges) && !(flags & GPIO_V2_LINE_FLAG_INPUT)) return 0;
    if (biases > 1) return 0;
    return 1;
}

static unsigned debounce_of(const struct gpio_v2_line_config *config) {
    for (unsigned i = 0; i < config->num_attrs && i < GPIO_V2_LINE_NUM_ATTRS_MAX; ++i)
        if (config->attrs[i].attr.id == GPIO_V2_LINE_ATTR_ID_DEBOUNCE &&
            (config->attrs[i].mask & 1))
            return config->attrs[i].attr.debounce_period_us;
    return 0;
}

static int request_line(struct gpio_v2_line_request *req) {
    const unsigned lines = env_number("DCF77_FAKE_GPIO_LINES", 32);
    const unsigned scripted = env_number("DCF77_FAKE_GPIO_LINE", 17);
    if (req->num_lines != 1 || req->offsets[0] >= lines || !zero(req->padding, 5) ||
        !zero(req->config.padding, 5) || req->config.num_attrs > GPIO_V2_LINE_NUM_ATTRS_MAX ||
        !valid_flags(req->config.flags)) {
        errno = EINVAL;
        return -1;
    }
    const unsigned line = req->offsets[0];
    if ((line == scripted && busy()) || line_requested(line)) {
        errno = EBUSY;
        return -1;
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    struct request *r = NULL;
    for (int i = 0; i < kMaxRequests && !r; ++i)
        if (requests[i].fd < 0) r = &requests[i];
    if (!r) {
        REAL(close, close_fn)(ends[0]);
        REAL(close, close_fn)(ends[1]);
        errno = ENOMEM;
        return -1;
    }
    if (line == scripted) load_script();
    *r = (struct request){.fd = ends[0],
                          .write = ends[1],
                          .line = line,
                          .flags = req->config.flags,
                          .debounce_us = debounce_of(&req->config)};
    const char *at = env("DCF77_FAKE_GPIO_SCRIPT_AT");
    r->start_ns = monotonic_ns();
    if (at) {
        struct timespec real;
        clock_gettime(CLOCK_REALTIME, &real);
        r->start_ns += atoll(at) * 1000000LL - (real.tv_sec * 1000000000LL + real.tv_nsec);
    }
    req->fd = ends[0];
    char text[96];
    snprintf(text, sizeof text, "request %u flags=%llx debounce=%u", line, r->flags,
             r->debounce_us);
    log_line(text);
    pthread_once(&released_once, make_released);
    if (line == scripted &&
        (r->flags & (GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_EDGE_FALLING)))
        pthread_create(&r->feeder, NULL, feed, r);
    else
        r->feeder = 0;
    return 0;
}

static void line_info(struct gpio_v2_line_info *info) {
    const unsigned offset = info->offset;
    const unsigned scripted = env_number("DCF77_FAKE_GPIO_LINE", 17);
    memset(info, 0, sizeof *info);
    info->offset = offset;
    snprintf(info->name, sizeof info->name, "GPIO%u", offset);
    info->flags = GPIO_V2_LINE_FLAG_INPUT;
    for (int i = 0; i < kMaxRequests; ++i)
        if (requests[i].fd >= 0 && requests[i].line == offset) {
            info->flags = requests[i].flags | GPIO_V2_LINE_FLAG_USED;
            snprintf(info->consumer, sizeof info->consumer, "requested");
        }
    if (offset == scripted && busy()) {
        info->flags |= GPIO_V2_LINE_FLAG_USED;
        snprintf(info->consumer, sizeof info->consumer, "other");
    }
}

static int chip_ioctl(unsigned long request, void *arg) {
    const unsigned lines = env_number("DCF77_FAKE_GPIO_LINES", 32);
    if (request == GPIO_GET_CHIPINFO_IOCTL) {
        struct gpiochip_info *info = arg;
        memset(info, 0, sizeof *info);
        const char *path = env("DCF77_FAKE_GPIO_CHIP");
        const char *base = strrchr(path, '/');
        snprintf(info->name, sizeof info->name, "%s", base ? base + 1 : path);
        snprintf(info->label, sizeof info->label, "fake-dcf77");
        info->lines = lines;
        return 0;
    }
    if (request == GPIO_V2_GET_LINEINFO_IOCTL) {
        struct gpio_v2_line_info *info = arg;
        if (info->offset >= lines || !zero(info->padding, 4)) {
            errno = EINVAL;
            return -1;
        }
        line_info(info);
        return 0;
    }
    if (request == GPIO_V2_GET_LINE_IOCTL) return request_line(arg);
    errno = ENOTTY;
    return -1;
}

static int request_ioctl(struct request *r, unsigned long request, void *arg) {
    if (vanished()) {
        errno = ENODEV;
        return -1;
    }
    if (request == GPIO_V2_LINE_GET_VALUES_IOCTL) {
        struct gpio_v2_line_values *values = arg;
        const int level = r->line == env_number("DCF77_FAKE_GPIO_LINE", 17)
                              ? level_at(monotonic_ns() - r->start_ns)
                              : 0;
        values->bits = (values->mask & 1) && active(r, level) ? 1 : 0;
        return 0;
    }
    if (request == GPIO_V2_LINE_SET_CONFIG_IOCTL) {
        const struct gpio_v2_line_config *config = arg;
        if (!zero(config->padding, 5) || !valid_flags(config->flags)) {
            errno = EINVAL;
            return -1;
        }
        r->flags = config->flags;
        return 0;
    }
    errno = ENOTTY;
    return -1;
}

static int mode_of(int flags, va_list args) {
    return ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) ? va_arg(args, int) : 0;
}

#define OPEN_WRAPPER(name, type, ...)                                                              \
    {                                                                                              \
        va_list args;                                                                              \
        va_start(args, flags);                                                                     \
        const int mode = mode_of(flags, args);                                                     \
        va_end(args);                                                                              \
        if (is_chip(path)) return open_chip();                                                     \
        return REAL(name, type)(__VA_ARGS__, mode);                                                \
    }

int open(const char *path, int flags,
         ...) OPEN_WRAPPER(open, open_fn, path, flags) int open64(const char *path, int flags, ...)
    OPEN_WRAPPER(open64, open_fn, path, flags) int openat(int dir, const char *path, int flags, ...)
        OPEN_WRAPPER(openat, openat_fn, dir, path, flags) int openat64(int dir, const char *path,
                                                                       int flags, ...)
            OPEN_WRAPPER(openat64, openat_fn, dir, path, flags)

                int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void *arg = va_arg(args, void *);
    va_end(args);
    pthread_mutex_lock(&lock);
    int result;
    struct request *r = fd >= 0 ? find_request(fd) : NULL;
    if (fd >= 0 && is_chip_fd(fd)) {
        result = chip_ioctl(request, arg);
    } else if (r) {
        result = request_ioctl(r, request, arg);
    } else {
        pthread_mutex_unlock(&lock);
        return REAL(ioctl, ioctl_fn)(fd, request, arg);
    }
    const int saved = errno;
    pthread_mutex_unlock(&lock);
    errno = saved;
    return result;
}

ssize_t read(int fd, void *buffer, size_t size) {
    pthread_mutex_lock(&lock);
    const int ours = fd >= 0 && find_request(fd) != NULL;
    pthread_mutex_unlock(&lock);
    if (ours && vanished()) {
        errno = ENODEV;
        return -1;
    }
    return REAL(read, read_fn)(fd, buffer, size);
}

int close(int fd) {
    pthread_mutex_lock(&lock);
    for (int i = 0; i < kMaxChips; ++i)
        if (fd >= 0 && chips[i] == fd) chips[i] = -1;
    struct request *r = fd >= 0 ? find_request(fd) : NULL;
    pthread_t feeder = 0;
    if (r) {
        r->stop = 1;
        pthread_cond_broadcast(&released);
        feeder = r->feeder;
        char text[32];
        snprintf(text, sizeof text, "release %u", r->line);
        log_line(text);
    }
    pthread_mutex_unlock(&lock);
    if (feeder) pthread_join(feeder, NULL);
    if (r) {
        pthread_mutex_lock(&lock);
        if (r->write >= 0) REAL(close, close_fn)(r->write);
        *r = (struct request){.fd = -1, .write = -1};
        pthread_mutex_unlock(&lock);
    }
    return REAL(close, close_fn)(fd);
}
