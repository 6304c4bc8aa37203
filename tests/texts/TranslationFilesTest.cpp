// The two translation files and the sources agree: the same IDs with the same placeholders
// in both languages, and every ID the C++ and QML sources use present in both.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

const QString sourceRoot = QDir::cleanPath(QStringLiteral(VESMAR_TEST_FIXTURES "/../.."));

struct Message {
    QStringList forms;
    QString comment;
};

QMap<QString, Message> readTs(const QString& path)
{
    QMap<QString, Message> messages;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    QString id;
    bool numerus = false;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"message") {
                id = xml.attributes().value(QStringLiteral("id")).toString();
                numerus = xml.attributes().value(QStringLiteral("numerus")) == u"yes";
                message = {};
            } else if (xml.name() == u"extracomment" || xml.name() == u"comment") {
                message.comment = xml.readElementText();
            } else if (xml.name() == u"numerusform") {
                message.forms.append(xml.readElementText());
            } else if (xml.name() == u"translation") {
                const bool unfinished = xml.attributes().value(QStringLiteral("type")) == u"unfinished";
                EXPECT_FALSE(unfinished) << id.toStdString();
                // Numerus translations hold their forms as children, read above.
                if (!numerus)
                    message.forms.append(xml.readElementText());
            }
        } else if (xml.isEndElement() && xml.name() == u"message") {
            EXPECT_FALSE(messages.contains(id)) << "duplicate " << id.toStdString();
            messages.insert(id, message);
        }
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return messages;
}

QSet<QString> placeholders(const QString& text)
{
    static const QRegularExpression placeholder(QStringLiteral("%(\\d+)"));
    QSet<QString> found;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured(0));
    return found;
}

// IDs the sources name literally: in lookup calls anywhere, and every dotted literal of the
// text layer (the message builders keep their keys in tables).
QSet<QString> idsUsedInSources()
{
    static const QRegularExpression call(QStringLiteral(
        R"re(\b(?:qtTrId|qsTrId|QT_TRID_NOOP|QT_TRID_N_NOOP|localizedText|localizedFormat|localizedCount)\s*\(\s*(?:QStringLiteral\(|u)?"([^"]+)"(?:\)?\s*,\s*(?:QStringLiteral\(|u)?"([a-z][^"]*)")?)re"));
    static const QRegularExpression dotted(QStringLiteral(R"re("([a-z][A-Za-z0-9]*(?:\.[a-z][A-Za-z0-9]*)+)")re"));
    QSet<QString> ids;
    QDirIterator it(sourceRoot + QStringLiteral("/Vesmar"), {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.qml")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        // Text IDs are dotted keys; a second literal is an ID only when it is one too
        // (localizedCount's "Many" key, not some other argument).
        static const QRegularExpression key(QStringLiteral(R"re(^[a-z][A-Za-z0-9]*(\.[A-Za-z0-9]+)+$)re"));
        for (auto match = call.globalMatch(text); match.hasNext();) {
            const auto m = match.next();
            for (const int group : {1, 2}) {
                if (m.hasCaptured(group) && key.match(m.captured(group)).hasMatch())
                    ids.insert(m.captured(group));
            }
        }
        if (path.contains(QStringLiteral("/Vesmar/texts/"))) {
            for (auto match = dotted.globalMatch(text); match.hasNext();)
                ids.insert(match.next().captured(1));
        }
    }
    return ids;
}

TEST(TranslationFiles, BothLanguagesHoldTheSameIdsAndPlaceholders)
{
    const auto en = readTs(sourceRoot + QStringLiteral("/resources/texts/vesmar_en.ts"));
    const auto pl = readTs(sourceRoot + QStringLiteral("/resources/texts/vesmar_pl.ts"));
    ASSERT_FALSE(en.isEmpty());
    EXPECT_EQ(QSet<QString>(en.keyBegin(), en.keyEnd()), QSet<QString>(pl.keyBegin(), pl.keyEnd()));

    for (auto it = en.begin(); it != en.end(); ++it) {
        const std::string id = it.key().toStdString();
        EXPECT_FALSE(it->comment.trimmed().isEmpty()) << id << " has no translator comment";
        if (!pl.contains(it.key()))
            continue;
        const Message& polish = pl[it.key()];
        ASSERT_FALSE(it->forms.isEmpty()) << id;
        ASSERT_FALSE(polish.forms.isEmpty()) << id;
        const auto expected = placeholders(it->forms.first());
        for (const QString& form : it->forms + polish.forms) {
            EXPECT_FALSE(form.trimmed().isEmpty()) << id << " has an empty text";
            EXPECT_EQ(placeholders(form), expected) << id << ": " << form.toStdString();
        }
        // English has two plural forms, Polish three (1, 2-4, 5 and more).
        if (it->forms.size() > 1 || polish.forms.size() > 1) {
            EXPECT_EQ(it->forms.size(), 2) << id;
            EXPECT_EQ(polish.forms.size(), 3) << id;
            // The count that picks the form is always the first argument.
            EXPECT_TRUE(expected.contains(QStringLiteral("%1"))) << id;
        }
    }
}

TEST(TranslationFiles, EveryIdTheSourcesUseExistsInBoth)
{
    const auto en = readTs(sourceRoot + QStringLiteral("/resources/texts/vesmar_en.ts"));
    const auto pl = readTs(sourceRoot + QStringLiteral("/resources/texts/vesmar_pl.ts"));
    const QSet<QString> used = idsUsedInSources();
    for (const QString& id : used) {
        EXPECT_TRUE(en.contains(id)) << id.toStdString() << " missing in English";
        EXPECT_TRUE(pl.contains(id)) << id.toStdString() << " missing in Polish";
    }
}

// A question about a named thing (a meeting, a knowledge base, a server, a model) gives the
// name in quotes: a name set in a Polish sentence bare stands in the nominative, where the
// question needs another case.
TEST(TranslationFiles, QuestionsQuoteTheNameTheyAskAbout)
{
    static const QRegularExpression namedArgument(QStringLiteral(R"re(%1: [^.,]*\b(name|label|title)\b)re"));
    const auto en = readTs(sourceRoot + QStringLiteral("/resources/texts/vesmar_en.ts"));
    const auto pl = readTs(sourceRoot + QStringLiteral("/resources/texts/vesmar_pl.ts"));
    int questions = 0;
    for (auto it = en.begin(); it != en.end(); ++it) {
        const QString& english = it->forms.value(0);
        if (!english.trimmed().endsWith(u'?') || !namedArgument.match(it->comment).hasMatch()
            || it->comment.contains(QStringLiteral("person")) || !pl.contains(it.key()))
            continue;
        ++questions;
        const std::string id = it.key().toStdString();
        EXPECT_TRUE(english.contains(QStringLiteral("\u201C%1\u201D"))) << id << ": " << english.toStdString();
        const QString polish = pl[it.key()].forms.value(0);
        EXPECT_TRUE(polish.contains(QStringLiteral("\u201E%1\u201D"))) << id << ": " << polish.toStdString();
    }
    EXPECT_GE(questions, 4);
}

// A text no view or message builder names any more is dead weight for the translators. An ID
// counts as named when a source holds it as a literal, or holds the dotted prefix it is built
// from ("models.removeInUse." and the model's kind).
TEST(TranslationFiles, EveryIdInTheFilesIsUsed)
{
    static const QRegularExpression literal(QStringLiteral(R"re("([a-z][A-Za-z0-9]*(?:\.[A-Za-z0-9]+)*\.?)")re"));
    QSet<QString> named;
    QStringList prefixes;
    QDirIterator it(sourceRoot + QStringLiteral("/Vesmar"), {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.qml")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = literal.globalMatch(text); match.hasNext();) {
            const QString found = match.next().captured(1);
            if (found.endsWith(u'.'))
                prefixes.append(found);
            else
                named.insert(found);
        }
    }
    const auto en = readTs(sourceRoot + QStringLiteral("/resources/texts/vesmar_en.ts"));
    ASSERT_FALSE(en.isEmpty());
    for (auto id = en.keyBegin(); id != en.keyEnd(); ++id) {
        const bool built = std::ranges::any_of(prefixes, [&](const QString& prefix) {
            return id->startsWith(prefix) && !id->mid(prefix.size()).contains(u'.');
        });
        EXPECT_TRUE(named.contains(*id) || built) << id->toStdString() << " is used nowhere";
    }
}

} // namespace
