/*
 * Lets tests run extract passes and show their panel with a scripted model, a fixed clock and no
 * download. A test writes a meeting into the temporary folder, opens a panel on it or enqueues a
 * job, and polls until the pass has ended. Queue and panel call back into the one fixture object,
 * so flags changed in mid-test steer later calls, and what the panel reveals, copies or plays is
 * recorded there.
 */
#pragma once

#include "PresenterFixture.h"

#include "base/Files.h"
#include "base/Tasks.h"
#include "extracts/ExtractsQueue.h"
#include "extracts/ExtractsMeeting.h"
#include "extracts/ScriptedModel.h"
#include "finalpass/FinalTranscript.h"
#include "pages/meeting/extracts/ExtractsPanel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesmar::test {

// Both the meetings' time and the queue's clock, so results do not depend on when the tests run.
inline const QDateTime kMade(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC);

class PresentModel final : public BuiltInExtractsModelStore {
public:
    bool present = true;
    bool modelPresent() const override { return present; }
    std::optional<FileStamp> modelStamp() const override
    {
        // The stamp is the same on each call while present, and goes away together with the model.
        return present ? std::optional(FileStamp{QStringLiteral("/m.gguf"), 1, 1, 1}) : std::nullopt;
    }
    QFuture<std::expected<void, BuiltInModelFailure>> download(Progress, CancellationToken) override
    {
        // Succeeds at once but leaves present as it was; a test that wants the model there sets
        // the flag itself.
        return readyFuture(std::expected<void, BuiltInModelFailure>());
    }
    std::expected<void, BuiltInModelFailure> removeDownload() override { return {}; }
    std::expected<void, BuiltInModelFailure> moveToTrash(const files::Trash&) override { return {}; }
};

inline ModelServer server(const QString& id, const QString& address, OffMacPlace place, const QString& label)
{
    // The result of make is dereferenced unchecked, so pass only values it accepts.
    return *ModelServer::make(id, QUrl(address), place, label, false, 0, false);
}

// A meetings folder with meetings, the settings, and a queue whose model answers from a
// script; while holding, passes wait for the recording and never run.
struct Extracts {
    QTemporaryDir folder;
    PresenterServices services;
    std::shared_ptr<ScriptedModel> model = std::make_shared<ScriptedModel>();
    std::shared_ptr<PresentModel> store = std::make_shared<PresentModel>();
    bool holding = false;
    // Declared after the folder, model, store and flag its callbacks use, so it is destroyed
    // before them.
    std::unique_ptr<ExtractsQueue> queue;
    QStringList revealed;
    bool revealFails = false; // nothing shows the files: the failure is reported
    QString copied;
    QList<double> played;

    Extracts()
    {
        ExtractsQueue::Services s;
        // The callbacks capture this, so the fixture must stay at one address while the queue
        // lives.
        s.languageModel = [this](const ChosenModel&) -> std::shared_ptr<ExtractsLanguageModel> { return model; };
        s.modelStore = store;
        s.isOffline = [] { return false; };
        s.needsWarning = [](const SendRequest&) { return true; };
        s.isRecording = [this] { return holding; };
        s.savedServer = [](const ServerTarget& t) { return std::optional(t); };
        s.now = [] { return kMade; };
        s.store.zone = QTimeZone::utc();
        queue = std::make_unique<ExtractsQueue>(std::move(s));
    }

    MeetingSummary meeting(const QString& stem, bool withTranscript = true, QJsonObject extra = {})
    {
        const MeetingFiles files = writeExtractsMeeting(folder.path(), stem, kMade, withTranscript, extra);
        MeetingSummary summary{files};
        summary.language = QStringLiteral("en");
        return summary;
    }

    std::unique_ptr<ExtractsPanel> panel(const MeetingSummary& summary, PageEnvironment environment = {})
    {
        ExtractsStore configured;
        configured.zone = QTimeZone::utc();
        // Replaces any revealFiles the caller put in the environment.
        environment.revealFiles = [this](const QStringList& paths, std::function<void()> failed) {
            revealed = paths;
            if (revealFails)
                failed();
        };
        // Its callbacks also point into the fixture, so the panel must be destroyed first.
        auto made = std::make_unique<ExtractsPanel>(
            summary,
            ExtractsPanel::Services{*queue, services.settings, configured, {},
                                    [this](double seconds) { played.append(seconds); },
                                    [this](const QString& text) { copied = text; }},
            std::move(environment));
        // A timeout only records a failure; the panel is still returned, then still loading.
        EXPECT_TRUE(waitUntil([&] { return made->state() != QStringLiteral("loading"); }));
        return made;
    }

    ExtractsJob job(const MeetingFiles& files, ChosenModel model = {BuiltInModel::extractsDefault})
    {
        return ExtractsJob(files, TranscriptLanguage::en, std::nullopt, ExtractDefinition::builtIn(), std::move(model),
                           60);
    }

    static QString reply(const QString& text)
    {
        // The text goes into the JSON unescaped, so it must hold no quotes or backslashes.
        return QStringLiteral(R"({"title": "Hiring", "lines": [{"text": "%1", "segment": 2, "quote": "hire one"}]})")
            .arg(text);
    }

    bool passEnded(const MeetingFiles& files) const
    {
        // False for a meeting never enqueued; an ended state alone is not enough while the queue
        // still works on the files.
        const auto pass = queue->pass(files);
        return pass && pass->state.isEnded() && !queue->isWorkingOn(files);
    }
};

} // namespace vesmar::test
