#pragma once

#include "drivelink.h"
#include "memorycomm.h"

// What the first read answered after the port opened teaches the link:
// whether the adapter echoes. Done here with the layers above unhooked and
// the read left out of the port's record, so that a test of something else
// sees its first write go out as it is, not after the read that would teach it.
inline void learnAdapter(DriveLink &link, MemoryComm &comm)
{
    if (!comm.isOpen())
        return;
    const DriveLink::Hooks hooks = link.hooks();
    link.hooks() = {};
    link.ModbusReadMulReg(0x8000, 1);
    comm.deliver();
    link.hooks() = hooks;
    comm.written.pop_back();
    // Nothing left in flight, as on a port just opened.
    const uint8_t address = link.terminalAddress();
    link.setTerminalAddress(uint8_t(address + 1));
    link.setTerminalAddress(address);
}
