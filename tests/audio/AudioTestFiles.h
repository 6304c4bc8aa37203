#pragma once

#include "audio/WAVWriter.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <vector>

namespace vesmar::test {

inline QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// One of the system's own WAV files, written by its writer.
inline void writeAppWAV(const QString& path, const std::vector<float>& samples)
{
    auto writer = WAVWriter::create(path);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->append(samples));
    ASSERT_TRUE(writer->finish());
}

} // namespace vesmar::test
