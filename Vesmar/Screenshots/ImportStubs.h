#pragma once

#include "Screenshots/AudioStubs.h"
#include "Screenshots/ScreenshotRecords.h"

#include "importing/AudioImport.h"
#include "recording/Transcriber.h"

#include <mutex>

namespace vesmar::Screenshots {

// The live engine of one import: its model loads unless the fail switch is on, every feed
// first passes the gate, and it gives no text; finishing ends its event stream.
class GatedTranscriber final : public Transcriber {
public:
    GatedTranscriber(ImportGate& gate, const SwitchBox& fails) : gate_(gate), fails_(fails) {}

    MeetingRecord::Model modelInfo() const override { return StubTranscriber::stubModel(); }
    bool modelPresent() const override { return true; }
    qint64 downloadBytes() const override { return 0; }
    QFuture<Result<void>> download(bool again, Progress progress) override;
    QFuture<Result<void>> moveToTrash(files::Trash trash) override;
    QFuture<Result<void>> prepare(Progress progress) override;
    QFuture<Result<std::shared_ptr<TranscriptEventStream>>> start(TranscriptLanguage language) override;
    QFuture<Result<void>> feed(std::vector<float> samples) override;
    QFuture<Result<void>> finish() override;

private:
    ImportGate& gate_;
    const SwitchBox& fails_;
    std::mutex mutex_;
    std::shared_ptr<TranscriptEventStream> stream_;
};

// The file the import steps propose: 10 s of a 220 Hz tone, 16 kHz mono, in the work
// folder's "import" folder.
StepResult writeImportSource(const QString& path);
// The dates of the import steps' files: the demo dates for the import file (created
// 2026-12-02 10:00, changed 47 minutes later), the file system's for any other.
FileDatesLookup importFileDates(QString importSource);

} // namespace vesmar::Screenshots
