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

// The knowledge-base sync of meetings.
struct KnowledgeBaseSync {
    // One meeting's copy in the knowledge base.
    struct State {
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
        friend bool operator==(const State&, const State&) = default;
    };
};

} // namespace vesmar
