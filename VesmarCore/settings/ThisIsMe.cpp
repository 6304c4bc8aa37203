#include "ThisIsMe.h"

#include "base/Json.h"
#include "base/Log.h"
#include "base/Text.h"

#include <QStringList>

namespace vesmar {

QString ThisIsMe::cleanName(const QString& name)
{
    QStringList words;
    QString word;
    for (const char32_t c : name.toUcs4()) {
        if (text::isWhiteSpace(c)) {
            if (!word.isEmpty())
                words.append(std::exchange(word, QString()));
        } else {
            word += QString::fromUcs4(&c, 1);
        }
    }
    if (!word.isEmpty())
        words.append(word);
    return words.join(QLatin1Char(' '));
}

std::optional<ThisIsMe> ThisIsMe::make(const QString& name, std::optional<QString> remembered)
{
    QString cleaned = cleanName(name);
    if (cleaned.isEmpty())
        return std::nullopt;
    return ThisIsMe{std::move(cleaned), std::move(remembered)};
}

std::expected<ThisIsMe, ThisIsMe::DecodeError> ThisIsMe::fromJSON(const QJsonObject& object)
{
    const auto name = json::readString(object.value(QStringLiteral("name")));
    if (!name)
        return std::unexpected(DecodeError::nameMissing);
    std::optional<QString> remembered;
    const QJsonValue rememberedValue = object.value(QStringLiteral("remembered"));
    if (!rememberedValue.isUndefined() && !rememberedValue.isNull()) {
        remembered = json::readString(rememberedValue);
        if (!remembered)
            return std::unexpected(DecodeError::rememberedNotText);
    }
    auto me = make(*name, std::move(remembered));
    if (!me)
        return std::unexpected(DecodeError::blankName);
    return *me;
}

QJsonObject ThisIsMe::toJSON() const
{
    QJsonObject object{{QStringLiteral("name"), name}};
    if (remembered)
        object.insert(QStringLiteral("remembered"), *remembered);
    return object;
}

QString ThisIsMe::jsonText() const
{
    return QString::fromUtf8(json::serialize(toJSON(), json::Style::compact));
}

std::optional<ThisIsMe> ThisIsMe::read(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const auto object = json::parseObject(text->toUtf8());
    std::expected<ThisIsMe, DecodeError> me = object
        ? fromJSON(*object)
        : std::unexpected(object.error().code == json::ParseError::notAnObject ? DecodeError::notAnObject
                                                                                : DecodeError::notJSON);
    if (!me) {
        qCInfo(coreLog, "The \"This is me\" setting does not read; it is Nobody: %s",
               qUtf8Printable(errorLogText(me.error())));
        return std::nullopt;
    }
    return *me;
}

} // namespace vesmar
