#pragma once

#include "network/ModelServerConnection.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>

namespace vesmar {

// Why a meeting's copy in the knowledge base could not be made or removed.
struct KnowledgeBaseFailure {
    struct Server {
        ModelServerError error;
        friend bool operator==(const Server&, const Server&) = default;
    };
    struct Indexing {
        std::optional<QString> reason; // the server's own, shown to the user
        friend bool operator==(const Indexing&, const Indexing&) = default;
    };
    enum class Simple { redirect, meetingUnreadable, meetingNotWritable, noBase, offline };
    std::variant<Server, Indexing, Simple> value;
    friend bool operator==(const KnowledgeBaseFailure&, const KnowledgeBaseFailure&) = default;
};
inline ErrorIdentity errorIdentity(const KnowledgeBaseFailure& f)
{
    const std::int64_t code = std::holds_alternative<KnowledgeBaseFailure::Simple>(f.value)
                                  ? 2 + std::int64_t(std::get<KnowledgeBaseFailure::Simple>(f.value))
                                  : std::int64_t(f.value.index());
    return coreErrorIdentity("KnowledgeBase.KnowledgeBaseFailure", code);
}

// One meeting's copy in the knowledge base, as the views show it.
struct KnowledgeBaseSyncState {
    struct InBase {
        QDateTime since;
        friend bool operator==(const InBase&, const InBase&) = default;
    };
    struct Failed {
        KnowledgeBaseFailure failure;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct CopyLeft {
        QString address;
        std::optional<QString> label;
        QDateTime since;
        friend bool operator==(const CopyLeft&, const CopyLeft&) = default;
    };
    enum class Simple { notInBase, waitingForTranscript, waitingForOfflineMode, sending, indexing, notCurrent };
    std::variant<InBase, Failed, CopyLeft, Simple> value;
    friend bool operator==(const KnowledgeBaseSyncState&, const KnowledgeBaseSyncState&) = default;

    bool is(Simple s) const { return std::holds_alternative<Simple>(value) && std::get<Simple>(value) == s; }
    bool isFailed() const { return std::holds_alternative<Failed>(value); }
};

// Why a disconnect that waits for its removals did not finish.
enum class KnowledgeBaseDisconnectProblem { keyNotRemoved, removalsIncomplete };

} // namespace vesmar

// The sync names the state as its own nested type.
#include "knowledgebase/KnowledgeBaseSync.h"
