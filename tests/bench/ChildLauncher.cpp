// korvane-bench-launch: starts one program with the first-paint probe preloaded
// and prints, on one line,
//     <start ns> <first paint ns> <end ns> <peak RSS KiB> <wait status> <CPU ns>
// (CLOCK_MONOTONIC; first paint 0 when the program never painted; CPU is the
// program's user and system time).
//
//     korvane-bench-launch PROBE LINGER_MS WORKDIR PROGRAM [ARGS...]
//
// The benchmarks start programs through this small launcher, not directly: on
// Linux a child's peak RSS never reads below that of the process it was forked
// from, and the benchmark process itself is large. Forked from this launcher,
// the floor is about 1 MiB (what /bin/true reports) for both programs compared.
#include <poll.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>

namespace {

constexpr int kProbeFd = 3;
constexpr int kTimeoutMs = 60000;

long long nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

[[noreturn]] void runChild(int writeFd, char** argv) {
    const char* probe = argv[1];
    const char* linger = argv[2];
    const char* workdir = argv[3];
    if (chdir(workdir) != 0) {
        std::perror("korvane-bench-launch: chdir");
        _exit(127);
    }
    if (writeFd == kProbeFd) {
        fcntl(kProbeFd, F_SETFD, 0);
    } else if (dup2(writeFd, kProbeFd) < 0) {
        _exit(127);
    }
    setenv("LD_PRELOAD", probe, 1);
    setenv("KORVANE_PAINT_PROBE_FD", "3", 1);
    setenv("KORVANE_PAINT_PROBE_LINGER_MS", linger, 1);
    execv(argv[4], argv + 4);
    std::perror("korvane-bench-launch: exec");
    _exit(127);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s PROBE LINGER_MS WORKDIR PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        std::perror("korvane-bench-launch: pipe");
        return 1;
    }
    const long long start = nowNs();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("korvane-bench-launch: fork");
        return 1;
    }
    if (pid == 0)
        runChild(fds[1], argv);
    close(fds[1]);

    // The probe writes the moment of the first paint, then the pipe stays
    // open until the program ends.
    std::string reported;
    const long long deadline = start + kTimeoutMs * 1000000LL;
    bool timedOut = false;
    for (;;) {
        const long long left = (deadline - nowNs()) / 1000000LL;
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        char buffer[64];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        reported.append(buffer, static_cast<size_t>(n));
    }
    if (timedOut)
        kill(pid, SIGKILL);

    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const long long end = nowNs();
    close(fds[0]);

    const long long paint = std::strtoll(reported.c_str(), nullptr, 10);
    const auto ns = [](const timeval& tv) {
        return static_cast<long long>(tv.tv_sec) * 1000000000LL + tv.tv_usec * 1000LL;
    };
    std::printf("%lld %lld %lld %ld %d %lld\n", start, paint, end, usage.ru_maxrss, status,
                ns(usage.ru_utime) + ns(usage.ru_stime));
    return timedOut ? 1 : 0;
}
