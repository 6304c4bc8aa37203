#pragma once

#include "base/ErrorLog.h"
#include "base/Files.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>
#include <variant>

namespace vesmar {

enum class ModelTrashError {
    isLink,              // an item is itself a symbolic link
    outsideModelsFolder, // an item does not lie strictly inside the models folder
    givenByHand,         // the models folder was chosen by the user; its contents are not ours
};
inline ErrorIdentity errorIdentity(ModelTrashError e)
{
    return coreErrorIdentity("Network.ModelTrashError", static_cast<int>(e));
}

using ModelTrashFailure = std::variant<ModelTrashError, PosixError>;
inline ErrorIdentity errorIdentity(const ModelTrashFailure& f)
{
    return std::visit([](const auto& e) { return errorIdentity(e); }, f);
}

// Why a model cannot be removed at this moment.
enum class ModelRemovalBlock { downloading, inUse };

// Why a removal did not happen, as every owner of a downloaded model reports it.
struct ModelRemovalFailure {
    struct Blocked {
        ModelRemovalBlock block;
        friend bool operator==(const Blocked&, const Blocked&) = default;
    };
    struct IsLink {
        friend bool operator==(const IsLink&, const IsLink&) = default;
    };
    struct NotMoved {
        friend bool operator==(const NotMoved&, const NotMoved&) = default;
    };
    std::variant<Blocked, IsLink, NotMoved> value;

    static ModelRemovalFailure of(const ModelTrashFailure& failure);
    friend bool operator==(const ModelRemovalFailure&, const ModelRemovalFailure&) = default;
};

namespace ModelTrash {

// Moves the items that exist to the Trash, after checking that none is a link and all lie
// strictly inside the models folder; a failed check moves nothing.
std::expected<void, ModelTrashFailure> moveToTrash(const QStringList& items, const QString& modelsFolder,
                                                   const files::Trash& trash);

// The removal as owners report it: a block moves nothing; otherwise the items go to the
// Trash.
std::optional<ModelRemovalFailure> remove(std::optional<ModelRemovalBlock> block, const QStringList& items,
                                          const QString& modelsFolder, const files::Trash& trash);

} // namespace ModelTrash

// Whether the path, links resolved, lies strictly inside the models folder.
bool modelsFolderContains(const QString& modelsFolder, const QString& path);

// A path under the models folder named by a server or a model listing: relative, without
// "..", and not reaching out of the folder through a link. Nothing when it would leave it.
std::optional<QString> pathInsideModelsFolder(const QString& modelsFolder, const QString& relativePath);

} // namespace vesmar
