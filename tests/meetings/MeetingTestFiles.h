#pragma once

#include "audio/WAVWriter.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace vesmar::test {

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes = {})
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// One of the system's WAV files: its header and the given number of silent samples.
inline QByteArray appWav(qint64 samples)
{
    const WAVWriter::Header header = WAVWriter::header(static_cast<std::uint32_t>(samples * 2));
    QByteArray bytes(reinterpret_cast<const char*>(header.data()), WAVWriter::headerSize);
    bytes.append(QByteArray(samples * 2, '\0'));
    return bytes;
}

} // namespace vesmar::test
