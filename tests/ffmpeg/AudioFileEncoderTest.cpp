// AAC written at its bit rate: fill that decoders skip, a new encoder after digital silence,
// and an encoder that cannot be steered.
#include "ffmpeg/FFmpegAudioCoding.h"
#include "ffmpeg/M4AEncoder.h"
#include "importing/ImportTestFiles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace vesmar;
using namespace vesmar::test;

namespace {

struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;

struct ContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using Context = std::unique_ptr<AVCodecContext, ContextFree>;

// A tone under noise, straight from FFmpeg's AAC encoder at 32 kbit/s, and the encoder's
// stream header for a decoder.
struct Encoded {
    std::vector<Packet> packets;
    std::vector<std::uint8_t> header;
};

Encoded aacPackets(int frames)
{
    quietFFmpegLog();
    Encoded encoded;
    Context c(avcodec_alloc_context3(avcodec_find_encoder_by_name("aac")));
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = 16000;
    c->bit_rate = 32000;
    av_channel_layout_default(&c->ch_layout, 1);
    c->time_base = AVRational{1, 16000};
    EXPECT_EQ(avcodec_open2(c.get(), c->codec, nullptr), 0);
    encoded.header.assign(c->extradata, c->extradata + c->extradata_size);
    std::minstd_rand random(7);
    AVFrame* frame = av_frame_alloc();
    Packet packet(av_packet_alloc());
    for (int i = 0; i <= frames; ++i) {
        if (i < frames) {
            av_frame_unref(frame);
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->sample_rate = 16000;
            frame->nb_samples = c->frame_size;
            av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
            EXPECT_EQ(av_frame_get_buffer(frame, 0), 0);
            auto* samples = reinterpret_cast<float*>(frame->data[0]);
            for (int j = 0; j < frame->nb_samples; ++j) {
                const double t = double(i * frame->nb_samples + j) / 16000;
                samples[j] = float(0.2 * std::sin(2 * M_PI * 440 * t) + 0.02 * (double(random()) / random.max() - 0.5));
            }
            frame->pts = std::int64_t(i) * frame->nb_samples;
        }
        EXPECT_EQ(avcodec_send_frame(c.get(), i < frames ? frame : nullptr), 0);
        while (avcodec_receive_packet(c.get(), packet.get()) == 0) {
            encoded.packets.emplace_back(av_packet_alloc());
            av_packet_move_ref(encoded.packets.back().get(), packet.get());
        }
    }
    av_frame_free(&frame);
    return encoded;
}

// The samples FFmpeg's AAC decoder makes of the packets.
std::vector<float> decoded(const Encoded& encoded, const std::vector<Packet>& packets)
{
    Context c(avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_AAC)));
    c->extradata = static_cast<std::uint8_t*>(av_mallocz(encoded.header.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::copy(encoded.header.begin(), encoded.header.end(), c->extradata);
    c->extradata_size = int(encoded.header.size());
    EXPECT_EQ(avcodec_open2(c.get(), c->codec, nullptr), 0);
    std::vector<float> samples;
    AVFrame* frame = av_frame_alloc();
    for (const Packet& p : packets) {
        EXPECT_EQ(avcodec_send_packet(c.get(), p.get()), 0);
        while (avcodec_receive_frame(c.get(), frame) == 0) {
            const auto* plane = reinterpret_cast<const float*>(frame->data[0]);
            samples.insert(samples.end(), plane, plane + frame->nb_samples);
        }
    }
    av_frame_free(&frame);
    return samples;
}

std::vector<Packet> copies(const std::vector<Packet>& packets)
{
    std::vector<Packet> out;
    for (const Packet& p : packets)
        out.emplace_back(av_packet_clone(p.get()));
    return out;
}

double rms(const std::vector<float>& samples, std::size_t from, std::size_t count)
{
    double energy = 0;
    for (std::size_t i = from; i < from + count; ++i)
        energy += double(samples[i]) * samples[i];
    return std::sqrt(energy / double(count));
}

std::vector<float> readAll(const QString& path)
{
    std::vector<float> all;
    auto reader = FFmpegAudioCoding().openConverted(path);
    EXPECT_TRUE(reader);
    if (!reader)
        return all;
    while (auto chunk = (*reader)->read(64000)) {
        if (!*chunk)
            break;
        all.insert(all.end(), (*chunk)->begin(), (*chunk)->end());
    }
    return all;
}

} // namespace

// Fill of any length, in one element or several, leaves every sample the decoder makes as it
// was; a frame that does not end as an AAC frame ends, or holds the bytes already, is left.
TEST(AudioFileEncoder, PaddedFramesDecodeAsTheyWere)
{
    const Encoded encoded = aacPackets(24);
    ASSERT_GT(encoded.packets.size(), 20u);
    const std::vector<float> plain = decoded(encoded, encoded.packets);
    ASSERT_FALSE(plain.empty());
    // One byte more; the most a short count and the least a long one holds; beyond one element.
    for (int added : {1, 2, 14, 15, 16, 17, 18, 300, 768}) {
        SCOPED_TRACE(added);
        std::vector<Packet> padded = copies(encoded.packets);
        for (Packet& p : padded) {
            const int bytes = std::min(768, p->size + added);
            ASSERT_TRUE(padAacFrame(*p, bytes)) << p->size;
            EXPECT_EQ(p->size, bytes);
        }
        EXPECT_TRUE(decoded(encoded, padded) == plain);
    }

    const std::vector<std::vector<std::uint8_t>> refused{{0x12, 0x34, 0x01}, {0x00, 0x00}};
    for (const auto& bytes : refused) {
        Packet p(av_packet_alloc());
        ASSERT_EQ(av_new_packet(p.get(), int(bytes.size())), 0);
        std::copy(bytes.begin(), bytes.end(), p->data);
        EXPECT_FALSE(padAacFrame(*p, 100));
        EXPECT_EQ(std::vector<std::uint8_t>(p->data, p->data + p->size), bytes);
    }
    Packet whole(av_packet_clone(encoded.packets[5].get()));
    EXPECT_FALSE(padAacFrame(*whole, whole->size));
    EXPECT_EQ(whole->size, encoded.packets[5]->size);
}

// The fill is read back bit by bit as ISO 14496-3 lays it out: after what the frame held,
// fill elements (ID_FIL, a count, 15 escaped by 8 bits more) whose payload is a fill-data
// extension (type 0001, nibble 0000, then bytes of 10100101), then the end element and zeros.
TEST(AudioFileEncoder, FillIsWrittenAsFillDataExtensions)
{
    struct Frame {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int keptBits; // what stands before the end element
    };
    const Frame frames[] = {
        {"an end element alone", {0xE0}, 0},
        {"four bits before it", {0xBE}, 4}, // 1011, then 111 and a zero
    };
    for (const Frame& frame : frames) {
        for (int bytes : {2, 3, 16, 17, 18, 140, 300, 768}) {
            SCOPED_TRACE(std::string(frame.name) + ", " + std::to_string(bytes) + " bytes");
            Packet p(av_packet_alloc());
            ASSERT_EQ(av_new_packet(p.get(), int(frame.bytes.size())), 0);
            std::copy(frame.bytes.begin(), frame.bytes.end(), p->data);
            ASSERT_TRUE(padAacFrame(*p, bytes));
            ASSERT_EQ(p->size, bytes);
            std::int64_t at = 0;
            const auto read = [&p, &at](int bits) {
                unsigned value = 0;
                for (int i = 0; i < bits; ++i, ++at)
                    value = value << 1 | ((p->data[at / 8] >> (7 - at % 8)) & 1);
                return value;
            };
            EXPECT_EQ(read(frame.keptBits), unsigned(frame.bytes[0] >> (8 - frame.keptBits)));
            int elements = 0;
            unsigned id = read(3);
            for (; id == 6 && at < std::int64_t(bytes) * 8; id = read(3), ++elements) {
                int count = int(read(4));
                if (count == 15)
                    count += int(read(8)) - 1;
                if (count == 0)
                    continue;
                EXPECT_EQ(read(4), 1u) << "extension type of element " << elements;
                EXPECT_EQ(read(4), 0u) << "fill nibble of element " << elements;
                for (int i = 1; i < count; ++i)
                    ASSERT_EQ(read(8), 0xA5u) << "byte " << i << " of element " << elements;
            }
            EXPECT_GT(elements, 0);
            EXPECT_EQ(id, 7u) << "the end element";
            // What follows it aligns the frame with zeros.
            while (at < std::int64_t(bytes) * 8)
                ASSERT_EQ(read(1), 0u) << "bit " << at - 1;
            EXPECT_EQ(at, std::int64_t(bytes) * 8);
        }
    }
}

// After digital silence a new encoder takes over: the file keeps its length, its silence stays
// silent and each tone comes back where it was and as loud.
TEST(AudioFileEncoder, SoundAfterDigitalSilenceStaysInPlace)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tones.m4a"));
    std::vector<float> samples;
    const auto tone = [&samples](double seconds, double frequency) {
        for (std::size_t i = 0, n = std::size_t(seconds * 16000); i < n; ++i)
            samples.push_back(float(0.3 * std::sin(2 * M_PI * frequency * double(i) / 16000)));
    };
    const auto silence = [&samples](double seconds) { samples.resize(samples.size() + std::size_t(seconds * 16000)); };
    tone(1, 440);
    silence(0.5);
    tone(1, 660);
    silence(0.3);
    tone(0.7, 550);
    ASSERT_TRUE(writeAudioFile(file, {"ipod", "aac", 16000, 1, 32000}, samples));
    const std::vector<float> back = readAll(file);
    ASSERT_EQ(back.size(), samples.size());
    const auto silent = [&samples](std::size_t from, std::size_t count) {
        return std::all_of(samples.begin() + std::ptrdiff_t(from), samples.begin() + std::ptrdiff_t(from + count),
                           [](float v) { return v == 0; });
    };
    // Blocks whose neighbours are alike: the coding of an edge reaches a block either side.
    for (std::size_t from = 1024; from + 2048 <= samples.size(); from += 1024) {
        SCOPED_TRACE(from);
        if (silent(from - 1024, 3072)) {
            EXPECT_LT(rms(back, from, 1024), 1e-4);
        } else if (rms(samples, from - 1024, 1024) > 0.1 && rms(samples, from, 1024) > 0.1 &&
                   rms(samples, from + 1024, 1024) > 0.1) {
            EXPECT_NEAR(rms(back, from, 1024) / rms(samples, from, 1024), 1, 0.2);
        }
    }
}

// Where the encoder does not read the bit rate for each frame, it is given less throughout and
// the file still takes its bit rate, no frame below half of it.
TEST(AudioFileEncoder, AnEncoderThatCannotBeSteeredStillKeepsTheBitRate)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("speech.m4a"));
    struct Case {
        const char* name;
        double pause;
        float noiseFloor;
    };
    const Case cases[] = {
        {"pauses of digital silence", 0.4, 0},
        {"long pauses of digital silence", 1.5, 0},
        {"pauses of faint noise", 0.4, 0.00003f},
    };
    const std::int64_t budget = 64 * 32000 / 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file);
        const auto speech = speechLike(64, c.pause, 0.3f, c.noiseFloor);
        ASSERT_TRUE(writeAudioFile(file, {"ipod", "aac", 16000, 1, 32000, false}, speech));
        const std::int64_t written = QFileInfo(file).size();
        EXPECT_LE(written, budget + budget / 50);
        EXPECT_GE(written, budget - budget / 50);
        const std::vector<int> sizes = packetSizes(file);
        ASSERT_FALSE(sizes.empty());
        EXPECT_GE(std::ranges::min(sizes), 128);
    }
}
