#pragma once

// Sets the line of a pty's slave end as a master's serial port would: raw,
// 8 data bits, at any rate (56000 has no B constant) and parity 'N', 'E' or
// 'O'. Apart from <termios.h>, whose struct clashes with the kernel's.
bool setRawLine(int fd, int baud, char parity);
