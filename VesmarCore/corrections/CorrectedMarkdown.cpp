#include "CorrectedMarkdown.h"

#include "base/Text.h"

namespace vesmar::CorrectedMarkdown {

Parts split(const QString& text)
{
    if (!text.startsWith(QLatin1String("# ")))
        return {QString(), text};
    // A carriage return and line feed count as one character that is no line feed.
    qsizetype end = text.indexOf(QLatin1Char('\n'));
    while (end > 0 && text[end - 1] == QLatin1Char('\r'))
        end = text.indexOf(QLatin1Char('\n'), end + 1);
    if (end < 0)
        return {text + QStringLiteral("\n\n"), QString()};
    while (end < text.size() && text[end] == QLatin1Char('\n'))
        ++end;
    return {text.left(end), text.mid(end)};
}

QString digest(const QString& text)
{
    const QList<uint> codePoints = text.toUcs4();
    qsizetype kept = codePoints.size();
    while (kept > 0 && text::isWhiteSpace(char32_t(codePoints[kept - 1])))
        --kept;
    const QString trimmed = QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), kept);
    return text::sha256Hex(trimmed.toUtf8());
}

} // namespace vesmar::CorrectedMarkdown
