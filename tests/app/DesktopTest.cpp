// The desktop's folder opener: what it says about a folder it could not open reaches the view.
#include "app/Desktop.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

// An xdg-open on the PATH that ends with the given code, as the real one does when nothing
// can open the folder (3, 4) or when it opened it (0).
class FakeOpener {
public:
    explicit FakeOpener(int exitCode)
        : path_(qgetenv("PATH"))
    {
        QFile script(dir_.filePath(QStringLiteral("xdg-open")));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nexit %1\n").arg(exitCode).toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH", dir_.path().toUtf8() + ":" + path_);
    }
    ~FakeOpener() { qputenv("PATH", path_); }

private:
    QTemporaryDir dir_;
    QByteArray path_;
};

TEST(Desktop, AFolderNothingCouldOpenIsReported)
{
    const std::pair<int, bool> cases[] = {{0, false}, {3, true}, {4, true}};
    for (const auto& [code, fails] : cases) {
        FakeOpener opener(code);
        bool done = false, failed = false;
        Desktop::openFolder(QStringLiteral("/tmp"), [&] { failed = true; });
        // The opener's end comes on the main thread; a success says nothing, so wait for
        // either a report or a bounded time.
        done = test::waitUntil([&] { return failed; }, fails ? test::kHoldLimit : std::chrono::milliseconds(1500));
        EXPECT_EQ(done, fails) << code;
        EXPECT_EQ(failed, fails) << code;
    }
}

} // namespace
} // namespace vesmar
