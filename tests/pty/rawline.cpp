/*
 * Puts a pty's line into raw mode at any numeric rate through the kernel's termios2 calls.
 */
#include "rawline.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

bool setRawLine(int fd, int baud, char parity)
{
    struct termios2 line {};
    if (::ioctl(fd, TCGETS2, &line) != 0)
        return false;
    line.c_iflag = 0;
    line.c_oflag = 0;
    line.c_lflag = 0; // no echo of the drive's bytes back to it
    line.c_cflag = BOTHER | CS8 | CREAD | CLOCAL;
    if (parity != 'N')
        line.c_cflag |= PARENB;
    if (parity == 'O')
        line.c_cflag |= PARODD;
    // BOTHER above makes the kernel take these numbers as the rate instead of a B constant.
    line.c_ispeed = line.c_ospeed = unsigned(baud);
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    return ::ioctl(fd, TCSETS2, &line) == 0;
}
