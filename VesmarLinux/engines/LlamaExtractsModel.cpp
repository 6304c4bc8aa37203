#include "engines/LlamaExtractsModel.h"

#include "base/Log.h"
#include "llm/QwenChat.h"
#include "llm/QwenModel.h"
#include "llm/QwenTokenizer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <chrono>

namespace vesmar {

namespace {

constexpr qint64 digestChunk = 16 * 1024 * 1024;

// The file's SHA-256 as 64 lower-case hexadecimal digits, read in 16 MiB chunks.
std::expected<QString, ExtractsModelFailure> fileDigest(const QString& path, const CancellationToken& token)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(PosixError{errno});
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(digestChunk, Qt::Uninitialized);
    while (true) {
        if (token.isCancelled()) {
            ::close(fd);
            return std::unexpected(CancellationError{});
        }
        const ssize_t got = ::read(fd, chunk.data(), digestChunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int code = errno;
            ::close(fd);
            return std::unexpected(PosixError{code});
        }
        if (got == 0)
            break;
        hash.addData(QByteArrayView(chunk.constData(), got));
    }
    ::close(fd);
    return QString::fromLatin1(hash.result().toHex());
}

double secondsBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

} // namespace

struct LlamaExtractsModel::Loaded {
    std::shared_ptr<const llm::QwenModel> model;
    std::shared_ptr<const llm::QwenTokenizer> tokenizer;
    std::string chatTemplate;
    std::unique_ptr<llm::QwenContext> context;
    std::int64_t contextTokens = 0;
    std::int64_t batchTokens = 0;
};

LlamaExtractsModel::LlamaExtractsModel(QString file, QString sha256, int threads)
    : file_(std::move(file)),
      sha256_(std::move(sha256)),
      threads_(threads),
      worker_(QString::fromLatin1(kLogSubsystem) + QStringLiteral(".llama"))
{
}

LlamaExtractsModel::~LlamaExtractsModel() = default;

ExtractsModelResult<std::shared_ptr<LlamaExtractsModel::Loaded>> LlamaExtractsModel::load(const CancellationToken& token)
{
    {
        std::lock_guard lock(stateMutex_);
        if (state_)
            return state_;
    }
    if (!QFileInfo(file_).isFile())
        return std::unexpected(BuiltInExtractsModelError::missing());
    qCInfo(coreLog, "Loading the extracts model");

    auto model = llm::QwenModel::open(QFile::encodeName(file_).toStdString());
    if (!model) {
        qCCritical(coreLog, "The GGUF runner did not load the extracts model; checking its SHA-256");
        qCInfo(coreLog, "The runner's reason: %s", qUtf8Printable(QString::fromStdString(model.error())));
        auto digest = fileDigest(file_, token);
        if (!digest)
            return std::unexpected(digest.error());
        if (*digest == sha256_.toLower())
            return std::unexpected(BuiltInExtractsModelError::cannotRun(ModelCannotRun::doesNotLoad));
        return std::unexpected(BuiltInExtractsModelError::broken(QStringLiteral("SHA-256 differs from the pinned one")));
    }
    auto tokenizer = llm::QwenTokenizer::fromFile((*model)->file());
    if (!tokenizer) {
        qCInfo(coreLog, "The extracts model's tokenizer does not load: %s", tokenizer.error().c_str());
        return std::unexpected(BuiltInExtractsModelError::cannotRun(ModelCannotRun::doesNotLoad));
    }
    const auto chatTemplate = (*model)->file().text("tokenizer.chat_template");
    if (!chatTemplate)
        return std::unexpected(BuiltInExtractsModelError::cannotRun(ModelCannotRun::noChatTemplate));
    const std::int64_t training = (*model)->config().trainingContext;
    if (training <= 0)
        return std::unexpected(BuiltInExtractsModelError::cannotRun(ModelCannotRun::doesNotLoad));

    auto loaded = std::make_shared<Loaded>();
    loaded->model = *model;
    loaded->tokenizer = *tokenizer;
    loaded->chatTemplate = *chatTemplate;
    loaded->contextTokens = std::min(training, maxContextTokens);
    loaded->batchTokens = std::min(training, maxBatchTokens);
    loaded->context = std::make_unique<llm::QwenContext>(loaded->model, loaded->contextTokens, threads_);
    {
        std::lock_guard lock(stateMutex_);
        state_ = loaded;
    }
    qCInfo(coreLog, "Extracts model loaded, context %ld tokens", static_cast<long>(loaded->contextTokens));
    return loaded;
}

ExtractsModelResult<std::pair<QString, ExtractsModelRun>>
LlamaExtractsModel::generate(Loaded& loaded, const QString& system, const QString& user, const CancellationToken& token)
{
    using Failure = std::unexpected<ExtractsModelFailure>;
    const auto pieces = llm::chatPrompt(loaded.chatTemplate, system.toStdString(), user.toStdString());
    if (!pieces)
        return Failure(BuiltInExtractsModelError::cannotRun(ModelCannotRun::chatTemplateNotSupported));
    const auto prompt = loaded.tokenizer->encode(*pieces);
    if (prompt.empty())
        return Failure(BuiltInExtractsModelError::engineFailed(QStringLiteral("tokenize")));
    const std::int64_t promptTokens = static_cast<std::int64_t>(prompt.size());
    const std::int64_t room = loaded.contextTokens - promptTokens;
    if (room < 1)
        return Failure(BuiltInExtractsModelError::promptTooLong());
    const std::int64_t limit = std::min(room, answerTokenLimit);

    llm::QwenContext& context = *loaded.context;
    context.clear();
    llm::Sampler sampler;
    const auto cancelled = [&token] { return token.isCancelled(); };
    const auto run = [&](std::span<const std::int32_t> tokens, std::int64_t position,
                         bool wantLogits) -> std::optional<ExtractsModelFailure> {
        if (token.isCancelled())
            return CancellationError{};
        const auto r = context.decode(tokens, position, wantLogits, cancelled);
        if (r.status == llm::QwenContext::Status::aborted || token.isCancelled())
            return CancellationError{};
        if (r.status == llm::QwenContext::Status::failed)
            return BuiltInExtractsModelError::engineFailed(QStringLiteral("decode ") + QString::fromStdString(r.error));
        return std::nullopt;
    };

    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t first = 0; first < promptTokens; first += loaded.batchTokens) {
        const std::int64_t count = std::min(loaded.batchTokens, promptTokens - first);
        if (auto failure = run(std::span(prompt).subspan(first, count), first, first + count == promptTokens))
            return Failure(*failure);
    }
    const auto promptEnd = std::chrono::steady_clock::now();

    std::string bytes;
    std::int64_t answerTokens = 0;
    std::int64_t position = promptTokens;
    while (true) {
        if (token.isCancelled())
            return Failure(CancellationError{});
        const std::int32_t next = sampler.sample(context.logits());
        if (loaded.tokenizer->isEndOfGeneration(next))
            break;
        if (answerTokens == limit)
            return Failure(ExtractsError::answerCutOff());
        bytes += loaded.tokenizer->piece(next);
        if (auto failure = run(std::span(&next, 1), position, true))
            return Failure(*failure);
        ++answerTokens;
        ++position;
    }
    const auto end = std::chrono::steady_clock::now();
    ExtractsModelRun stats{promptTokens, secondsBetween(start, promptEnd), answerTokens, secondsBetween(promptEnd, end), 0};
    return std::pair{QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())), stats};
}

QFuture<ExtractsModelResult<std::int64_t>> LlamaExtractsModel::contextTokens(CancellationToken token)
{
    return worker_.submit([this, token]() -> ExtractsModelResult<std::int64_t> {
        auto loaded = load(token);
        if (!loaded)
            return std::unexpected(loaded.error());
        return (*loaded)->contextTokens;
    });
}

QFuture<ExtractsModelResult<QString>> LlamaExtractsModel::answer(const QString& system, const QString& user,
                                                                 CancellationToken token)
{
    {
        std::lock_guard lock(runMutex_);
        lastRun_.reset();
    }
    return worker_.submit([this, system, user, token]() -> ExtractsModelResult<QString> {
        auto loaded = load(token);
        if (!loaded)
            return std::unexpected(loaded.error());
        auto result = generate(**loaded, system, user, token);
        if (!result)
            return std::unexpected(result.error());
        {
            std::lock_guard lock(runMutex_);
            lastRun_ = result->second;
        }
        return result->first;
    });
}

QFuture<void> LlamaExtractsModel::unload()
{
    return worker_.submit([this] {
        std::shared_ptr<Loaded> taken;
        {
            std::lock_guard lock(stateMutex_);
            taken = std::move(state_);
            state_.reset();
        }
        if (taken) {
            taken.reset();
            qCInfo(coreLog, "Extracts model unloaded");
        }
    });
}

std::optional<ExtractsModelRun> LlamaExtractsModel::lastRun() const
{
    std::lock_guard lock(runMutex_);
    return lastRun_;
}

} // namespace vesmar
