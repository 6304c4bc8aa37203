#include "ScriptedModel.h"

#include "extracts/ExtractWriter.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace vesmar;
using namespace vesmar::ExtractWriter;
using vesmar::test::ScriptedModel;

namespace {

const QString shortForm = QStringLiteral(
    "Answer with JSON only, in this form:\n{\"lines\": [{\"text\": \"...\", \"segment\": 12, \"quote\": \"...\", "
    "\"who\": \"...\", \"when\": \"...\"}]}\n\"who\" and \"when\" are for tasks only; leave them out when not known.");

TEST(ExtractPromptsTest, SummaryWithoutGoalSpeakersOrTitle)
{
    const QString expected =
        QStringLiteral("You prepare one extract from the transcript of a meeting. Write a summary of the meeting: what "
                       "was discussed and with what outcome, one point per line.\n"
                       "Write in Polish, the language of the meeting. Do not translate quotes.\n"
                       "The transcript is given as numbered segments, such as [12] text. For every line, give the "
                       "number of the segment it comes from and a quote of a few words copied exactly from that "
                       "segment.\n"
                       "Never write times. Do not invent anything the transcript does not say.\n"
                       "If the transcript holds nothing for this extract, answer with no lines.\n")
        + shortForm;
    EXPECT_EQ(systemPrompt(ExtractDefinition::summary(), std::nullopt, TranscriptLanguage::pl, false, false), expected);
}

TEST(ExtractPromptsTest, CustomWithGoalSpeakersAndTitle)
{
    const auto custom = *ExtractDefinition::custom(QStringLiteral("Risks"), QStringLiteral("List every risk."));
    const QString prompt = systemPrompt(custom, QStringLiteral("Decide the budget"), TranscriptLanguage::de, true, true);
    EXPECT_TRUE(prompt.startsWith(QStringLiteral(
        "You prepare one extract from the transcript of a meeting. Prepare the extract named \"Risks\" as the user "
        "asks: List every risk.\nThe user's goal for this meeting: Decide the budget\nWrite the extract for that "
        "goal.\nWrite in German, ")));
    EXPECT_TRUE(prompt.contains(QStringLiteral(
        "segment.\nSome segments start with the name of who speaks, such as [12] Name: text. The name tells who "
        "speaks; it is not part of the segment's text, so never put it in a quote.\nNever write times.")));
    EXPECT_TRUE(prompt.endsWith(QStringLiteral(
        "answer with no lines.\nAlso give a short title for the whole meeting: a few words in German, naming what "
        "was discussed. Name the meeting after what was said in it, not after the user's goal. No date, no quotes.\n"
        "Answer with JSON only, in this form:\n{\"title\": \"...\", \"lines\": [{\"text\": \"...\", \"segment\": 12, "
        "\"quote\": \"...\", \"who\": \"...\", \"when\": \"...\"}]}\n\"who\" and \"when\" are for tasks only; leave "
        "them out when not known.")));
    EXPECT_EQ(languageName(QStringLiteral("xx")), QStringLiteral("xx"));
    EXPECT_EQ(languageName(TranscriptLanguage::uk), QStringLiteral("Ukrainian"));
}

TEST(ExtractPromptsTest, PartAndJoinPrompts)
{
    const QList<Segment> segments{{0, 1, " first "}, {1, 2, "second"}, {2, 3, "third"}, {3, 4, "fourth"}};
    const QList<std::optional<QString>> speakers{QStringLiteral("Ann"), std::nullopt, QString()};
    EXPECT_EQ(partPrompt(segments, speakers, Part{0, 4}, 1, 1),
              QStringLiteral("The transcript.\n[1] Ann: first\n[2] second\n[3] : third\n[4] fourth\n"));
    EXPECT_EQ(partPrompt(segments, speakers, Part{3, 4}, 3, 4),
              QStringLiteral("Part 3 of 4 of the transcript.\n[4] fourth\n"));

    const QList<Candidate> candidates{{"A line", 3, "the quote"}, {"No source", std::nullopt, std::nullopt}};
    const QString head = QStringLiteral(
        "These lines were prepared from the parts of one long meeting, in order. Join them into one extract: remove "
        "repeats, merge lines about the same thing, keep the order of the meeting. Keep each line's segment number "
        "and quote as given; do not make up new ones.\n- [3] A line (quote: \"the quote\")\n- [-] No source\n");
    EXPECT_EQ(joinPrompt(candidates, {}), head);
    EXPECT_EQ(joinPrompt(candidates, {"One", "Two"}),
              head + QStringLiteral("\nThe parts were given these titles, in order. Give one title for the whole "
                                    "meeting.\n- One\n- Two\n"));
}

TEST(ReplyParsingTest, RepliesAndTheirFailures)
{
    const struct {
        const char* reply;
        std::expected<Reply, ExtractsError> expected;
    } cases[] = {
        {"<think>{\"lines\": [{\"text\": \"no\"}]}</think>\n{\"title\": \"T\", \"lines\": [{\"text\": \"yes\"}]}",
         Reply{"T", {{"yes", std::nullopt, std::nullopt}}}},
        {"<think>only thinking</think>  \n", std::unexpected(ExtractsError::emptyReply())},
        {" \n\t", std::unexpected(ExtractsError::emptyReply())},
        {"Sure! Here it is: {\"lines\": [{\"text\": \"a\", \"segment\": \"[12]\", \"quote\": \" q \"}]} Hope it helps.",
         Reply{std::nullopt, {{"a", 12, "q"}}}},
        {"} no object {", std::unexpected(ExtractsError::unreadableReply("no JSON object"))},
        {"no braces", std::unexpected(ExtractsError::unreadableReply("no JSON object"))},
        {"{\"lines\": []}", Reply{}},
        {"{\"lines\": [{\"text\": \"a\", \"segment\": \"12a\"}, {\"text\": \"b\", \"segment\": 12.5}, "
         "{\"text\": \"c\", \"segment\": [1]}, {\"text\": \"d\", \"segment\": \" -3 \"}, {\"text\": 5}]}",
         Reply{std::nullopt, {{"a", std::nullopt, std::nullopt}, {"b", std::nullopt, std::nullopt},
                              {"c", std::nullopt, std::nullopt}, {"d", -3, std::nullopt}}}},
        {"{\"lines\": [{}, {\"text\": \" \"}, {\"quote\": \"q\"}]}",
         std::unexpected(ExtractsError::unreadableReply("no line of 3 has text"))},
        {"{\"title\": 3, \"lines\": [\"text\"]}",
         std::unexpected(ExtractsError::unreadableReply("JSON: DecodingError VesmarCore.Network.DecodingError 3"))},
        {"{\"lines\": {}}",
         std::unexpected(ExtractsError::unreadableReply("JSON: DecodingError VesmarCore.Network.DecodingError 3"))},
        {"{\"title\": \"x\"}",
         std::unexpected(ExtractsError::unreadableReply("JSON: DecodingError VesmarCore.Network.DecodingError 2"))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseReply(QString::fromUtf8(c.reply)), c.expected) << c.reply;

    const auto broken = parseReply(QStringLiteral("{\"lines\": [,]}"));
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().text.startsWith(QStringLiteral("JSON: JSONParseError"))) << broken.error().text.toStdString();
}

TEST(ReplyParsingTest, WhoAndWhenJoinTheText)
{
    const struct {
        AnswerLine line;
        std::optional<Candidate> expected;
    } cases[] = {
        {{"Send the offer", std::nullopt, std::nullopt, "Ann", "Friday"}, Candidate{"Ann \u2014 Send the offer (Friday)"}},
        {{"ann sends the offer by friday", 2, " ", "Ann", "Friday"}, Candidate{"ann sends the offer by friday", 2}},
        {{" \n", 1, "q", "Ann", std::nullopt}, std::nullopt},
        {{std::nullopt, 1, "q", std::nullopt, std::nullopt}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(candidate(c.line), c.expected);
}

TEST(ReplyParsingTest, Titles)
{
    const struct {
        const char* text;
        std::optional<QString> expected;
    } cases[] = {
        {"\u201EBudget review.\u201D", "Budget review"},
        {"\u00AB\u201C'\"\u2019", std::nullopt},
        {"To be continued...", "To be continued..."},
        {"  Plans   for\n2027 ", "Plans for 2027"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cleanTitle(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(SourceTest, QuotesMustBeWholeWordsOfTheNamedSegment)
{
    const QList<Segment> segments{{1.5, 3, "We said \"keep   the supplier\" \u2014 final."},
                                  {3, 5, "Order 1234 units from Annabel"},
                                  {5, 7, "Cafe\u0301 opens"}};
    const struct {
        Candidate candidate;
        bool sourced;
    } cases[] = {
        {{"l", 1, "\u201Ckeep the Supplier\u201D,"}, true},
        {{"l", 1, "\u201Ckeep the Supplier\u201D - final"}, true},
        {{"l", 2, "123"}, false},
        {{"l", 2, "Anna"}, false},
        {{"l", 2, "1234 units"}, true},
        {{"l", 3, "caf\u00E9"}, true},
        {{"l", 1, "units"}, false},
        {{"l", 0, "keep"}, false},
        {{"l", -1, "keep"}, false},
        {{"l", 4, "keep"}, false},
        {{"l", 1, " ,.;"}, false},
        {{"l", 1, std::nullopt}, false},
    };
    for (const auto& c : cases) {
        const ExtractLine line = sourcedLine(c.candidate, segments);
        EXPECT_EQ(line.text, QStringLiteral("l"));
        EXPECT_EQ(line.source.has_value(), c.sourced) << c.candidate.quote.value_or("-").toStdString();
        if (line.source) {
            EXPECT_EQ(line.source->quote, *c.candidate.quote);
            EXPECT_EQ(line.source->start, segments[*c.candidate.segment - 1].start);
        }
    }
}

QList<Segment> longTranscript(int count, int bytes)
{
    QList<Segment> segments;
    for (int i = 0; i < count; ++i)
        segments.append(Segment{i * 10.0, i * 10.0 + 9, QStringLiteral("word%1 ").arg(i, 3, 10, QLatin1Char('0'))
                                                            + QString(bytes, QLatin1Char('x'))});
    return segments;
}

TEST(ExtractPartsTest, BudgetsAndRefusals)
{
    // A context of 32768 and a system prompt of 3000 bytes leave 29687 tokens; a line of
    // 300 bytes costs 102, so 291 lines fit a part.
    const QString system(3000, QLatin1Char('s'));
    EXPECT_EQ(systemPromptEstimate(system), 1001);
    const QList<Segment> lines = longTranscript(600, 300 - 13); // "[n] wordNNN " is 12 or 13 bytes
    QList<Segment> exact;
    for (int i = 0; i < 600; ++i)
        exact.append(Segment{0, 1, QString(300 - QStringLiteral("[%1] ").arg(i + 1).size(), QLatin1Char('t'))});
    EXPECT_EQ(parts(exact, {}, 32768, 1001), (QList<Part>{{0, 291}, {291, 582}, {582, 600}}));

    EXPECT_EQ(parts({}, {}, 32768, 1001), QList<Part>{});
    EXPECT_EQ(parts(lines.mid(0, 1), {}, 2048, 1), std::unexpected(ExtractsError::segmentTooLong(1)));
    QList<Segment> withLong = lines.mid(0, 3);
    withLong[2].text = QString(9000, QLatin1Char('y'));
    EXPECT_EQ(parts(withLong, {}, 4096, 100), std::unexpected(ExtractsError::segmentTooLong(3)));
    // Fits without the system prompt but not with it.
    EXPECT_EQ(parts(lines.mid(0, 1), {}, 2048 + 32 + 150, 100), std::unexpected(ExtractsError::instructionTooLong()));
}

struct ExtractPrepareTest : ::testing::Test {
    Request request(QList<Segment> segments, bool title = true)
    {
        Request r;
        r.definition = ExtractDefinition::decisions();
        r.segments = std::move(segments);
        r.language = TranscriptLanguage::en;
        r.titleAsked = title;
        return r;
    }
    std::expected<Prepared, ExtractsModelFailure> run(const Request& r, ScriptedModel& model,
                                                      CancellationToken token = {})
    {
        return prepare(r, model, [this](const Step& s) { steps.append(s); }, token);
    }
    static Step part(std::int64_t k, std::int64_t n) { return Step{Step::Part{k, n}}; }
    static Step combining() { return Step{Step::Combining{}}; }

    QList<Step> steps;
    vesmar::test::LogCapture logs;
};

TEST_F(ExtractPrepareTest, EmptyTranscriptAsksNothing)
{
    ScriptedModel model;
    EXPECT_EQ(run(request({}), model), std::unexpected(ExtractsModelFailure(ExtractsError::noTranscript())));
    EXPECT_TRUE(model.asked().isEmpty());
    EXPECT_TRUE(steps.isEmpty());
}

TEST_F(ExtractPrepareTest, ATranscriptThatFitsIsOnePart)
{
    ScriptedModel model;
    model.reply(R"({"title": "Budget", "lines": [{"text": "Hire", "segment": 2, "quote": "hire one"}]})");
    const QList<Segment> segments{{0, 4, "Hello all"}, {4.5, 9, "We hire one designer"}};
    auto r = request(segments);
    r.speakers = {QStringLiteral("Ann")};
    const auto prepared = run(r, model);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(*prepared, (Prepared{{{"Hire", ExtractSource{2, "hire one", 4.5}}}, "Budget"}));
    EXPECT_EQ(steps, QList<Step>{part(1, 1)});
    ASSERT_EQ(model.asked().size(), 1);
    EXPECT_EQ(model.asked()[0].user, QStringLiteral("The transcript.\n[1] Ann: Hello all\n[2] We hire one designer\n"));
    EXPECT_TRUE(model.asked()[0].system.contains(QStringLiteral("Some segments start with the name")));

    ScriptedModel again;
    again.reply(R"({"title": "Budget", "lines": []})");
    EXPECT_EQ(run(request(segments, false), again), (Prepared{}));
}

TEST_F(ExtractPrepareTest, ALongTranscriptIsCutAndJoined)
{
    // 40 lines of about 312 bytes in a context of 4096: three parts.
    const QList<Segment> segments = longTranscript(40, 300);
    ScriptedModel model(4096);
    model.reply(R"({"title": "First", "lines": [{"text": "a", "segment": 1, "quote": "word000"}]})");
    model.reply(R"({"title": "Second", "lines": [{"text": "b", "segment": 20, "quote": "word019"}]})");
    model.reply(R"({"lines": [{"text": "c", "segment": 40, "quote": "word039"}]})");
    model.reply(R"({"title": "Whole", "lines": [{"text": "ab", "segment": 20, "quote": "word019"},
                                              {"text": "c", "segment": 40, "quote": "word039"}]})");
    const auto prepared = run(request(segments), model);
    ASSERT_TRUE(prepared) << errorLogText(prepared.error()).toStdString();
    EXPECT_EQ(steps, (QList<Step>{part(1, 3), part(2, 3), part(3, 3), combining()}));
    EXPECT_EQ(*prepared, (Prepared{{{"ab", ExtractSource{20, "word019", 190}}, {"c", ExtractSource{40, "word039", 390}}},
                                   "Whole"}));
    const auto asked = model.asked();
    ASSERT_EQ(asked.size(), 4);
    EXPECT_TRUE(asked[1].user.startsWith(QStringLiteral("Part 2 of 3 of the transcript.\n[")));
    // The numbering runs on across parts.
    const qsizetype firstOfSecond = asked[0].user.count(QLatin1Char('\n')); // the header and each line end in one
    EXPECT_TRUE(asked[1].user.contains(QStringLiteral("\n[%1] word").arg(firstOfSecond)));
    EXPECT_EQ(asked[3].user, joinPrompt({{"a", 1, "word000"}, {"b", 20, "word019"}, {"c", 40, "word039"}},
                                        {"First", "Second"}));
    for (const auto& a : asked)
        EXPECT_EQ(a.system, asked[0].system);
}

TEST_F(ExtractPrepareTest, JoiningThatFailsOrGivesNothing)
{
    const QList<Segment> segments = longTranscript(40, 300);
    const auto script = [](ScriptedModel& m) {
        m.reply(R"({"title": "First", "lines": [{"text": "a"}, {"text": "b"}]})");
        m.reply(R"({"lines": []})");
        m.reply(R"({"lines": [{"text": "c"}]})");
    };
    const QList<ExtractLine> partLines{{"a", std::nullopt}, {"b", std::nullopt}, {"c", std::nullopt}};

    ScriptedModel emptyJoin(4096);
    script(emptyJoin);
    emptyJoin.reply(R"({"title": "Joined", "lines": []})");
    EXPECT_EQ(run(request(segments), emptyJoin), (Prepared{partLines, "Joined"}));
    EXPECT_EQ(logs.count("Extract parts joined into no lines"), 1);

    ScriptedModel cutOff(4096);
    script(cutOff);
    cutOff.fail(ExtractsError::answerCutOff());
    EXPECT_EQ(run(request(segments), cutOff), (Prepared{partLines, "First"}));
    EXPECT_EQ(logs.count("Extract parts not joined: answer cut off"), 1);

    ScriptedModel prose(4096);
    script(prose);
    prose.reply(QStringLiteral("I cannot do that."));
    EXPECT_EQ(run(request(segments), prose), (Prepared{partLines, "First"}));

    ScriptedModel network(4096);
    script(network);
    network.fail(ModelServerError::unreachable("URLError -1004"));
    EXPECT_EQ(run(request(segments), network),
              std::unexpected(ExtractsModelFailure(ModelServerError::unreachable("URLError -1004"))));
}

TEST_F(ExtractPrepareTest, NoJoinForOneCandidateOrASmallContext)
{
    const QList<Segment> segments = longTranscript(40, 300);
    ScriptedModel one(4096);
    one.reply(R"({"lines": [{"text": "a"}]})");
    EXPECT_EQ(run(request(segments), one), (Prepared{{{"a", std::nullopt}}, std::nullopt}));
    EXPECT_EQ(one.asked().size(), 3);

    // Many long candidates make the join prompt larger than the context.
    ScriptedModel crowded(4096);
    QString many = QStringLiteral("{\"lines\": [");
    for (int i = 0; i < 30; ++i)
        many += QStringLiteral("{\"text\": \"%1\"},").arg(QString(300, QLatin1Char('z')));
    many += QStringLiteral("{\"text\": \"end\"}]}");
    crowded.reply(many);
    const auto prepared = run(request(segments), crowded);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->lines.size(), 31);
    EXPECT_EQ(crowded.asked().size(), 3);
    EXPECT_EQ(logs.count("Extract parts not joined: their lines do not fit the model; kept in order"), 1);
}

TEST_F(ExtractPrepareTest, FailuresEndTheExtract)
{
    const QList<Segment> segments{{0, 1, "a"}};
    ScriptedModel context;
    context.failContext(BuiltInExtractsModelError::missing());
    EXPECT_EQ(run(request(segments), context),
              std::unexpected(ExtractsModelFailure(BuiltInExtractsModelError::missing())));

    ScriptedModel unreadable;
    unreadable.reply(QStringLiteral("nothing"));
    EXPECT_EQ(run(request(segments), unreadable),
              std::unexpected(ExtractsModelFailure(ExtractsError::unreadableReply("no JSON object"))));

    ScriptedModel tiny(2048);
    EXPECT_EQ(run(request(segments), tiny), std::unexpected(ExtractsModelFailure(ExtractsError::segmentTooLong(1))));
    EXPECT_TRUE(tiny.asked().isEmpty());

    CancellationToken token;
    ScriptedModel cancelled(4096);
    cancelled.beforeAnswer = [token](const CancellationToken&) { token.cancel(); };
    EXPECT_EQ(run(request(longTranscript(40, 300)), cancelled, token),
              std::unexpected(ExtractsModelFailure(CancellationError{})));
    EXPECT_EQ(cancelled.asked().size(), 1);
}

} // namespace
