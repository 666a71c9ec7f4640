// The unprivileged user, nobody, that a test's child process becomes when
// the tests run as root, for what only permissions show (the superuser may
// read and search anything). No gtest here: the emulated PC's tests and the
// runner's use it alike.
#pragma once
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

// Makes the calling process nobody (and its group, nogroup), with none of
// root's groups kept, when it runs as root; any other user stays who it is.
// False when the change fails.
inline bool BecomeNobody() {
    const uid_t nobody = 65534;
    if (geteuid() != 0) return true;
    return setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0;
}

// Empty when a child process can become nobody here, else why it cannot
// (root in a user namespace that maps no other user cannot).
inline std::string WhyNobodyCannotBeHad() {
    const pid_t pid = fork();
    if (pid == 0) _exit(BecomeNobody() ? 0 : 1);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return "no child process can be started";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::string();
    return "root cannot become the user nobody (65534) here";
}
