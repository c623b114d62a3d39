#!/usr/bin/env python3
# What a screen reader does with a progress bar: it asks the accessibility
# registry for every widget's value changes, and reads each changed value
# back from the program that sent it. Prints "listening" once registered and
# "value_events N" when ended with SIGTERM. Runs inside a D-Bus session.
import signal

import dbus
import dbus.bus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

DBusGMainLoop(set_as_default=True)
session = dbus.SessionBus()
address = session.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(dbus_interface="org.a11y.Bus")
bus = dbus.bus.BusConnection(address)
events = 0


def read_back(sender, path):
    bus.call_async(sender, path, "org.freedesktop.DBus.Properties", "Get", "ss",
                   ("org.a11y.atspi.Value", "CurrentValue"), None, lambda *_: None)


def changed(kind, *_args, sender=None, path=None):
    global events
    if kind == "accessible-value":
        events += 1
        read_back(sender, path)


bus.add_signal_receiver(changed, signal_name="PropertyChange", dbus_interface="org.a11y.atspi.Event.Object",
                        sender_keyword="sender", path_keyword="path")
registry = bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/registry")
registry.RegisterEvent("object:property-change:accessible-value", dbus.Array([], signature="s"), "",
                       dbus_interface="org.a11y.atspi.Registry")
print("listening", flush=True)

loop = GLib.MainLoop()


def stop():
    print("value_events", events, flush=True)
    loop.quit()
    return GLib.SOURCE_REMOVE


GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, stop)
loop.run()
