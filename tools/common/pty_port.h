// The controller's end of the line: a pseudo-terminal whose device (the slave) the display
// opens as its serial port. Shared by the simulator and uego-log's recorder, both of which play
// the controller towards the program behind them.
//
//   OpenPtyPort(p, error)       makes the pseudo-terminal; the device is raw at 9600 baud, so
//                               every byte written arrives unaltered. The port holds the
//                               device open itself for the port's whole life, so that the line
//                               never hangs up while the display closes and opens it again.
//   WritePtyPort(p, bytes, n)   writes without waiting; gives how many bytes the terminal took.
//                               The rest are lost, as on a line whose reader has fallen behind.
//   ReleasePtyPort(p)           for when the last reader has gone: drops the bytes it left
//                               unread, clears the exclusive mark a reader may have left (a
//                               closed serial port forgets it, a held pseudo-terminal does not)
//                               and makes the device raw again for the next reader
//   ClosePtyPort(p)             ends the line: readers see it hang up
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct PtyPort {
    int master = -1;
    int slave = -1;      // the port's own hold on the device
    std::string device;  // the device's path, e.g. /dev/pts/3
};

bool OpenPtyPort(PtyPort& p, std::string& error);
size_t WritePtyPort(PtyPort& p, const uint8_t* bytes, size_t n);
void ReleasePtyPort(PtyPort& p);
void ClosePtyPort(PtyPort& p);
