// The application object destroyed while requests are under way, in child processes: every
// request ends with an answer (a cancellation), and the process exits cleanly and at once.
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(TransportShutDown, EveryRequestUnderWayEndsWithACancellationWhenTheApplicationGoes)
{
    struct Case {
        const char* mode;
        int requests;
    };
    // running: sent and awaiting the server; queued: not yet handed to the network thread;
    // late: made while the application object is being destroyed.
    const Case cases[] = {{"running", 6}, {"queued", 40}, {"late", 8}};
    // A crash here depended on the order of threads at exit; many runs catch it.
    constexpr int runs = 12;
    constexpr int atOnce = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        for (int first = 0; first < runs; first += atOnce) {
            std::vector<std::unique_ptr<QProcess>> children;
            for (int i = first; i < first + atOnce; ++i) {
                children.push_back(std::make_unique<QProcess>());
                children.back()->start(QStringLiteral(VESMAR_NETWORK_CHILD),
                                       {QString::fromLatin1(c.mode), QString::number(c.requests)});
            }
            for (const auto& child : children) {
                // A request never answered hangs the child: the limit turns that into a failure.
                const bool ended = child->waitForFinished(60'000);
                EXPECT_TRUE(ended);
                if (!ended) {
                    child->kill();
                    child->waitForFinished(10'000);
                    continue;
                }
                EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(child->exitCode(), 0);
                // No network thread is started once the application object has gone.
                const QByteArray said = child->readAllStandardError();
                EXPECT_FALSE(said.contains("QEventLoop")) << said.toStdString();
            }
        }
    }
}

// A name lookup that never ends, in a child with a network of its own whose one name server never
// answers: a cancel, a time-out and a quit end at once, and no other request waits for it.
TEST(TransportLookups, ALookupThatNeverEndsHoldsNothing)
{
    QProcess child;
    child.start(QStringLiteral(VESMAR_NETWORK_CHILD), {QStringLiteral("lookup")});
    // Each wait for the lookup that fails ends the child within ten seconds.
    const bool ended = child.waitForFinished(120'000);
    if (!ended)
        child.kill();
    ASSERT_TRUE(ended);
    const QByteArray said = child.readAllStandardError();
    if (child.exitCode() == 77)
        GTEST_SKIP() << said.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << said.toStdString();
}

} // namespace
