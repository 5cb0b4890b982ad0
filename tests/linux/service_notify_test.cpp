// The service manager's notifications, received on a datagram socket of the test's own as the
// manager would receive them: READY=1 once at the first picture, WATCHDOG=1 at half the period
// and only after READY, STOPPING=1 once, nothing at all without a socket named.
#include "platform/linux/service_notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "support/temp_dir_test.h"

namespace {

constexpr int64_t kSecond = 1000000000;

class ServiceNotifyTest : public TempDirTest {
protected:
    void TearDown() override {
        NotifyReset();
        if (manager_ >= 0) close(manager_);
        TempDirTest::TearDown();
    }

    // A socket bound where the manager's would be; returns its name for NOTIFY_SOCKET.
    std::string Listen(bool abstract) {
        manager_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        EXPECT_GE(manager_, 0);
        sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        std::string name = abstract ? "@" + dir_ : Path("notify");
        std::memcpy(a.sun_path, name.data(), name.size());
        if (abstract) a.sun_path[0] = '\0';
        EXPECT_EQ(0, bind(manager_, reinterpret_cast<sockaddr*>(&a),
                          static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())));
        return name;
    }

    std::vector<std::string> Received() {
        std::vector<std::string> got;
        char buf[256];
        for (;;) {
            const ssize_t n = recv(manager_, buf, sizeof buf, 0);
            if (n < 0) return got;
            got.emplace_back(buf, static_cast<size_t>(n));
        }
    }

    int manager_ = -1;
};

using Texts = std::vector<std::string>;

TEST_F(ServiceNotifyTest, ReadyOnceThenTheWatchdogAtHalfItsPeriodThenStopping) {
    for (const bool abstract : {false, true}) {
        SCOPED_TRACE(abstract ? "abstract name" : "path");
        if (manager_ >= 0) close(manager_);
        NotifyStart(Listen(abstract).c_str(), "4000000");  // 4 s: a beat every 2 s
        NotifyAlive(5 * kSecond);                          // not yet up: the start's own time-out decides
        EXPECT_EQ(Texts{}, Received());
        NotifyReady(10 * kSecond);
        NotifyReady(11 * kSecond);
        EXPECT_EQ(Texts{"READY=1"}, Received());
        NotifyAlive(11 * kSecond);
        EXPECT_EQ(Texts{}, Received());
        NotifyAlive(12 * kSecond);
        NotifyAlive(13 * kSecond);
        NotifyAlive(14 * kSecond);
        EXPECT_EQ((Texts{"WATCHDOG=1", "WATCHDOG=1"}), Received());
        NotifyStopping();
        NotifyStopping();
        NotifyAlive(20 * kSecond);  // ending: no beat that would keep a stuck end alive
        EXPECT_EQ(Texts{"STOPPING=1"}, Received());
    }
}

TEST_F(ServiceNotifyTest, NoWatchdogPeriodMeansReadyAlone) {
    for (const char* period : {static_cast<const char*>(nullptr), "", "0", "12x", "-5"}) {
        SCOPED_TRACE(period == nullptr ? "unset" : period);
        if (manager_ >= 0) close(manager_);
        unlink(Path("notify").c_str());
        NotifyStart(Listen(false).c_str(), period);
        NotifyReady(0);
        NotifyAlive(100 * kSecond);
        EXPECT_EQ(Texts{"READY=1"}, Received());
    }
}

TEST_F(ServiceNotifyTest, WithoutAUsableSocketNothingIsSent) {
    // Unset (a desktop session), a relative name (never the manager's), a manager gone away.
    for (const char* name : {static_cast<const char*>(nullptr), "", "notify", "/nonexistent/notify"}) {
        SCOPED_TRACE(name == nullptr ? "unset" : name);
        NotifyStart(name, "1000000");
        NotifyReady(0);
        NotifyAlive(10 * kSecond);
        NotifyStopping();
        EXPECT_EQ(0, NotifySent());
    }
}

}  // namespace
