/* Runs a command and reports its peak resident memory on stderr as
 * "PEAK-KIB n". A tiny launcher, so that what the child inherits before its
 * exec is small and the same for every contender. */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
    pid_t pid;
    int status = 0;
    struct rusage usage;

    if (argc < 2) {
        fprintf(stderr, "usage: wmfslice-peak COMMAND [ARGS...]\n");
        return 2;
    }
    pid = fork();
    if (pid < 0) {
        perror("fork");
        return 1;
    }
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        perror(argv[1]);
        _exit(127);
    }
    if (wait4(pid, &status, 0, &usage) < 0) {
        perror("wait4");
        return 1;
    }
    fprintf(stderr, "PEAK-KIB %ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
