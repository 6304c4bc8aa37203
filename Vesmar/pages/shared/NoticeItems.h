#pragma once

// The pieces of a notice row as the views read them: each notice is
// {symbol, tint, items: [{kind: "text"|"progress"|"buttons"|"menu", ...}]}.

#include "texts/Formats.h"
#include "texts/Texts.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace vesmar::NoticeItems {

inline QVariantMap text(const QString& text, bool bold = false, bool secondary = false, bool mono = false,
                        const QString& tint = {})
{
    return {{"kind", "text"}, {"text", text}, {"bold", bold}, {"secondary", secondary}, {"mono", mono}, {"tint", tint}};
}

// A determinate bar, or an indeterminate one without a value.
inline QVariantMap progress(std::optional<double> value)
{
    return {{"kind", "progress"}, {"value", value ? *value : -1.0}};
}

// A model download under way: its percent (or that it is starting) over its bar.
inline QVariantList downloading(std::optional<double> fraction)
{
    return {text(fraction ? localizedFormat(QStringLiteral("final.downloading"), {percentText(*fraction)})
                          : localizedText(QStringLiteral("final.downloadStarting")),
                 false, false, true),
            progress(fraction)};
}

inline QVariantMap button(const QString& text, const QString& action, bool enabled = true, const QString& argument = {})
{
    return {{"text", text}, {"action", action}, {"enabled", enabled}, {"argument", argument}};
}

// A line of buttons, after a short secondary note when one is given.
inline QVariantMap buttons(const QVariantList& buttons, const QString& note = {})
{
    return {{"kind", "buttons"}, {"buttons", buttons}, {"note", note}};
}

// A menu button whose entries are buttons (text, action, enabled, argument). On its own line,
// or among the buttons of a line of buttons.
inline QVariantMap menu(const QString& title, const QVariantList& entries)
{
    return {{"kind", "menu"}, {"title", title}, {"entries", entries}};
}

inline QVariantMap notice(const QString& symbol, const QString& tint, const QVariantList& items)
{
    return {{"symbol", symbol}, {"tint", tint}, {"items", items}};
}

// Files that no file manager showed, where their button was pressed.
inline QVariantMap revealFailedNotice()
{
    return notice(QStringLiteral("exclamationmark.triangle"), QStringLiteral("orange"),
                  {text(localizedText(QStringLiteral("files.openFailed")))});
}

} // namespace vesmar::NoticeItems
