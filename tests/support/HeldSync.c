// Preloaded into a test's child process: a disk whose writeback is slow.
// While the file named by TARNEL_HELD_SYNC exists, every fsync and
// fdatasync of the process waits for it to go (a minute at most); the first
// such wait creates "<that file>.entered", so the test knows a sync is held.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static void holdWhileGated(void)
{
    const char *gate = getenv("TARNEL_HELD_SYNC");
    if (!gate || access(gate, F_OK) != 0)
        return;
    char entered[4096];
    snprintf(entered, sizeof entered, "%s.entered", gate);
    const int marker = open(entered, O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (marker >= 0)
        close(marker);
    for (int i = 0; i < 6000 && access(gate, F_OK) == 0; ++i)
        usleep(10000);
}

int fsync(int fd)
{
    holdWhileGated();
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    return real(fd);
}

int fdatasync(int fd)
{
    holdWhileGated();
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    return real(fd);
}
