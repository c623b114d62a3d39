# A Modbus RTU slave written apart from ours (pymodbus), on a serial device:
# drive 1 with the simulated drive's starting registers at 0x8000.
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartSerialServer
from pymodbus.transaction import ModbusRtuFramer

START = [0x0100, 200, 1000, 50, 32768, 2400, 300, 50, 0, 0, 0, 1, 0, 5000, 1667, 0x0102,
         2, 6667, 10, 10, 0, 833, 1667, 2500, 3333, 4167, 5000, 5833, 0, 0, 1, 83]

drive = ModbusSlaveContext(hr=ModbusSequentialDataBlock(0x8000, START), zero_mode=True)
print("serving", flush=True)
StartSerialServer(context=ModbusServerContext(slaves={1: drive}, single=False), framer=ModbusRtuFramer,
                  port=sys.argv[1], baudrate=115200)
