// Telling the service manager how the gauge is doing, by its notification protocol: one
// datagram of text to the socket that NOTIFY_SOCKET names (a path, or an abstract name after
// '@'). A unit of Type=notify then knows the gauge is up when its first picture is shown, and
// one with WatchdogSec= restarts a gauge that stops answering. Outside such a unit (no
// NOTIFY_SOCKET) nothing is sent and nothing is said.
//
//   NotifyStart(socket_name, watchdog_usec)   takes the socket and the watchdog's period (the
//                        values of NOTIFY_SOCKET and WATCHDOG_USEC; nullptr or "" for none).
//                        The watchdog is kept whatever WATCHDOG_PID says: the gauge runs
//                        behind the compositor and the recorder, never as the unit's main
//                        process, so the unit's NotifyAccess= must be all
//   NotifyReady(now_ns)  the first picture is on screen: READY=1, once
//   NotifyAlive(now_ns)  the program is still running its loop: WATCHDOG=1 when half the
//                        period has passed since the last one (only after READY=1)
//   NotifyStopping()     STOPPING=1, once, at a clean end
//   NotifySent()         datagrams sent so far (for tests)
//   NotifyReset()        forgets everything (closes the socket), for tests
// A datagram that cannot be sent is dropped: a manager gone away is no reason to stop the
// gauge; the watchdog, if any, then does what it is there for.
#pragma once

#include <cstdint>

void NotifyStart(const char* socket_name, const char* watchdog_usec);
void NotifyReady(int64_t now_ns);
void NotifyAlive(int64_t now_ns);
void NotifyStopping();
int NotifySent();
void NotifyReset();
