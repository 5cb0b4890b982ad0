// A pseudo-terminal standing in for a serial adapter in the tests.
//
//   OpenTestPty()     a new pair; master and slave -1 (and path "") when none can be had
//   CloseTestPty(p)   both ends closed (each only once)
#pragma once

#include <pty.h>
#include <unistd.h>

#include <string>

struct TestPty {
    int master = -1, slave = -1;
    std::string path;  // the slave's device, which the program under test opens
};

inline TestPty OpenTestPty() {
    TestPty p;
    char name[256];
    if (openpty(&p.master, &p.slave, name, nullptr, nullptr) == 0) p.path = name;
    return p;
}

inline void CloseTestPty(TestPty& p) {
    if (p.master >= 0) close(p.master);
    if (p.slave >= 0) close(p.slave);
    p.master = p.slave = -1;
}
