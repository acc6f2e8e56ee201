/* Preloaded into a child process by the crash and failure tests. It watches the calls that
 * change the file system below VARNEL_FAULT_ROOT:
 *   VARNEL_FAULT_KILL_AT=N     ends the process (exit code 86) instead of the N-th such call;
 *   VARNEL_FAULT_FAIL_OP=name  with VARNEL_FAULT_FAIL_PATH=text and VARNEL_FAULT_ERRNO=n makes
 *                              every call of that name on a path containing the text fail;
 *                              VARNEL_FAULT_FAIL2_OP, _PATH and _ERRNO name a second such rule.
 * VARNEL_FAULT_COUNT_FILE, when set, receives the number of calls seen at exit;
 * VARNEL_FAULT_TRACE_FILE, when set, receives one line "N op path" per call seen, and
 *                            "N fsync path" for data forced to disk there (not counted). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static long seen;

static int under_root(const char* path) {
    const char* root = getenv("VARNEL_FAULT_ROOT");
    if (!root || !path) return 0;
    return strncmp(path, root, strlen(root)) == 0 || path[0] != '/';
}

static void write_count(void) {
    const char* file = getenv("VARNEL_FAULT_COUNT_FILE");
    if (!file) return;
    FILE* (*real_fopen)(const char*, const char*) = dlsym(RTLD_NEXT, "fopen");
    FILE* f = real_fopen(file, "w");
    if (f) {
        fprintf(f, "%ld\n", seen);
        fclose(f);
    }
}

static void __attribute__((constructor)) setup(void) { atexit(write_count); }

static void trace(long n, const char* op, const char* path) {
    const char* file = getenv("VARNEL_FAULT_TRACE_FILE");
    if (!file) return;
    int (*real_open)(const char*, int, ...) = dlsym(RTLD_NEXT, "open");
    int fd = real_open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    char line[4096];
    int len = snprintf(line, sizeof line, "%ld %s %s\n", n, op, path);
    if (len > 0) {
        ssize_t ignored =
            write(fd, line, (size_t)len < sizeof line ? (size_t)len : sizeof line - 1);
        (void)ignored;
    }
    close(fd);
}

static int failing_rule(const char* prefix, const char* op, const char* path) {
    char name[64];
    snprintf(name, sizeof name, "%s_OP", prefix);
    const char* fail_op = getenv(name);
    snprintf(name, sizeof name, "%s_PATH", prefix);
    const char* fail_path = getenv(name);
    if (!fail_op || !fail_path || strcmp(fail_op, op) != 0 || !strstr(path, fail_path)) return 0;
    snprintf(name, sizeof name, "%s_ERRNO", prefix);
    const char* e = getenv(name);
    if (!e && strcmp(prefix, "VARNEL_FAULT_FAIL") == 0) e = getenv("VARNEL_FAULT_ERRNO");
    errno = e ? atoi(e) : EACCES;
    return 1;
}

/* Returns -1 with errno set when the call must fail; ends the process at the kill point. */
static int check(const char* op, const char* path) {
    if (!under_root(path)) return 0;
    long n = __atomic_add_fetch(&seen, 1, __ATOMIC_SEQ_CST);
    trace(n, op, path);
    const char* kill_at = getenv("VARNEL_FAULT_KILL_AT");
    if (kill_at && atol(kill_at) == n) _exit(86);
    if (failing_rule("VARNEL_FAULT_FAIL", op, path) || failing_rule("VARNEL_FAULT_FAIL2", op, path))
        return -1;
    return 0;
}

/* The full path of `path` relative to the folder open as `fd`, so that rules match what the
 * calls through a folder handle (remove_all's unlinkat) change. */
static const char* at_path(int fd, const char* path, char* buffer, size_t size) {
    if (!path || path[0] == '/' || fd == AT_FDCWD) return path;
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, buffer, size - 1);
    if (n <= 0 || (size_t)n + strlen(path) + 2 > size) return path;
    buffer[n] = '\0';
    strcat(buffer, "/");
    strcat(buffer, path);
    return buffer;
}

#define REAL(name)                        \
    static __typeof__(&name) real_##name; \
    if (!real_##name) real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

int rename(const char* from, const char* to) {
    REAL(rename);
    if (check("rename", from)) return -1;
    return real_rename(from, to);
}
int renameat(int fd1, const char* from, int fd2, const char* to) {
    REAL(renameat);
    char full[4096];
    if (check("rename", at_path(fd1, from, full, sizeof full))) return -1;
    return real_renameat(fd1, from, fd2, to);
}
int renameat2(int fd1, const char* from, int fd2, const char* to, unsigned flags) {
    REAL(renameat2);
    char full[4096];
    if (check("rename", at_path(fd1, from, full, sizeof full))) return -1;
    return real_renameat2(fd1, from, fd2, to, flags);
}
int mkdir(const char* path, mode_t mode) {
    REAL(mkdir);
    if (check("mkdir", path)) return -1;
    return real_mkdir(path, mode);
}
int mkdirat(int fd, const char* path, mode_t mode) {
    REAL(mkdirat);
    char full[4096];
    if (check("mkdir", at_path(fd, path, full, sizeof full))) return -1;
    return real_mkdirat(fd, path, mode);
}
int unlink(const char* path) {
    REAL(unlink);
    if (check("unlink", path)) return -1;
    return real_unlink(path);
}
int unlinkat(int fd, const char* path, int flags) {
    REAL(unlinkat);
    char full[4096];
    if (check(flags & AT_REMOVEDIR ? "rmdir" : "unlink", at_path(fd, path, full, sizeof full)))
        return -1;
    return real_unlinkat(fd, path, flags);
}
int rmdir(const char* path) {
    REAL(rmdir);
    if (check("rmdir", path)) return -1;
    return real_rmdir(path);
}
int remove(const char* path) {
    REAL(remove);
    if (check("remove", path)) return -1;
    return real_remove(path);
}
int symlink(const char* target, const char* path) {
    REAL(symlink);
    if (check("symlink", path)) return -1;
    return real_symlink(target, path);
}

static int creates(int flags) { return (flags & (O_CREAT | O_TRUNC)) != 0; }

int open(const char* path, int flags, ...) {
    REAL(open);
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, mode_t);
        va_end(ap);
    }
    if (creates(flags) && check("open", path)) return -1;
    return real_open(path, flags, mode);
}
int open64(const char* path, int flags, ...) {
    REAL(open64);
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, mode_t);
        va_end(ap);
    }
    if (creates(flags) && check("open", path)) return -1;
    return real_open64(path, flags, mode);
}
int openat(int fd, const char* path, int flags, ...) {
    REAL(openat);
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, mode_t);
        va_end(ap);
    }
    char full[4096];
    if (creates(flags) && check("open", at_path(fd, path, full, sizeof full))) return -1;
    return real_openat(fd, path, flags, mode);
}
FILE* fopen(const char* path, const char* mode) {
    REAL(fopen);
    if ((strchr(mode, 'w') || strchr(mode, 'a')) && check("open", path)) return NULL;
    return real_fopen(path, mode);
}
FILE* fopen64(const char* path, const char* mode) {
    REAL(fopen64);
    if ((strchr(mode, 'w') || strchr(mode, 'a')) && check("open", path)) return NULL;
    return real_fopen64(path, mode);
}

/* Forcing data to disk changes nothing that a kill point could cut, so it is only traced. */
static void trace_sync(int fd) {
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return;
    path[n] = '\0';
    if (under_root(path)) trace(__atomic_load_n(&seen, __ATOMIC_SEQ_CST), "fsync", path);
}
int fsync(int fd) {
    REAL(fsync);
    trace_sync(fd);
    return real_fsync(fd);
}
int fdatasync(int fd) {
    REAL(fdatasync);
    trace_sync(fd);
    return real_fdatasync(fd);
}
