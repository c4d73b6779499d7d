// A small job-control shell for the terminal tests. It runs a program as a job of its own in
// the foreground of the controlling terminal, the way an interactive shell does, so that
// SIGTSTP stops it (a program that is a session leader itself is in an orphaned process group,
// where the stop is discarded). It writes "[job PID]" once the job runs and "[stopped]" when it
// stops; it then holds the terminal, waits for one line typed on it, and continues the job in
// the foreground. At the end: "[exit STATUS]".
//
//   job_control PROGRAM [ARGUMENT...]
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: job_control PROGRAM [ARGUMENT...]\n");
        return 127;
    }
    signal(SIGTTOU, SIG_IGN); // tcsetpgrp from the background
    pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        tcsetpgrp(0, getpid());
        signal(SIGTTOU, SIG_DFL);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    setpgid(job, job);
    tcsetpgrp(0, job);
    printf("[job %d]\n", int(job));
    fflush(stdout);
    for (;;) {
        int status = 0;
        if (waitpid(job, &status, WUNTRACED) != job) {
            return 127;
        }
        if (WIFSTOPPED(status)) {
            tcsetpgrp(0, getpgrp());
            printf("[stopped]\n");
            fflush(stdout);
            char line[64];
            if (fgets(line, sizeof line, stdin) == nullptr) {
                kill(-job, SIGKILL);
                return 127;
            }
            tcsetpgrp(0, job);
            kill(-job, SIGCONT);
            continue;
        }
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        printf("[exit %d]\n", code);
        return 0;
    }
}
