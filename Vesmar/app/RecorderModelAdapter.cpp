#include "app/RecorderModelAdapter.h"

#include <QMetaMethod>
#include <QTimer>

namespace vesmar {

RecorderModelAdapter::RecorderModelAdapter(RecorderModel& model, QObject* parent)
    : Recorder(parent)
    , model_(model)
{
    connectAll(&model_, modelConnections_);
    // The phase and the meeting-files counter are reported at once: the window reacts to them.
    connect(&model_, &RecorderModel::phaseChanged, this, &Recorder::phaseChanged);
    connect(&model_, &RecorderModel::meetingFilesChangedChanged, this, &Recorder::meetingFilesChangedChanged);
    connect(&model_, &RecorderModel::sessionChanged, this, &RecorderModelAdapter::followSession);
    followSession();
}

void RecorderModelAdapter::connectAll(QObject* source, QList<QMetaObject::Connection>& into)
{
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("somethingChanged()"));
    const QMetaObject* meta = source->metaObject();
    for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal)
            into.append(connect(source, method, this, slot));
    }
}

void RecorderModelAdapter::followSession()
{
    for (const auto& connection : std::as_const(sessionConnections_))
        disconnect(connection);
    sessionConnections_.clear();
    session_ = model_.session();
    if (session_)
        connectAll(session_, sessionConnections_);
    somethingChanged();
}

void RecorderModelAdapter::somethingChanged()
{
    if (pending_)
        return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        pending_ = false;
        Q_EMIT changed();
    });
}

std::optional<SessionFacts> RecorderModelAdapter::session() const
{
    if (const RecordingSession* session = model_.session())
        return SessionFacts::of(*session);
    return std::nullopt;
}

void RecorderModelAdapter::dismissInputChange()
{
    if (RecordingSession* session = model_.session())
        session->dismissInputChange();
}

} // namespace vesmar
