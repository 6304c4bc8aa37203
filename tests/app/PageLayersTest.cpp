// The application's layers hold in the sources: a page knows only its own folder,
// pages/shared and texts/ (and the libraries below); pages/shared and texts/ know no page;
// only the shell (app/, qml/) and the screenshot tour know every page. The C++ says so by its
// includes, the QML by the type names it uses, which the resources flatten into one folder:
// there a type is known by its file's base name alone, so two files may not share one.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString viewsRoot = QDir::cleanPath(QStringLiteral(VESMAR_TEST_FIXTURES "/../../Vesmar"));

// The layer a file of the application belongs to: "pages/<page>", "pages/shared", "texts",
// or the shell's and the tour's folder, which may use everything.
QString layerOf(const QString& relativePath)
{
    const QStringList parts = relativePath.split(u'/');
    if (parts.size() > 2 && parts[0] == QLatin1String("pages"))
        return parts[0] + u'/' + parts[1];
    return parts[0];
}

bool mayUse(const QString& user, const QString& used)
{
    if (!user.startsWith(QLatin1String("pages/")) && user != QLatin1String("texts"))
        return true;
    if (used == user || used == QLatin1String("texts"))
        return true;
    return used == QLatin1String("pages/shared") && user != QLatin1String("texts");
}

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << path.toStdString() << " does not read";
    return QString::fromUtf8(file.readAll());
}

// Each source of the application with its path below Vesmar/.
QHash<QString, QString> sources(const QStringList& patterns)
{
    QHash<QString, QString> found;
    QDirIterator it(viewsRoot, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        found.insert(QDir(viewsRoot).relativeFilePath(path), readText(path));
    }
    return found;
}

// The text without comments, and with each string literal emptied.
QString code(const QString& text)
{
    static const QRegularExpression noise(QStringLiteral(R"re(//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*')re"),
                                          QRegularExpression::DotMatchesEverythingOption);
    return QString(text).replace(noise, QStringLiteral("\"\""));
}

TEST(PageLayers, IncludesStayWithinTheirLayer)
{
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s*"((?:pages/[^/"]+|app|texts|Screenshots)/[^"]+)")re"),
                                            QRegularExpression::MultilineOption);
    const auto files = sources({QStringLiteral("*.cpp"), QStringLiteral("*.h")});
    for (auto file = files.begin(); file != files.end(); ++file)
        for (auto match = include.globalMatch(file.value()); match.hasNext();) {
            const QString target = match.next().captured(1);
            EXPECT_TRUE(mayUse(layerOf(file.key()), layerOf(target))) << file.key().toStdString() << " includes "
                                                                      << target.toStdString();
        }
    EXPECT_GT(files.size(), 100);
}

TEST(PageLayers, ViewsUseOnlyTheTypesOfTheirLayer)
{
    const auto files = sources({QStringLiteral("*.qml")});
    QHash<QString, QString> typeFile; // type name -> the file that defines it
    for (auto file = files.begin(); file != files.end(); ++file) {
        const QString type = QFileInfo(file.key()).completeBaseName();
        if (typeFile.contains(type))
            ADD_FAILURE() << file.key().toStdString() << " and " << typeFile[type].toStdString()
                          << " both define " << type.toStdString();
        typeFile.insert(type, file.key());
    }
    for (auto file = files.begin(); file != files.end(); ++file) {
        const QString text = code(file.value());
        for (auto type = typeFile.begin(); type != typeFile.end(); ++type) {
            if (mayUse(layerOf(file.key()), layerOf(type.value())))
                continue;
            const QRegularExpression use(QStringLiteral("\\b%1\\b").arg(type.key()));
            EXPECT_FALSE(use.match(text).hasMatch()) << file.key().toStdString() << " uses " << type.key().toStdString()
                                                     << " of " << type.value().toStdString();
        }
    }
    EXPECT_GT(files.size(), 50);
}

} // namespace
