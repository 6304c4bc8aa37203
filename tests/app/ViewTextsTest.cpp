// Every text element and labelled control of the views that may show data sets its format
// to plain text (controls through a label of their own: PlainCheckBox, PlainMenuItem,
// PlainTabButton), so markup in a title, a device's name or a server's answer is shown as
// typed and never loads anything.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace {

const QString sourceRoot = QDir::cleanPath(QStringLiteral(VESMAR_TEST_FIXTURES "/../.."));

struct Block {
    QString own;   // without nested elements, string literals kept whole
    QString whole; // with them
};

// What lies between an element's braces.
Block block(const QString& text, qsizetype open)
{
    QString body;
    int depth = 1;
    qsizetype i = open + 1;
    for (; i < text.size() && depth > 0; ++i) {
        const QChar c = text[i];
        // Comments hold words with apostrophes, which are no string literals.
        if (c == u'/' && i + 1 < text.size() && text[i + 1] == u'/') {
            while (i + 1 < text.size() && text[i + 1] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < text.size() && text[i + 1] == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? text.size() : end + 1;
        } else if (c == u'"' || c == u'\'') {
            qsizetype end = i + 1;
            while (end < text.size() && text[end] != c)
                end += text[end] == u'\\' ? 2 : 1;
            if (depth == 1)
                body += text.mid(i, end - i + 1);
            i = end;
        } else if (c == u'{') {
            ++depth;
        } else if (c == u'}') {
            --depth;
        } else if (depth == 1) {
            body += c;
        }
    }
    return {body, text.mid(open + 1, i - open - 1)};
}

// Each match of the pattern in the views, with the file's text and where it is ("file:line").
void forEachMatch(const QRegularExpression& pattern,
                  const std::function<void(const QString& text, const QRegularExpressionMatch& found,
                                           const std::string& where)>& visit)
{
    QDirIterator it(sourceRoot + QStringLiteral("/Vesmar"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << path.toStdString() << " does not read";
            continue;
        }
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = pattern.globalMatch(text); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            const qsizetype line = text.left(found.capturedStart()).count(u'\n') + 1;
            visit(text, found, QDir(sourceRoot).relativeFilePath(path).toStdString() + ":" + std::to_string(line));
        }
    }
}

TEST(ViewTexts, EveryTextThatMayShowDataIsPlain)
{
    static const QRegularExpression element(QStringLiteral(R"re(\b(Label|Text|TextEdit|TextArea|CheckBox|RadioButton|Switch|MenuItem|TabButton)\s*\{)re"));
    // A fixed text: a literal or one text ID, nothing from outside.
    static const QRegularExpression fixedText(
        QStringLiteral(R"re(\btext\s*:\s*(?:"[^"]*"|qsTrId\("[^"]+"\))\s*(?:;|\n|$))re"));
    int checked = 0;
    forEachMatch(element, [&](const QString& text, const QRegularExpressionMatch& found, const std::string& where) {
        const Block body = block(text, found.capturedEnd() - 1);
        ++checked;
        // A control may draw its label with a plain text of its own.
        const bool ownLabel = body.own.contains(QStringLiteral("contentItem"))
                              && body.whole.contains(QStringLiteral("textFormat"));
        if (body.own.contains(QStringLiteral("textFormat")) || ownLabel || fixedText.match(body.own).hasMatch())
            return;
        ADD_FAILURE() << where << ": " << found.captured(1).toStdString() << " without textFormat";
    });
    EXPECT_GT(checked, 50);
}

// The style draws a drop-down list's entries in the automatic format: every drop-down list
// of the views draws them with the plain menu entry, whatever its entries are now.
TEST(ViewTexts, EveryDropDownListDrawsPlainEntries)
{
    static const QRegularExpression comboBox(QStringLiteral(R"re(\bComboBox\s*\{)re"));
    static const QRegularExpression plainDelegate(QStringLiteral(R"re(\bdelegate\s*:\s*PlainMenuItem\s*\{)re"));
    int checked = 0;
    forEachMatch(comboBox, [&](const QString& text, const QRegularExpressionMatch& found, const std::string& where) {
        ++checked;
        if (!plainDelegate.match(block(text, found.capturedEnd() - 1).whole).hasMatch())
            ADD_FAILURE() << where << ": a drop-down list without PlainMenuItem entries";
    });
    EXPECT_GT(checked, 0);
}

// The style's tooltip draws its text in the automatic format: every tooltip of the views is
// the shared plain one, whatever it shows now, since a fixed help text may one day carry a name.
TEST(ViewTexts, EveryToolTipIsThePlainOne)
{
    static const QRegularExpression styleTip(QStringLiteral(R"re(\bToolTip\s*(?:\.|\{))re"));
    forEachMatch(styleTip, [](const QString&, const QRegularExpressionMatch&, const std::string& where) {
        if (where.find("/PlainToolTip.qml:") == std::string::npos)
            ADD_FAILURE() << where << ": the style's tooltip; use PlainToolTip";
    });
}

} // namespace
