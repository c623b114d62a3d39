// Apart from <termios.h>: the kernel's termios2, which reads any rate
// (56000 has no B constant), clashes with the C library's.
#include "linesettings.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

bool readLineSettings(int masterFd, LineSettings *settings)
{
    struct termios2 line {};
    if (::ioctl(masterFd, TCGETS2, &line) != 0)
        return false;
    // The kernel fills c_ospeed at every change of settings, B constant or not.
    settings->baud = int(line.c_ospeed);
    settings->odd = (line.c_cflag & PARODD) != 0;
    return true;
}
