#include "engine/ProjectLock.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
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

// A writer hands the lock what it unpublished; a reader that reached it before
// the section began is done with it by then, and none can reach it after, so
// it lives exactly until the section ends and never into the next one.
TEST (ProjectLock, WhatAWriterRetiresLivesUntilItsSectionEnds)
{
    ProjectLock lock;
    std::weak_ptr<int> first, second;
    {
        const ProjectLock::ExclusiveGuard guard (lock);
        auto a = std::make_shared<int> (1);
        auto b = std::make_shared<int> (2);
        first = a;
        second = b;
        lock.retire (std::move (a));
        lock.retire (std::move (b));
        lock.retire (nullptr);
        EXPECT_EQ (lock.retiredCount(), 2u);
        EXPECT_FALSE (first.expired());
        EXPECT_FALSE (second.expired());
    }
    EXPECT_TRUE (first.expired());
    EXPECT_TRUE (second.expired());
    EXPECT_EQ (lock.retiredCount(), 0u);
    EXPECT_EQ (lock.value(), 0);

    // An object still owned elsewhere only loses the lock's share.
    auto kept = std::make_shared<int> (3);
    {
        const ProjectLock::ExclusiveGuard guard (lock);
        lock.retire (kept);
    }
    EXPECT_EQ (kept.use_count(), 1);
}
