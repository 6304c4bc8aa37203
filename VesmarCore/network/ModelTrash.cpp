/*
 * Tells whether a path lies inside the models folder and moves models to the Trash on that basis.
 * Both paths are resolved through symbolic links before they are compared, so a link in the folder
 * that points elsewhere does not pass. A removal stops at a block; otherwise moveToTrash does the
 * work and its failure is reduced to what owners report.
 */
#include "ModelTrash.h"

#include "base/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>

namespace vesmar {

namespace {

// The path with its links resolved; as far as it exists, the rest appended.
QString resolved(const QString& path)
{
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList rest;
    // canonicalFilePath returns an empty string for a path that does not exist, so missing pieces
    // are set aside first: if only /m exists, /m/a/b becomes /m plus "a" and "b".
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/")) {
        rest.prepend(QFileInfo(existing).fileName());
        existing = QFileInfo(existing).path();
    }
    QString base = QFileInfo(existing).canonicalFilePath();
    if (base.isEmpty())
        base = existing;
    for (const QString& piece : rest)
        base = files::joined(base, piece);
    return base;
}

bool strictlyInside(const QString& folder, const QString& path)
{
    QString prefix = resolved(folder);
    // Without the closing slash, a folder /models would also match /models-old.
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    const QString item = resolved(path);
    return item.startsWith(prefix) && item.size() > prefix.size();
}

} // namespace

bool modelsFolderContains(const QString& modelsFolder, const QString& path)
{
    return strictlyInside(modelsFolder, path);
}

ModelRemovalFailure ModelRemovalFailure::of(const ModelTrashFailure& failure)
{
    // Only a link keeps its own reason; an item outside the folder and a failed move both become
    // NotMoved.
    if (const auto* e = std::get_if<ModelTrashError>(&failure); e && *e == ModelTrashError::isLink)
        return {IsLink{}};
    return {NotMoved{}};
}

namespace ModelTrash {

std::expected<void, ModelTrashFailure> moveToTrash(const QStringList& items, const QString& modelsFolder,
                                                   const files::Trash& trash)
{
    struct Existing {
        QString path;
        bool isLink;
    };
    std::vector<Existing> existing;
    for (QString path : items) {
        // With a trailing slash, lstat would follow a link to its target and the link would go
        // unnoticed.
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
            // An item that is already gone is no failure, so a removal can be repeated.
            if (errno == ENOENT || errno == ENOTDIR)
                continue;
            return std::unexpected(PosixError{errno});
        }
        existing.push_back({path, S_ISLNK(info.st_mode)});
    }
    for (const Existing& item : existing) {
        if (item.isLink)
            return std::unexpected(ModelTrashError::isLink);
        if (!strictlyInside(modelsFolder, item.path))
            return std::unexpected(ModelTrashError::outsideModelsFolder);
    }
    // Starts only after every item has passed. A failure here ends the loop, and items moved
    // before it stay in the Trash.
    for (const Existing& item : existing) {
        if (auto moved = trash(item.path); !moved)
            return std::unexpected(moved.error());
    }
    return {};
}

std::optional<ModelRemovalFailure> remove(std::optional<ModelRemovalBlock> block, const QStringList& items,
                                          const QString& modelsFolder, const files::Trash& trash)
{
    if (block)
        return ModelRemovalFailure{ModelRemovalFailure::Blocked{*block}};
    if (auto moved = moveToTrash(items, modelsFolder, trash); !moved)
        return ModelRemovalFailure::of(moved.error());
    return std::nullopt;
}

} // namespace ModelTrash

std::optional<QString> pathInsideModelsFolder(const QString& modelsFolder, const QString& relativePath)
{
    if (relativePath.isEmpty() || relativePath.startsWith(QLatin1Char('/')) || relativePath.contains(QChar(0))
        || relativePath.contains(QLatin1Char('\\')))
        return std::nullopt;
    const QStringList pieces = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    // Whole pieces are compared, so a name such as "a..b" is allowed.
    for (const QString& piece : pieces) {
        if (piece == QLatin1String("..") || piece == QLatin1String("."))
            return std::nullopt;
    }
    const QString path = QDir::cleanPath(modelsFolder + QLatin1Char('/') + pieces.join(QLatin1Char('/')));
    if (!strictlyInside(modelsFolder, path))
        return std::nullopt;
    return path;
}

} // namespace vesmar
