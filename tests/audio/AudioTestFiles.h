#pragma once

#include "audio/WAVWriter.h"
#include "meetings/MeetingTestFiles.h"

#include <QString>

#include <gtest/gtest.h>

#include <vector>

namespace vesmar::test {

// One of the system's own WAV files, written by its writer.
inline void writeAppWAV(const QString& path, const std::vector<float>& samples)
{
    auto writer = WAVWriter::create(path);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->append(samples));
    ASSERT_TRUE(writer->finish());
}

} // namespace vesmar::test
