#pragma once

#include "base/Clock.h"
#include "base/Files.h"
#include "base/ErrorLog.h"
#include "corrections/CorrectionDocument.h"

#include <QObject>
#include <QTimeZone>

#include <expected>
#include <functional>
#include <optional>
#include <variant>

namespace vesmar {

// The correctable final transcript of one meeting: turns the user's edits and speaker
// assignments into journal operations, saves the journal into the meeting JSON after each
// change and keeps the ".md" transcript in line, unless it was edited by hand. Main thread.
class TranscriptCorrector : public QObject {
    Q_OBJECT
    Q_PROPERTY(int markdownState READ markdownState NOTIFY markdownChanged)
    Q_PROPERTY(bool notSaved READ notSaved NOTIFY notSavedChanged)
    Q_PROPERTY(bool trashFailed READ trashFailed NOTIFY trashFailedChanged)
    Q_PROPERTY(bool mayWrite READ mayWrite WRITE setMayWrite NOTIFY mayWriteChanged)
    Q_PROPERTY(bool writable READ isWritable NOTIFY documentChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY documentChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY documentChanged)

public:
    enum class MarkdownState { current, editedByHand, notWritten, trashedNotWritten };
    Q_ENUM(MarkdownState)

    struct Row {
        struct SegmentRow {
            qsizetype index = 0;
            Segment segment; // corrected text, original times
            QString original;
            friend bool operator==(const SegmentRow&, const SegmentRow&) = default;
        };
        struct GapRow {
            qsizetype index = 0;
            AudioGap gap;
            friend bool operator==(const GapRow&, const GapRow&) = default;
        };
        std::variant<SegmentRow, GapRow> value;
        // "s" or "g" and the index.
        QString id() const;
        friend bool operator==(const Row&, const Row&) = default;
    };

    // The meeting JSON holds another final transcript than the journal's.
    struct OtherFinal {
        friend bool operator==(const OtherFinal&, const OtherFinal&) = default;
    };
    using SaveFailure = std::variant<MeetingJSON::Failure, OtherFinal>;

    TranscriptCorrector(CorrectionDocument document, const Clock& clock, files::Trash trash,
                        CallSides::VoiceNamer unnamedVoice, CallSides::SideNamer sideLabel,
                        QTimeZone zone = QTimeZone::systemTimeZone(), QObject* parent = nullptr);

    const CorrectionDocument& document() const { return document_; }
    MarkdownState markdown() const { return markdown_; }
    int markdownState() const { return int(markdown_); }
    bool notSaved() const { return notSaved_; }
    // The last change was not saved for want of space on the disk; follows notSavedChanged.
    bool notSavedForSpace() const { return notSaved_ && notSavedForSpace_; }
    bool trashFailed() const { return trashFailed_; }
    bool mayWrite() const { return mayWrite_; }
    void setMayWrite(bool mayWrite);

    bool isWritable() const;
    bool canUndo() const;
    bool canRedo() const;
    bool hasOnlyEarlierCorrections() const;
    bool isChanged(qsizetype index) const;
    bool hasAssignment(qsizetype index) const;
    QList<Row> rows() const;
    std::optional<QList<std::optional<QString>>> labelTexts() const;

    bool edit(qsizetype index, const QString& text);
    void reset(qsizetype index);
    void unassign(qsizetype index);
    bool assign(qsizetype index, const TranscriptCorrections::Assignment& assignment);
    void undo();
    void redo();
    void clearNotSaved();
    void writeMarkdown();
    void replaceEditedMarkdown();

    // Stores the journal under "corrections" of the meeting JSON it belongs to.
    static std::expected<void, SaveFailure> saveJournal(const MeetingFiles& files,
                                                        const TranscriptCorrections& journal);

Q_SIGNALS:
    void documentChanged();
    void markdownChanged();
    void notSavedChanged();
    void trashFailedChanged();
    void mayWriteChanged();

private:
    bool change(const std::function<void(TranscriptCorrections&)>& apply);
    bool recordOperation(TranscriptCorrections::Operation operation);
    void setJournal(TranscriptCorrections journal);
    void setMarkdown(MarkdownState state);
    void setNotSaved(bool value, bool forSpace = false);
    void setTrashFailed(bool value);
    QString correctedBody() const;
    QString defaultHeading() const;
    void writeCorrectedFile(const QString& heading, const QString& body);
    void storeDigest(const QString& digest);
    void markNotWritten();

    CorrectionDocument document_;
    const Clock& clock_;
    files::Trash trash_;
    CallSides::VoiceNamer unnamedVoice_;
    CallSides::SideNamer sideLabel_;
    QTimeZone zone_;
    MarkdownState markdown_ = MarkdownState::current;
    bool notSaved_ = false;
    bool notSavedForSpace_ = false;
    bool trashFailed_ = false;
    bool mayWrite_ = true;
    std::optional<QString> written_;
    std::optional<QString> trashedHeader_;
};

ErrorIdentity errorIdentity(const TranscriptCorrector::SaveFailure& failure);

} // namespace vesmar
