#include "qtlineclock.h"
#include "qtreplytimer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Runs the event loop until the timer under test has fired `fires` times or
// `limitMs` have passed; `poke` runs from the loop pokeAtMs after the start.
// Returns when each firing came, in ms after the start.
std::vector<qint64> firings(ReplyTimer &timer, int fires, int limitMs, int pokeAtMs,
                            const std::function<void()> &poke)
{
    QEventLoop loop;
    QElapsedTimer clock;
    std::vector<qint64> at;
    timer.setTimeoutHandler([&] {
        at.push_back(clock.elapsed());
        if (int(at.size()) == fires) {
            timer.setEnabled(false);
            loop.quit();
        }
    });
    QTimer::singleShot(limitMs, &loop, [&] { loop.quit(); });
    if (poke)
        QTimer::singleShot(pokeAtMs, &loop, poke);
    clock.start();
    timer.setEnabled(true);
    loop.exec();
    return at;
}

TEST(QtReplyTimer, KeepsItsRulesOnTheEventLoop)
{
    // A 300 ms period poked after 200 ms: a restart would move the firing
    // to 500 ms, beyond the bound; no restart leaves it at 300 ms.
    struct Row {
        const char *name;
        std::function<void(QtReplyTimer &)> poke;
        qint64 earliestMs, latestMs;
    };
    const Row rows[] = {
        {"enabling a running timer does not restart it", [](QtReplyTimer &t) { t.setEnabled(true); }, 300, 450},
        {"the interval it has already does not restart it", [](QtReplyTimer &t) { t.setInterval(300); }, 300, 450},
        {"a new interval starts a new period", [](QtReplyTimer &t) { t.setInterval(250); }, 450, 2000},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        QtReplyTimer timer(300);
        const auto at = firings(timer, 1, 3000, 200, [&] { r.poke(timer); });
        ASSERT_EQ(at.size(), 1u);
        EXPECT_GE(at[0], r.earliestMs);
        EXPECT_LE(at[0], r.latestMs);
    }
}

TEST(QtReplyTimer, FiresEveryPeriodUntilDisabledAndANewIntervalLeavesAStoppedTimerStopped)
{
    QtReplyTimer timer(50);
    const auto at = firings(timer, 3, 3000, 0, nullptr);
    ASSERT_EQ(at.size(), 3u);
    EXPECT_GE(at[2], 150);
    EXPECT_FALSE(timer.isEnabled());

    timer.setInterval(20);
    EXPECT_FALSE(timer.isEnabled());
    EXPECT_EQ(timer.interval(), 20);
}

TEST(QtLineClock, WakesOnceNoEarlierThanAskedAndANewWakeReplacesThePendingOne)
{
    QtLineClock clock;
    QEventLoop loop;
    std::vector<int64_t> wakes;
    clock.setWakeHandler([&] {
        wakes.push_back(clock.nowUs());
        QTimer::singleShot(100, &loop, [&] { loop.quit(); }); // room for a wrong second wake
    });
    const int64_t start = clock.nowUs();
    clock.wakeAfter(200'000);
    EXPECT_TRUE(clock.wakePending());
    clock.wakeAfter(30'500); // replaces the first
    QTimer::singleShot(1000, &loop, [&] { loop.quit(); });
    loop.exec();
    ASSERT_EQ(wakes.size(), 1u);
    EXPECT_GE(wakes[0] - start, 30'500);
    EXPECT_LT(wakes[0] - start, 200'000);
    EXPECT_FALSE(clock.wakePending());

    clock.wakeAfter(10'000);
    clock.cancelWake();
    EXPECT_FALSE(clock.wakePending());
    QEventLoop idle;
    QTimer::singleShot(60, &idle, [&] { idle.quit(); });
    idle.exec();
    EXPECT_EQ(wakes.size(), 1u);
}

} // namespace
