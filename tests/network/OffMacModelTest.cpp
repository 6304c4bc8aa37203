/*
 * Pins the rules for models that run on another computer, from the address a user may save to the
 * warnings silenced for it. The tests work on values alone and need no server. Data takes one path
 * through them: OffMacModel::make checks name, place, label and address, SendRequest::make joins
 * the model to a payload and a duration, and SendWarning and SilencedModel are built from that
 * request. The silence key ties the last two steps together, since it decides which stored entries
 * count as the same.
 */
#include "network/OffMacModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vesmar;

namespace {

// Unwraps the result of make without a check, so it suits only arguments that make accepts; tests
// of refusals call make directly. The defaults form a valid own server, so a test passes just the
// part it varies.
OffMacModel model(const char* address = "http://10.0.0.2:8080", const char* name = "whisper-large",
                  const char* label = "Box", OffMacPlace place = OffMacPlace::ownServer)
{
    return OffMacModel::make(QString::fromLatin1(name), place, QString::fromLatin1(label), QUrl(address)).value();
}

} // namespace

TEST(OffMacPlace, AddressRules)
{
    struct Case {
        const char* address;
        bool ownServer;
        bool cloud;
    } cases[] = {
        {"http://nas:8080", true, false},          {"http://box.local", true, false},
        {"http://box.local.", true, false},        {"http://192.168.1.20", true, false},
        {"http://10.1.2.3", true, false},          {"http://172.20.0.1", true, false},
        {"http://169.254.3.4", true, false},       {"http://[fe80::1]", true, false},
        {"http://[fd00::5]:8080", true, false},    {"http://[::ffff:192.168.0.9]", true, false},
        {"http://localhost:8080", true, false},    {"http://127.0.0.1", true, false},
        {"http://[::1]", true, false},             {"HTTP://nas", true, false},
        // Any IP literal is saved; the transport refuses those off the local network.
        {"http://192.0.2.10", true, false},        {"http://8.8.8.8", true, false},
        {"http://172.32.0.1", true, false},        {"http://[2001:db8::1]", true, false},
        {"http://134744072", true, false},         {"http://100.64.1.2", true, false},
        {"http://example.com", false, false},      {"http://a.example.local.com", false, false},
        {"https://example.com", true, true},       {"https://8.8.8.8:8443/v1", true, true},
        {"ftp://nas", false, false},               {"nas:8080", false, false},
        {"https://u@example.com", false, false},   {"https://u:p@example.com", false, false},
        {"https://example.com/?a=1", false, false}, {"https://example.com/#x", false, false},
        {"https://example.com/?", false, false},   {"https:///path", false, false},
    };
    for (const auto& c : cases) {
        const QUrl url(QString::fromLatin1(c.address));
        EXPECT_EQ(OffMacPlace(OffMacPlace::ownServer).accepts(url), c.ownServer) << c.address;
        EXPECT_EQ(OffMacPlace(OffMacPlace::cloud).accepts(url), c.cloud) << c.address;
    }
}

TEST(OffMacPlace, PlainHTTPIsSentOnlyToTheLocalNetwork)
{
    struct Case {
        const char* address;
        bool sent;
    } cases[] = {
        {"http://nas:8080", true},        {"http://box.local", true},         {"http://192.168.1.20", true},
        {"http://10.1.2.3", true},        {"http://172.20.0.1", true},        {"http://169.254.3.4", true},
        {"http://100.64.0.1", true},      {"http://100.127.255.254", true},   {"http://[fd00::5]:8080", true},
        {"http://[fe80::1]", true},       {"http://[::ffff:100.100.1.1]", true}, {"http://127.0.0.1", true},
        {"http://[::1]", true},           {"http://100.63.255.255", false},   {"http://100.128.0.1", false},
        {"http://192.0.2.10", false},     {"http://8.8.8.8", false},          {"http://172.32.0.1", false},
        {"http://[2001:db8::1]", false},  {"http://134744072", false},        {"http://example.com", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OffMacPlace::sendsPlainHTTP(QUrl(QString::fromLatin1(c.address))), c.sent) << c.address;
}

TEST(OffMacModel, Construction)
{
    // Whitespace around the name and the label is cut before they are kept, line breaks included.
    EXPECT_EQ(model("http://10.0.0.2:8080", "  m  ", " Box\n").name, QStringLiteral("m"));
    EXPECT_EQ(model("http://10.0.0.2:8080", "  m  ", " Box\n").label, QStringLiteral("Box"));
    for (const char* address : {"http://localhost:8080", "http://127.0.0.1", "http://[::1]"})
        EXPECT_FALSE(OffMacModel::make("m", OffMacPlace::ownServer, "Box", QUrl(address))) << address;
    // A name that a lookup decides is not this computer: a model there is off it, so sending to it warns.
    // "127.0.0.1." is such a name, not an address, so it takes no plain http.
    for (const char* address : {"http://localhost.:8080", "http://LOCALHOST.:8080", "https://127.0.0.1.:8080"})
        EXPECT_TRUE(OffMacModel::make("m", OffMacPlace::ownServer, "Box", QUrl(address))) << address;
    EXPECT_FALSE(OffMacModel::make("m", OffMacPlace::ownServer, "Box", QUrl("http://127.0.0.1.:8080")));
    // Emptiness is judged after the trimming, so a name or label of whitespace alone is refused.
    EXPECT_FALSE(OffMacModel::make(" \n", OffMacPlace::ownServer, "Box", QUrl("http://nas")));
    EXPECT_FALSE(OffMacModel::make("m", OffMacPlace::ownServer, "  ", QUrl("http://nas")));

    // The record keeps the place as the word "server" and the address as it was given, with no
    // slash added at the end.
    const MeetingRecord::Model record = model().recordModel(QStringLiteral("MIT"), QStringLiteral("A"));
    EXPECT_EQ(record.name, QStringLiteral("whisper-large"));
    EXPECT_EQ(record.place(), QStringLiteral("server"));
    EXPECT_EQ(record.address(), QStringLiteral("http://10.0.0.2:8080"));

    // NaN compares false with everything, so a check for values below zero alone would let it
    // through.
    const double bad[] = {-0.5, std::numeric_limits<double>::infinity(), std::nan("")};
    for (double d : bad)
        EXPECT_FALSE(SendRequest::make(model(), SendRequest::Recording{}, d)) << d;
    EXPECT_TRUE(SendRequest::make(model(), SendRequest::Recording{}, 0.0));
    // Negative zero equals zero in a comparison, so it must pass; a test of the sign bit would
    // refuse it.
    EXPECT_TRUE(SendRequest::make(model(), SendRequest::Recording{}, -0.0));
}

TEST(SendWarnings, KeysAndWarnings)
{
    const SendRequest recording = *SendRequest::make(model(), SendRequest::Recording{}, 60);
    const SendRequest text = *SendRequest::make(model(), SendRequest::TranscriptText{QStringLiteral("summary")}, 60);
    // The key joins place, payload, address and name with spaces. Silenced warnings are matched by
    // this text, so a change to its form would bring back warnings already silenced.
    EXPECT_EQ(recording.silenceKey(), QStringLiteral("server recording http://10.0.0.2:8080 whisper-large"));
    // Silencing the warning for recordings must not silence it for text sent to the same model.
    EXPECT_NE(text.silenceKey(), recording.silenceKey());
    EXPECT_EQ(SilencedModel(recording).silenceKey(), recording.silenceKey());
    // Another label and a duration of 1 instead of 60 leave the key as it was: neither is part of
    // it.
    EXPECT_EQ(SilencedModel(*SendRequest::make(model("http://10.0.0.2:8080", "whisper-large", "Other"),
                                               SendRequest::Recording{}, 1))
                  .silenceKey(),
              recording.silenceKey());

    // The request sends text, so the recording itself stays here; the warning for a recording says
    // the opposite.
    const SendWarning warning(text);
    EXPECT_TRUE(warning.recordingStaysOnThisMac);
    EXPECT_FALSE(SendWarning(recording).recordingStaysOnThisMac);
    EXPECT_EQ(warning.model, QStringLiteral("whisper-large \u00B7 Box"));
    EXPECT_EQ(warning.address, QStringLiteral("http://10.0.0.2:8080"));
}

TEST(SilencedModel, StoredList)
{
    EXPECT_EQ(SilencedModel::storeList({}), QStringLiteral("[]"));
    const std::vector<SilencedModel> list{
        SilencedModel(*SendRequest::make(model(), SendRequest::Recording{}, 1)),
        SilencedModel(*SendRequest::make(model("https://api.example.com/v1", "gpt", "Cloud", OffMacPlace::cloud),
                                         SendRequest::TranscriptText{}, 1)),
    };
    // One entry of each place and payload goes through the round trip, and the comparison below
    // also covers their order.
    const auto stored = SilencedModel::storeList(list);
    ASSERT_TRUE(stored);
    // Fixes the written form: the address comes before the label, and slashes are escaped as "\/".
    EXPECT_TRUE(stored->startsWith(QStringLiteral("[{\"address\":\"http:\\/\\/10.0.0.2:8080\",\"label\":\"Box\",")));
    EXPECT_EQ(SilencedModel::readList(stored), list);

    // A missing list and an unreadable one both read as empty instead of failing.
    EXPECT_TRUE(SilencedModel::readList(std::nullopt).empty());
    EXPECT_TRUE(SilencedModel::readList(QStringLiteral("not json")).empty());
    const QString valid = QStringLiteral(
        R"({"address":"http://nas:1","label":"Box","name":"m","payload":"text","place":"server"})");
    // Differs from the valid entry in its label alone, so both have the same key and count as
    // duplicates.
    const QString sameButLabel = QStringLiteral(
        R"({"address":"http://nas:1","label":"Other","name":"m","payload":"text","place":"server"})");
    // Each entry breaks one rule: not an object, an unknown place, a label with a space in front,
    // an address on this computer, no payload. The label shows that reading refuses untrimmed
    // text, where make would trim it.
    const QString badEntries[] = {
        QStringLiteral("3"),
        QStringLiteral(R"({"address":"http://nas:1","label":"Box","name":"m","payload":"text","place":"moon"})"),
        QStringLiteral(R"({"address":"http://nas:1","label":" Box","name":"m","payload":"text","place":"server"})"),
        QStringLiteral(R"({"address":"http://localhost:1","label":"Box","name":"m","payload":"text","place":"server"})"),
        QStringLiteral(R"({"address":"http://nas:1","label":"Box","name":"m","place":"server"})"),
    };
    // The good entry comes first and the bad ones follow, so the test shows that a bad entry is
    // dropped by itself and does not cost the rest of the list.
    QString text = QStringLiteral("[") + valid + QLatin1Char(',') + sameButLabel;
    for (const QString& bad : badEntries)
        text += QLatin1Char(',') + bad;
    text += QLatin1Char(']');
    const auto read = SilencedModel::readList(text);
    // Seven entries go in and one comes out: five are invalid, and of the two duplicates the first
    // is kept, hence the label "Box". The assertion stops the test before read[0] could reach into
    // an empty list.
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].label, QStringLiteral("Box"));
}
