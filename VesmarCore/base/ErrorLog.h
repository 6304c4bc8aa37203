#pragma once

#include <QString>

#include <concepts>
#include <cstdint>
#include <variant>

namespace vesmar {

// What a failure logs: "Type domain code". No message and no user data, so it is public.
struct ErrorIdentity {
    QString typeName;
    QString domain;
    std::int64_t code = 1;
};

// A failure type makes itself loggable with a free function errorIdentity(const T&),
// found by argument-dependent lookup.
template <class E>
concept LoggableError = requires(const E& e) {
    { errorIdentity(e) } -> std::convertible_to<ErrorIdentity>;
};

template <LoggableError E>
QString errorLogText(const E& error)
{
    const ErrorIdentity id = errorIdentity(error);
    return id.typeName + QLatin1Char(' ') + id.domain + QLatin1Char(' ') + QString::number(id.code);
}

// Our own failure types log under "VesmarCore.<Owner>.<Type>".
inline ErrorIdentity coreErrorIdentity(const char* qualifiedName, std::int64_t code)
{
    const QString qualified = QString::fromLatin1(qualifiedName);
    const QString shortName = qualified.section(QLatin1Char('.'), -1);
    return {shortName, QStringLiteral("VesmarCore.") + qualified, code};
}

// The code of a variant failure is its alternative's index: list the cases that carry
// a payload first, as the logged codes count them.
template <class... Cases>
std::int64_t variantErrorCode(const std::variant<Cases...>& v)
{
    return static_cast<std::int64_t>(v.index());
}

// A system call's failure: errno under the domain "POSIX".
struct PosixError {
    int code = 0;
    friend bool operator==(const PosixError&, const PosixError&) = default;
};
inline ErrorIdentity errorIdentity(const PosixError& e)
{
    return {QStringLiteral("PosixError"), QStringLiteral("POSIX"), e.code};
}
// The system's description of the error, for private log text.
QString describe(const PosixError& e);

// Work that was cancelled on purpose.
struct CancellationError {
    friend bool operator==(const CancellationError&, const CancellationError&) = default;
};
inline ErrorIdentity errorIdentity(const CancellationError&)
{
    return coreErrorIdentity("CancellationError", 1);
}

} // namespace vesmar
