#include "Screenshots/ScreenshotRecords.h"

namespace vesmar::Screenshots {
namespace {

QString quoted(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString labelled(const char* label, const QString& text)
{
    return QString::fromLatin1(label) + QStringLiteral(": ") + quoted(text);
}

QString form(const char* name, const QStringList& values)
{
    return QString::fromLatin1(name) + QLatin1Char('(') + values.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace

QString windowName(Window window)
{
    static const char* const names[] = {
        "main", "settings", "consent", "interrupted", "importSheet", "audioSheet", "privacySettings",
        "privacySettingsLimited", "sendWarning", "modelsSettings", "addServer", "serverModels", "languageModels",
        "newExtract", "speakersSheet", "nameVoice", "segmentPerson", "ollamaOffer", "removalQuestion",
        "deleteSheet", "knowledgeBaseSettings", "knowledgeBaseConnect",
    };
    return QString::fromLatin1(names[static_cast<int>(window)]);
}

QString ScreenshotError::textForm() const
{
    struct Visitor {
        QString operator()(const NoBitmap& e) const { return form("noBitmap", {labelled("step", e.step)}); }
        QString operator()(const NoPNG& e) const { return form("noPNG", {labelled("step", e.step)}); }
        QString operator()(const Timeout& e) const { return form("timeout", {quoted(e.awaited)}); }
        QString operator()(const Unexpected& e) const { return form("unexpected", {quoted(e.what)}); }
        QString operator()(const NoFileIdentity& e) const { return form("noFileIdentity", {quoted(e.path)}); }
        QString operator()(const StateNotReached& e) const
        {
            return form("stateNotReached", {labelled("step", e.step), labelled("reason", e.reason)});
        }
    };
    return std::visit(Visitor{}, value);
}

ScreenshotFailure ScreenshotFailure::of(const PosixError& error)
{
    return ScreenshotFailure(errorLogText(error) + QStringLiteral(" (") + describe(error) + QLatin1Char(')'));
}

ScreenshotFailure ScreenshotFailure::file(const QString& path, const QString& problem)
{
    return ScreenshotFailure(path + QStringLiteral(": ") + problem);
}

QString ScreenshotFailure::textForm() const
{
    if (const ScreenshotError* error = tourError())
        return error->textForm();
    return std::get<QString>(value);
}

Step step(QString name, Window window, StepAction advance)
{
    Step s;
    s.language = name.endsWith(QStringLiteral("-en")) ? InterfaceLanguage::en : InterfaceLanguage::pl;
    s.name = std::move(name);
    s.window = window;
    s.advance = std::move(advance);
    return s;
}

Step withAfter(Step step, StepAction after)
{
    step.after = std::move(after);
    return step;
}

Step withFilesMenu(Step step)
{
    step.filesMenu = true;
    return step;
}

} // namespace vesmar::Screenshots
