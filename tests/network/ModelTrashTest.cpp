/*
 * Runs model trashing and removal against a real folder tree that each test builds afresh in a
 * temporary directory. The tree holds model folders, a plain file, a sibling folder whose name
 * begins like the models folder, and symbolic links that lead into it and out of it. The fixture's
 * trash call passes a mover that just records the paths it gets, so a test sees what would be
 * moved while the disk stays as it was. The removal test passes a failing mover, then the system
 * trash.
 */
#include "network/ModelTrash.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesmar;

namespace {

struct ModelTrashTest : ::testing::Test {
    void SetUp() override
    {
        root = QDir(dir.path());
        root.mkpath("Models/parakeet");
        root.mkpath("Models/whisper");
        root.mkpath("Elsewhere/target");
        root.mkpath("ModelsOld");
        // Opening for writing creates the empty file, and the temporary QFile closes it at once.
        QFile(root.filePath("Models/gguf.bin")).open(QIODevice::WriteOnly);
        // QFile::link takes the target first and the link's own path second.
        QFile::link(root.filePath("Elsewhere/target"), root.filePath("Models/linked"));
        QFile::link(root.filePath("Models"), root.filePath("ModelsLink"));
        // Behind this link, Models/out/target has a real folder as its last part, so a check of
        // that part alone would miss that it lies in Elsewhere.
        QFile::link(root.filePath("Elsewhere"), root.filePath("Models/out"));
    }

    QString path(const char* relative) const { return root.filePath(QString::fromLatin1(relative)); }

    std::expected<void, ModelTrashFailure> trash(QStringList items)
    {
        return ModelTrash::moveToTrash(items, models(), [this](const QString& p) -> std::expected<void, PosixError> {
            moved << p;
            return {};
        });
    }
    QString models() const { return path("Models"); }

    QTemporaryDir dir;
    QDir root;
    QStringList moved;
};

} // namespace

TEST_F(ModelTrashTest, ChecksEveryItemBeforeMovingAny)
{
    // ModelsOld would pass a bare prefix comparison with Models. In the last row the first item is
    // fine and the second is not, so an empty moved list shows that nothing moves before the whole
    // list is checked.
    const std::pair<QStringList, std::optional<ModelTrashError>> cases[] = {
        {{path("Models/linked")}, ModelTrashError::isLink},
        {{path("Models/linked/")}, ModelTrashError::isLink},
        {{path("Models")}, ModelTrashError::outsideModelsFolder},
        {{path("ModelsOld")}, ModelTrashError::outsideModelsFolder},
        {{path("Models/out/target")}, ModelTrashError::outsideModelsFolder},
        {{path("Models/parakeet"), path("Elsewhere/target"), path("Models/whisper")}, ModelTrashError::outsideModelsFolder},
    };
    for (const auto& [items, error] : cases) {
        EXPECT_EQ(trash(items), std::unexpected(ModelTrashFailure(*error))) << qPrintable(items.join(","));
        EXPECT_TRUE(moved.isEmpty());
    }
}

TEST_F(ModelTrashTest, MovesWhatExists)
{
    EXPECT_TRUE(trash({path("Models/gguf.bin"), path("Models/gguf.bin.part")}));
    // The .part file was never created: it is passed over without an error.
    EXPECT_EQ(moved, QStringList{path("Models/gguf.bin")});
    moved.clear();
    // Through a linked parent that resolves inside the models folder.
    EXPECT_TRUE(trash({path("ModelsLink/parakeet/")}));
    // The path is handed on without its final slash but with the link still in it, not resolved.
    EXPECT_EQ(moved, QStringList{path("ModelsLink/parakeet")});
    moved.clear();
    EXPECT_TRUE(trash({path("Models/none")}));
    EXPECT_TRUE(moved.isEmpty());
}

TEST_F(ModelTrashTest, OwnersReportRemovals)
{
    const auto failing = [](const QString&) -> std::expected<void, PosixError> { return std::unexpected(PosixError{EIO}); };
    // The mover would fail, so getting Blocked rather than NotMoved shows that the block is
    // decided first.
    EXPECT_EQ(ModelTrash::remove(ModelRemovalBlock::inUse, {path("Models/whisper")}, models(), failing),
              (ModelRemovalFailure{ModelRemovalFailure::Blocked{ModelRemovalBlock::inUse}}));
    EXPECT_EQ(ModelTrash::remove(std::nullopt, {path("Models/linked")}, models(), failing),
              (ModelRemovalFailure{ModelRemovalFailure::IsLink{}}));
    EXPECT_EQ(ModelTrash::remove(std::nullopt, {path("Models/whisper")}, models(), failing),
              (ModelRemovalFailure{ModelRemovalFailure::NotMoved{}}));
    // The failed attempts above left the folder in place, so there is still something to move
    // here.
    EXPECT_EQ(ModelTrash::remove(std::nullopt, {path("Models/whisper")}, models(), files::systemTrash()),
              std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(path("Models/whisper")));
}

TEST_F(ModelTrashTest, PathsFromListingsStayInsideTheModelsFolder)
{
    EXPECT_EQ(pathInsideModelsFolder(models(), QStringLiteral("whisper/ggml-large.bin")),
              path("Models/whisper/ggml-large.bin"));
    EXPECT_EQ(pathInsideModelsFolder(models(), QStringLiteral("new/dir/file")), path("Models/new/dir/file"));
    for (const char* bad : {"", "/etc/passwd", "../x", "whisper/../../x", "./x", "a\\..\\b", "out/target/x", "linked"})
        EXPECT_EQ(pathInsideModelsFolder(models(), QString::fromLatin1(bad)), std::nullopt) << bad;
}
