#include "engines/WeSpeakerSpeakerEngine.h"

#include "base/Files.h"
#include "base/Log.h"
#include "base/Text.h"
#include "speakers/EmbeddingNetwork.h"
#include "speakers/SpeakerAnalyser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent>

#include <cerrno>
#include <cstdio>

namespace vesmar {

namespace {

// The gate's refusal travels beside the store's own failures until it is mapped.
struct DownloadFailure {
    std::variant<NetworkRefusal, SpeakerModelStoreFailure> value;
    DownloadFailure(NetworkRefusal r) : value(std::move(r)) {}
    DownloadFailure(SpeakerModelStoreFailure f) : value(std::move(f)) {}
};

SpeakerModelStoreFailure storeFailure(const TransportFailure& failure)
{
    return std::visit(
        [](const auto& e) -> SpeakerModelStoreFailure {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, NetworkRefusal>)
                return SpeakerModelError::networkRefused();
            else if constexpr (std::is_same_v<E, LinesStopped> || std::is_same_v<E, HeaderRefused>)
                return URLError{URLError::unknown}; // neither comes of a download
            else
                return e;
        },
        failure);
}

QString stagingFolderOf(const QString& folder)
{
    const QFileInfo info(folder);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".download");
}

} // namespace

struct WeSpeakerSpeakerEngine::State {
    mutable std::mutex mutex;
    std::shared_ptr<speakers::SpeakerAnalyser> analyser; // the loaded model, kept between analyses
};

MeetingRecord::Model WeSpeakerSpeakerEngine::modelRecord()
{
    return MeetingRecord::Model(
        QStringLiteral("WeSpeaker ResNet34-LM (VoxCeleb) with Vesmar's own speech detection and clustering"),
        QStringLiteral("CC-BY-4.0"),
        QStringLiteral("Speaker embeddings by the WeSpeaker ResNet34-LM model trained on VoxCeleb (Hongji Wang, "
                       "Chengdong Liang, Shuai Wang, Zhengyang Chen, Binbin Zhang, Xu Xiang, Yanlei Deng and Yanmin "
                       "Qian, WeSpeaker), in the pyannote.audio release by Hervé Bredin, licensed under CC BY 4.0."));
}

QString WeSpeakerSpeakerEngine::defaultModelsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Vesmar/Models");
}

WeSpeakerSpeakerEngine::WeSpeakerSpeakerEngine(Options options)
    : options_(std::move(options)), state_(std::make_shared<State>()), worker_(std::make_unique<QThreadPool>()),
      downloads_(std::make_unique<QThreadPool>())
{
    if (!options_.gate)
        options_.gate = NetworkGate::shared();
    if (!options_.transport)
        options_.transport = std::make_shared<GatedTransport>(GatedTransport::make(options_.gate, NetworkPurpose::modelDownload));
    worker_->setMaxThreadCount(1);
    worker_->setObjectName(QStringLiteral("vesmar.speakers.engine"));
}

WeSpeakerSpeakerEngine::~WeSpeakerSpeakerEngine()
{
    worker_->waitForDone();
    downloads_->waitForDone();
}

QString WeSpeakerSpeakerEngine::modelFolder() const
{
    return options_.modelsFolder + QLatin1Char('/') + QLatin1String(folderName);
}

QString WeSpeakerSpeakerEngine::modelFile() const
{
    return modelFolder() + QLatin1Char('/') + QLatin1String(modelFileName);
}

QUrl WeSpeakerSpeakerEngine::source() const
{
    QUrl url = options_.hubBase;
    QString path = url.path();
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QLatin1Char('/') + QLatin1String(repository) + QStringLiteral("/resolve/") +
                QLatin1String(revision) + QLatin1Char('/') + QLatin1String(modelFileName));
    return url;
}

bool WeSpeakerSpeakerEngine::modelPresent() const
{
    // The file first, the marker last.
    return files::regularFileBytes(modelFile()) &&
           files::regularFileBytes(modelFolder() + QLatin1Char('/') + QLatin1String(markerName));
}

std::expected<std::shared_ptr<speakers::SpeakerAnalyser>, SpeakerModelError> WeSpeakerSpeakerEngine::loaded() const
{
    {
        std::lock_guard lock(state_->mutex);
        if (state_->analyser)
            return state_->analyser;
    }
    if (!modelPresent())
        return std::unexpected(SpeakerModelError::modelMissing());
    if (options_.gate)
        options_.gate->expectLibrariesLocked(QStringLiteral("A load of the speaker model"));
    auto model = speakers::loadSpeakerModel(QFile::encodeName(modelFile()).toStdString());
    if (!model)
        return std::unexpected(SpeakerModelError::modelBroken(QString::fromStdString(model.error())));
    auto analyser = std::make_shared<speakers::SpeakerAnalyser>(std::move(*model), options_.threads);
    std::lock_guard lock(state_->mutex);
    state_->analyser = analyser;
    return analyser;
}

QFuture<std::expected<Diarization, SpeakerEngineFailure>>
WeSpeakerSpeakerEngine::diarize(std::vector<float> samples, std::optional<int> people, Diarizer::Progress progress,
                                CancellationToken cancel)
{
    return QtConcurrent::run(worker_.get(), [this, samples = std::move(samples), people, progress = std::move(progress),
                                             cancel]() -> std::expected<Diarization, SpeakerEngineFailure> {
        auto analyser = loaded();
        if (!analyser)
            return std::unexpected(analyser.error());
        auto result = (*analyser)->analyse(samples, people, progress, [&cancel] { return cancel.isCancelled(); });
        if (cancel.isCancelled())
            return std::unexpected(CancellationError{});
        if (!result)
            return std::unexpected(result.error().kind == speakers::AnalysisFailure::Kind::cancelled
                                       ? SpeakerEngineFailure(CancellationError{})
                                       : SpeakerModelError::engineFailed(QString::fromStdString(result.error().text)));
        Diarization diarization;
        for (const auto& t : result->turns)
            diarization.turns.push_back({t.start, t.end, QString::fromStdString(t.speaker)});
        for (auto& [label, print] : result->prints)
            diarization.prints.emplace(QString::fromStdString(label), std::move(print));
        return diarization;
    });
}

QFuture<std::expected<std::vector<float>, SpeakerEngineFailure>>
WeSpeakerSpeakerEngine::voicePrints(std::vector<float> samples, QList<AudioSpan> spans, CancellationToken cancel)
{
    return QtConcurrent::run(worker_.get(), [this, samples = std::move(samples), spans = std::move(spans),
                                             cancel]() -> std::expected<std::vector<float>, SpeakerEngineFailure> {
        auto analyser = loaded();
        if (!analyser)
            return std::unexpected(analyser.error());
        std::vector<std::pair<double, double>> ranges;
        std::vector<double> weights;
        for (const AudioSpan& s : spans) {
            ranges.emplace_back(s.start, s.end);
            weights.push_back(s.end - s.start);
        }
        auto embeddings = (*analyser)->spanEmbeddings(samples, ranges, [&cancel] { return cancel.isCancelled(); });
        if (!embeddings) {
            if (cancel.isCancelled() || embeddings.error().kind == speakers::AnalysisFailure::Kind::cancelled)
                return std::unexpected(CancellationError{});
            return std::unexpected(SpeakerModelError::engineFailed(QString::fromStdString(embeddings.error().text)));
        }
        if (embeddings->size() != ranges.size())
            return std::unexpected(SpeakerModelError::engineFailed(
                QStringLiteral("%1 prints for %2 spans").arg(embeddings->size()).arg(ranges.size())));
        auto print = VoicePrint::weightedSum(*embeddings, weights);
        if (!(VoicePrint::cosine(print, print) > 0))
            return std::unexpected(SpeakerModelError::engineFailed(QStringLiteral("an empty voice print")));
        return print;
    });
}

QFuture<std::expected<void, SpeakerModelStoreFailure>> WeSpeakerSpeakerEngine::download(SpeakerModelStore::Progress progress,
                                                                                        CancellationToken cancel)
{
    return QtConcurrent::run(downloads_.get(),
                             [this, progress = std::move(progress), cancel] { return downloadNow(progress, cancel); });
}

std::expected<void, SpeakerModelStoreFailure> WeSpeakerSpeakerEngine::downloadNow(const SpeakerModelStore::Progress& progress,
                                                                                const CancellationToken& cancel) const
{
    if (!options_.gate)
        return std::unexpected(SpeakerModelError::networkRefused());
    auto fetched = options_.gate->userStartedDownload<void, DownloadFailure>(
        QStringLiteral("the speaker model"), ModelLibrary::speechToolkit, options_.hubBase,
        [&](const QUrl&) -> std::expected<void, DownloadFailure> {
            auto done = fetch(progress, cancel);
            if (!done)
                return std::unexpected(DownloadFailure(done.error()));
            return {};
        });
    if (!fetched) {
        if (std::holds_alternative<NetworkRefusal>(fetched.error().value))
            return std::unexpected(SpeakerModelError::networkRefused());
        return std::unexpected(std::get<SpeakerModelStoreFailure>(fetched.error().value));
    }
    {
        std::lock_guard lock(state_->mutex);
        state_->analyser.reset();
    }
    if (progress)
        progress(1.0);
    qCInfo(coreLog, "Speaker model downloaded");
    return {};
}

std::expected<void, SpeakerModelStoreFailure> WeSpeakerSpeakerEngine::fetch(const SpeakerModelStore::Progress& progress,
                                                                           const CancellationToken& cancel) const
{
    if (cancel.isCancelled())
        return std::unexpected(CancellationError{});
    if (!options_.transport)
        return std::unexpected(SpeakerModelError::networkRefused());
    // The new folder grows beside the old one and takes its place only when it is whole.
    const QString folder = modelFolder();
    const QString staging = stagingFolderOf(folder);
    QDir(staging).removeRecursively();
    if (!QDir().mkpath(staging))
        return std::unexpected(PosixError{errno != 0 ? errno : EACCES});
    const auto cleanUp = [&] { QDir(staging).removeRecursively(); };
    const QString file = staging + QLatin1Char('/') + QLatin1String(modelFileName);
    const double expected = static_cast<double>(options_.expectedBytes);
    DownloadProgress bytes;
    if (progress)
        bytes = [&progress, expected](std::int64_t written) {
            progress(std::clamp(static_cast<double>(written) / expected, 0.0, 0.999));
        };
    auto transfer = options_.transport->download(source(), file, options_.expectedBytes, bytes, cancel);
    const auto done = resultOrCancelled(transfer);
    if (!done || cancel.isCancelled()) {
        cleanUp();
        if (cancel.isCancelled())
            return std::unexpected(CancellationError{});
        return std::unexpected(storeFailure(done.error()));
    }
    if (!QFileInfo::exists(file)) {
        cleanUp();
        return std::unexpected(SpeakerModelError::modelMissing());
    }
    const auto digest = text::sha256HexOfFile(file);
    if (!digest) {
        cleanUp();
        return std::unexpected(digest.error());
    }
    if (QFileInfo(file).size() != options_.expectedBytes || *digest != options_.expectedSha256) {
        cleanUp();
        qCWarning(coreLog, "The downloaded speaker model is not the published file");
        return std::unexpected(SpeakerModelError::modelBroken(QStringLiteral("the downloaded file is not the published speaker model")));
    }
    QFile marker(staging + QLatin1Char('/') + QLatin1String(markerName));
    if (!marker.open(QIODevice::WriteOnly)) {
        cleanUp();
        return std::unexpected(PosixError{EACCES});
    }
    marker.close();
    // Swap: the old folder steps aside, the new one takes its name, the old one goes.
    const QString replaced = folder + QStringLiteral(".replaced");
    QDir(replaced).removeRecursively();
    const bool hadFolder = QFileInfo::exists(folder);
    if (hadFolder && std::rename(QFile::encodeName(folder).constData(), QFile::encodeName(replaced).constData()) != 0) {
        const int error = errno;
        cleanUp();
        return std::unexpected(PosixError{error});
    }
    if (std::rename(QFile::encodeName(staging).constData(), QFile::encodeName(folder).constData()) != 0) {
        const int error = errno;
        if (hadFolder)
            std::rename(QFile::encodeName(replaced).constData(), QFile::encodeName(folder).constData());
        cleanUp();
        return std::unexpected(PosixError{error});
    }
    if (hadFolder)
        QDir(replaced).removeRecursively();
    return {};
}

QFuture<std::expected<void, SpeakerModelStoreFailure>> WeSpeakerSpeakerEngine::remove(files::Trash trash)
{
    return QtConcurrent::run(worker_.get(), [this, trash = std::move(trash)]() -> std::expected<void, SpeakerModelStoreFailure> {
        auto moved = ModelTrash::moveToTrash({modelFolder()}, options_.modelsFolder, trash);
        if (!moved)
            return std::unexpected(std::visit([](const auto& e) -> SpeakerModelStoreFailure { return e; }, moved.error()));
        qCInfo(coreLog, "Speaker model moved to the Trash");
        std::lock_guard lock(state_->mutex);
        state_->analyser.reset();
        return {};
    });
}

} // namespace vesmar
