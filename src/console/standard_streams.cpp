// Closed standard streams covered: see standard_streams.h.
#include "console/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

void CoverClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open() gives the lowest free number, which is this one since those below are open.
        int got = open("/dev/null", O_RDWR);
        // Without /dev/null (a bare chroot), a directory holds the number: writes into it fail.
        if (got < 0) got = open("/", O_RDONLY | O_DIRECTORY);
        if (got >= 0 && got != fd) {
            dup2(got, fd);
            close(got);
        }
    }
}
