// The tour's extracts: the stub language model the stage's queue writes with.
#include "Screenshots/ExtractsStubs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vesmar::Screenshots {
namespace {

// Checks the stub language model on its own, without a stage: what an answer returns, how holding
// delays it, and when the factory hands the model out. Answers are futures of a result that
// carries either text or an error variant, and answerOf flattens that to a string for the simple
// comparisons.
QString answerOf(const QFuture<ExtractsModelResult<QString>>& future)
{
    const auto result = future.result();
    return result ? *result : QStringLiteral("failed");
}

TEST(ScreenshotExtractsModel, AnswersWithItsTextOrItsFailure)
{
    StubExtractsModel model;
    EXPECT_EQ(*model.contextTokens({}).result(), 32768);
    EXPECT_EQ(answerOf(model.answer("system", "user", {})), QStringLiteral("{\"lines\":[]}"));

    model.setAnswer(QString());
    EXPECT_EQ(answerOf(model.answer("system", "user", {})), QString());

    // The failure wins over the answer text set before it.
    model.setFailure(BuiltInExtractsModelError::broken(QStringLiteral("made up")));
    const auto failed = model.answer("system", "user", {}).result();
    ASSERT_FALSE(failed.has_value());
    const auto* broken = std::get_if<BuiltInExtractsModelError>(&failed.error());
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(*broken, BuiltInExtractsModelError::broken(QStringLiteral("made up")));
}

// A held answer waits however long the step needs; released it gives what is set by then,
// and a cancelled one ends with the cancellation.
TEST(ScreenshotExtractsModel, HeldAnswersWaitUntilReleasedOrCancelled)
{
    StubExtractsModel model;
    model.setHeld(true);
    const auto released = model.answer("system", "user", {});
    CancellationToken token;
    const auto cancelled = model.answer("system", "user", token);
    // Set after both calls began, so the emptyReply seen below shows that the outcome is chosen at
    // the release and not at the call.
    model.setFailure(ExtractsError::emptyReply());
    EXPECT_FALSE(released.isFinished());
    EXPECT_FALSE(cancelled.isFinished());

    // Cancelled while answers are still held, so this end cannot come from the release; the other
    // call must stay open.
    token.cancel();
    ASSERT_TRUE(test::waitForFuture(cancelled));
    const auto ended = cancelled.result();
    ASSERT_FALSE(ended.has_value());
    EXPECT_TRUE(std::holds_alternative<CancellationError>(ended.error()));
    EXPECT_FALSE(released.isFinished());

    model.setHeld(false);
    ASSERT_TRUE(test::waitForFuture(released));
    const auto answered = released.result();
    ASSERT_FALSE(answered.has_value());
    const auto* empty = std::get_if<ExtractsError>(&answered.error());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->kind, ExtractsError::Kind::emptyReply);
}

TEST(ScreenshotExtractsModel, TheQueueGetsTheModelOnlyWhileAvailable)
{
    auto model = std::make_shared<StubExtractsModel>();
    const auto factory = StubExtractsModel::factory(model);
    const ChosenModel builtIn{BuiltInModel::extractsDefault};
    // Pointers are compared because the factory must hand out this very model. The same factory is
    // asked each time, so it has to look at the availability on each call.
    EXPECT_EQ(factory(builtIn).get(), model.get());
    model->setAvailable(false);
    EXPECT_EQ(factory(builtIn), nullptr);
    model->setAvailable(true);
    EXPECT_EQ(factory(builtIn).get(), model.get());
}

} // namespace
} // namespace vesmar::Screenshots
