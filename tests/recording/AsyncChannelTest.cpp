#include "recording/AsyncChannel.h"

#include "base/ThreadHold.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <thread>
#include <vector>

using namespace vesmar;

namespace {

// A listener as the session is: it detaches its link first thing as it goes.
class Listener : public QObject {
public:
    std::function<void()> onGoing;
    std::vector<int> heard;
    int ends = 0;
    std::shared_ptr<PostLink<Listener>> link = std::make_shared<PostLink<Listener>>(this);

    ~Listener() override
    {
        if (onGoing)
            onGoing();
        link->detach();
    }

    void listenTo(AsyncChannel<int>& channel)
    {
        channel.listen<Listener>(link, [](Listener& l, int value) { l.heard.push_back(value); },
                                 [](Listener& l) { ++l.ends; });
    }
};

} // namespace

// Values from another thread reach the listener on its own thread in order, then the end once;
// once it stops listening, nothing more does.
TEST(AsyncChannel, DeliversValuesInOrderThenTheEndOnceUntilTheListenerStops)
{
    auto channel = AsyncChannel<int>::make();
    Listener listener;
    listener.listenTo(*channel);
    std::thread([channel] {
        for (int i = 0; i < 100; ++i)
            channel->yield(i);
        channel->finish();
    }).join();
    ASSERT_TRUE(test::waitUntil([&] { return listener.ends == 1; }));
    std::vector<int> expected(100);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(listener.heard, expected);
    EXPECT_FALSE(channel->yield(100));

    auto stopped = AsyncChannel<int>::make();
    Listener late;
    late.listenTo(*stopped);
    stopped->yield(1);
    stopped->stopListening();
    stopped->finish();
    QCoreApplication::processEvents();
    EXPECT_TRUE(late.heard.empty());
    EXPECT_EQ(late.ends, 0);
}

// The listener goes while another thread posts a value to it: that thread is held inside its
// post, with the channel's and the link's locks held; the listener's end waits for it, and the
// hold opens as that end starts. The value is dropped with the listener, never delivered to it.
TEST(AsyncChannel, AListenerThatGoesWhileAValueIsPostedToItGetsNoCall)
{
    auto channel = AsyncChannel<int>::make();
    test::ThreadHold hold(test::HoldPoint::post);
    bool called = false;
    auto* listener = new Listener;
    channel->listen<Listener>(listener->link, [&called](Listener&, int) { called = true; },
                              [&called](Listener&) { called = true; });
    // The drain the listen posts finds nothing, so the next value posts again.
    QCoreApplication::processEvents();
    listener->onGoing = [&hold] { hold.release(); };
    std::thread yielding([channel, &hold] {
        hold.arm();
        channel->yield(1);
        channel->finish();
    });
    ASSERT_TRUE(hold.waitUntilHeld());
    delete listener;
    yielding.join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}
