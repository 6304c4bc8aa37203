#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace vesmar::test {

// A small tmpfs of its own, to fill up; only where the test may mount one (as root).
class SmallDisk {
public:
    explicit SmallDisk(const QString& path, const char* size = "size=256k") : path_(path)
    {
        QDir().mkpath(path);
        mounted_ = geteuid() == 0 &&
                   ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, size) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const QString& path() const { return path_; }
    // Fills the disk with one file but for about the given free bytes (whole pages).
    void fillBut(qint64 free) const
    {
        const int fd = ::open(QFile::encodeName(path_ + QStringLiteral("/filler")).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        const QByteArray page(4096, 'x');
        while (::write(fd, page.constData(), size_t(page.size())) == page.size()) {
        }
        const off_t size = ::lseek(fd, 0, SEEK_END);
        if (::ftruncate(fd, std::max<off_t>(0, size - off_t(free))) != 0)
            ADD_FAILURE() << "the filler cannot be cut";
        ::close(fd);
    }

private:
    QString path_;
    bool mounted_ = false;
};

} // namespace vesmar::test
