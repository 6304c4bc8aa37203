#include "LiveDraftReader.h"

#include "base/Log.h"

#include <QRegularExpression>

namespace vesmar {

namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n': case u'\r': case u'\v': case u'\f': case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// Splits at every line break (CR LF counts once) and drops empty lines.
QList<QStringView> splitLines(const QString& text)
{
    QList<QStringView> lines;
    const QStringView view(text);
    qsizetype begin = 0;
    for (qsizetype i = 0; i < view.size(); ++i) {
        if (!isLineBreak(view[i]))
            continue;
        if (i > begin)
            lines.append(view.mid(begin, i - begin));
        if (view[i] == u'\r' && i + 1 < view.size() && view[i + 1] == u'\n')
            ++i;
        begin = i + 1;
    }
    if (begin < view.size())
        lines.append(view.mid(begin));
    return lines;
}

bool isBlank(QStringView line)
{
    for (QChar c : line) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

struct Passage {
    double start = 0;
    QString text;
};

} // namespace

QList<Segment> liveDraftSegments(const QString& text, double end)
{
    // ASCII digits only: a line with other decimal digits is not a passage line.
    static const QRegularExpression passageLine(QStringLiteral("^\\*\\*\\[([0-9]{1,6}):([0-9]{2}):([0-9]{2})\\]\\*\\* (.*)\\z"));
    const QStringView marker(kLiveDraftMarker);
    const QStringView legacyMarker(kLegacyLiveDraftMarker);

    std::vector<Passage> passages;
    long stray = 0;
    for (QStringView line : splitLines(text)) {
        const QRegularExpressionMatch match = passageLine.match(line);
        if (match.hasMatch()) {
            const double start = match.capturedView(1).toLongLong() * 3600.0 + match.capturedView(2).toLongLong() * 60.0
                + match.capturedView(3).toLongLong();
            passages.push_back({start, match.captured(4)});
            continue;
        }
        if (isBlank(line))
            continue;
        if (!passages.empty()) {
            if (line.startsWith(u"**["))
                ++stray;
            else
                passages.back().text += QLatin1Char('\n') + line.toString();
            continue;
        }
        if (line.startsWith(u"# ") || line == marker || line == legacyMarker)
            continue;
        ++stray;
    }
    if (stray > 0)
        qCInfo(coreLog, "Lines of a live draft that belong to no passage: %ld", stray);

    QList<Segment> segments;
    segments.reserve(passages.size());
    for (std::size_t i = 0; i < passages.size(); ++i) {
        const double start = passages[i].start;
        const double next = i + 1 < passages.size() ? passages[i + 1].start : end;
        segments.append(Segment{start, std::max(next, start), std::move(passages[i].text)});
    }
    return segments;
}

} // namespace vesmar
