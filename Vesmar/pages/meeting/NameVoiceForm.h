#pragma once

#include "audio/CallSides.h"
#include "meetings/MeetingFiles.h"
#include "speakers/SpeakersModel.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <optional>

namespace vesmar {

// The form that names one voice of a meeting's analysis and may ask for it to be
// remembered. The speakers model cleans the name, makes the voice print and writes the
// meeting and the remembered voices; the form keeps what the user types, the one save under
// way and the failure of the last one.
class NameVoiceForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
    Q_PROPERTY(bool remember READ remember WRITE setRemember NOTIFY changed)
    Q_PROPERTY(bool rememberEnabled READ rememberEnabled NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)

public:
    // name: the voice's current name, cleaned, or empty.
    NameVoiceForm(SpeakersModel& speakers, MeetingFiles files, int voice, QDateTime analysis,
                  std::optional<CallSide> side, std::optional<QString> me, QString name, QObject* parent = nullptr);

    int voice() const { return voice_; }
    QString name() const { return name_; }
    void setName(const QString& name);
    QString placeholder() const;
    bool remember() const { return remember_; }
    void setRemember(bool remember);
    bool rememberEnabled() const;
    QString note() const;
    QString failureText() const;
    bool saving() const { return saving_; }
    const std::optional<SpeakersModel::NamingFailure>& failure() const { return failure_; }

    // Save button and Return: one save at a time; a success closes the form.
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel() { Q_EMIT closed(); }

Q_SIGNALS:
    void changed();
    void closed();

private:
    std::optional<SpeakersModel::Failure> printProblem() const;
    void followPrintProblem();

    QPointer<SpeakersModel> speakers_;
    MeetingFiles files_;
    int voice_;
    QDateTime analysis_;
    std::optional<CallSide> side_;
    std::optional<QString> me_;
    QString name_;
    bool remember_ = false;
    bool saving_ = false;
    std::optional<SpeakersModel::NamingFailure> failure_;
    std::optional<SpeakersModel::Failure> lastProblem_;
};

} // namespace vesmar
