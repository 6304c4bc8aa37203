/*
 * Supplies the fixed date and folder paths for the staged screens. The home folder comes from one
 * place, demoHome, and the documents and synced folders are built on it, so useDemoHome has to be
 * called before these paths are handed out.
 */
#include "Screenshots/DemoValues.h"

namespace vesmar::Screenshots {

QDateTime demoDate(int hour, int minute)
{
    return QDateTime(QDate(2026, 12, 4), QTime(hour, minute), Qt::LocalTime);
}

namespace {
QString& fixedHome()
{
    static QString path;
    return path;
}
} // namespace

QString demoHome(const QString& work)
{
    // With no home set, a work folder /tmp/w gives /tmp/w/home.
    return fixedHome().isEmpty() ? work + QStringLiteral("/home") : fixedHome();
}

void useDemoHome(const QString& path)
{
    fixedHome() = path;
}

MeetingsFolder::Environment demoFolders(const QString& work)
{
    MeetingsFolder::Environment folders;
    folders.home = demoHome(work);
    folders.documents = demoHome(work) + QStringLiteral("/Documents");
    folders.externalRoots = {QStringLiteral("/media/ola"), QStringLiteral("/run/media/ola"), QStringLiteral("/mnt")};
    folders.deviceNumber = &MeetingsFolder::deviceNumber;
    return folders;
}

QString externalFolder()
{
    return QStringLiteral("/media/ola/Archiwum/Vesmar");
}

QString syncedFolder(const QString& work)
{
    return demoHome(work) + QStringLiteral("/Dropbox/Meetings");
}

} // namespace vesmar::Screenshots
