/* Runs a command and writes its wall time, peak memory and CPU time, for
 * bench/run. A small process of its own, because a child's peak memory counts
 * the memory of the process that forked it, and the script's would drown the
 * figures.
 *
 *     tansy_bench_rusage OUT COMMAND [ARG]...
 *
 * writes "SECONDS PEAK_KIB USER_SECONDS SYSTEM_SECONDS" to the file OUT and
 * exits with the command's exit status. The CPU times count the command and
 * the processes it waited for. */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s OUT COMMAND [ARG]...\n", argv[0]);
        return 2;
    }
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = fork();
    if (pid < 0)
        return 2;
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        perror(argv[2]);
        _exit(127);
    }
    int status;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) < 0)
        return 2;
    clock_gettime(CLOCK_MONOTONIC, &end);
    FILE* out = fopen(argv[1], "w");
    if (!out)
        return 2;
    fprintf(out, "%.6f %ld %.6f %.6f\n",
            (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9, usage.ru_maxrss,
            usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6,
            usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6);
    fclose(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
