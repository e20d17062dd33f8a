// Linked into every program of a thread sanitizer build, and nowhere else.
//
// QProcess (Qt 6.4 on Linux) starts a child with clone(CLONE_VM | CLONE_VFORK
// | CLONE_PIDFD): until it calls exec, the child runs in this process's memory
// with the starting thread's sanitizer state, which the sanitizer cannot
// tell apart from that thread. Whatever the child does there (the child
// process modifier, the descriptors it sets up) is recorded as that thread's
// work, and the reports that follow are about things that never happened.
// Such a clone is made a fork here, which the sanitizer follows; the process
// descriptor the caller asked for is opened for the child afterwards.
// Any other use of clone goes through unchanged.

#include <dlfcn.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

namespace {

using CloneFunction = int (*)(int (*)(void*), void*, int, void*, ...);

CloneFunction next_clone()
{
    static const auto next = reinterpret_cast<CloneFunction>(dlsym(RTLD_NEXT, "clone"));
    return next;
}

}  // namespace

extern "C" int clone(int (*function)(void*), void* stack, int flags, void* argument, ...)
{
    va_list rest;
    va_start(rest, argument);
    // As glibc's own clone: what follows is read whether or not it was passed.
    auto* parent_tid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    auto* child_tid = va_arg(rest, pid_t*);
    va_end(rest);

    constexpr int vfork_flags = CLONE_VM | CLONE_VFORK;
    constexpr int understood = vfork_flags | CLONE_PIDFD | CSIGNAL;
    if ((flags & vfork_flags) != vfork_flags || (flags & ~understood) != 0 || (flags & CSIGNAL) != SIGCHLD) {
        const CloneFunction next = next_clone();
        if (!next) {
            errno = ENOSYS;
            return -1;
        }
        return next(function, stack, flags, argument, parent_tid, tls, child_tid);
    }

    const pid_t pid = fork();
    if (pid == 0)
        _exit(function(argument));
    if (pid < 0)
        return -1;
    if (flags & CLONE_PIDFD) {
        // With CLONE_PIDFD, glibc passes where the descriptor goes as parent_tid.
        const long descriptor = syscall(SYS_pidfd_open, pid, 0);
        if (descriptor < 0) {
            const int error = errno;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            errno = error;
            return -1;
        }
        *reinterpret_cast<int*>(parent_tid) = int(descriptor);
    }
    return pid;
}
