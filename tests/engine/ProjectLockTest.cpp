#include "engine/ProjectLock.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using velmora::ProjectLock;

TEST (ProjectLock, ReadersShareAndAWriterWaitsForTheLast)
{
    ProjectLock lock;
    lock.lockShared();
    lock.lockShared();
    EXPECT_EQ (lock.value(), 2);
    EXPECT_FALSE (lock.tryLockExclusive());

    std::atomic<bool> writerIn { false };
    std::thread writer ([&] {
        lock.lockExclusive();
        writerIn = true;
        lock.unlockExclusive();
    });

    lock.unlockShared();
    // The pause is the chance the writer is given to get in too early; there
    // is no event to wait for when the lock works, and a slow machine only
    // gives it less chance.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_FALSE (writerIn.load());
    lock.unlockShared();
    writer.join();
    EXPECT_TRUE (writerIn.load());
    EXPECT_EQ (lock.value(), 0);
}

TEST (ProjectLock, BoundedReadGivesUpWhileAWriterHoldsIt)
{
    ProjectLock lock;
    ASSERT_TRUE (lock.tryLockExclusive());
    EXPECT_EQ (lock.value(), -1);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (lock.tryLockSharedFor (0.002));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 500.0);
    EXPECT_FALSE (lock.tryLockSharedFor (0.0));
    EXPECT_FALSE (lock.tryLockShared());

    lock.unlockExclusive();
    EXPECT_TRUE (lock.tryLockSharedFor (0.0));
    EXPECT_EQ (lock.value(), 1);
    lock.unlockShared();
}

TEST (ProjectLock, ManyThreadsNeverOverlapAWriter)
{
    ProjectLock lock;
    int sharedValue = 0;
    std::atomic<bool> overlap { false };

    auto writerBody = [&] {
        for (int i = 0; i < 2000; ++i)
        {
            ProjectLock::ExclusiveGuard guard (lock);
            const auto before = sharedValue;
            sharedValue = before + 1;
        }
    };
    auto readerBody = [&] {
        for (int i = 0; i < 2000; ++i)
        {
            ProjectLock::SharedGuard guard (lock);
            if (lock.value() < 1)
                overlap = true;
        }
    };

    std::thread a (writerBody), b (writerBody), c (readerBody), d (readerBody);
    a.join(), b.join(), c.join(), d.join();
    EXPECT_EQ (sharedValue, 4000);
    EXPECT_FALSE (overlap.load());
    EXPECT_EQ (lock.value(), 0);
}
