<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl" sourcelanguage="en">
<context>
    <name></name>
    <message id="about.attribution">
        <source>Attribution</source>
        <extracomment>About-models view: label of the model's attribution row</extracomment>
        <translation>Autorstwo</translation>
    </message>
    <message id="about.close">
        <source>Close</source>
        <extracomment>About-models view: closes the sheet</extracomment>
        <translation>Zamknij</translation>
    </message>
    <message id="about.licence">
        <source>Licence</source>
        <extracomment>About-models view: label of the model's licence row</extracomment>
        <translation>Licencja</translation>
    </message>
    <message id="about.model">
        <source>Model</source>
        <extracomment>About-models view: label of the model's name row</extracomment>
        <translation>Model</translation>
    </message>
    <message id="about.privacy">
        <source>Speech is recognised on this computer. No audio or text leaves it unless you choose a server.</source>
        <extracomment>About-models view: privacy note under the model details</extracomment>
        <translation>Mowa jest rozpoznawana na tym komputerze. Dźwięk ani tekst nie opuszczają go, chyba że wybierzesz serwer.</translation>
    </message>
    <message id="about.title">
        <source>About the Speech Models</source>
        <extracomment>About-models view: headline; also the about button's help text</extracomment>
        <translation>O modelach mowy</translation>
    </message>
    <message id="audio.failed.alreadyCompressed">
        <source>This recording is already compressed.</source>
        <extracomment>Recording action failed</extracomment>
        <translation>To nagranie jest już skompresowane.</translation>
    </message>
    <message id="audio.failed.busy">
        <source>The recording is in use by other work; try again later.</source>
        <extracomment>Recording action failed</extracomment>
        <translation>Nagranie jest używane przez inną operację; spróbuj ponownie później.</translation>
    </message>
    <message id="audio.failed.encoding">
        <source>Compressing the recording failed; the original was kept.</source>
        <extracomment>Recording action failed</extracomment>
        <translation>Kompresja nagrania nie powiodła się; oryginał został zachowany.</translation>
    </message>
    <message id="audio.failed.json">
        <source>The meeting's file could not be updated.</source>
        <extracomment>Recording action failed: the meeting's JSON could not be written</extracomment>
        <translation>Nie udało się zaktualizować pliku spotkania.</translation>
    </message>
    <message id="audio.failed.meetingChanged">
        <source>The meeting changed in the meantime; try again.</source>
        <extracomment>Recording action failed</extracomment>
        <translation>Spotkanie zmieniło się w międzyczasie; spróbuj ponownie.</translation>
    </message>
    <message id="audio.failed.noAudio">
        <source>This meeting has no recording.</source>
        <extracomment>Recording action failed</extracomment>
        <translation>To spotkanie nie ma nagrania.</translation>
    </message>
    <message id="audio.failed.noRecord">
        <source>The meeting's file could not be read.</source>
        <extracomment>Recording action failed</extracomment>
        <translation>Nie udało się odczytać pliku spotkania.</translation>
    </message>
    <message id="audio.failed.notCompressible">
        <source>This recording cannot be compressed.</source>
        <extracomment>Recording action failed</extracomment>
        <translation>Tego nagrania nie można skompresować.</translation>
    </message>
    <message id="audio.failed.renamePending">
        <source>The meeting is being renamed; try again once that is done.</source>
        <extracomment>Recording action failed</extracomment>
        <translation>Trwa zmiana nazwy spotkania; spróbuj ponownie, gdy się zakończy.</translation>
    </message>
    <message id="audio.failed.targetExists">
        <source>A compressed file of this recording already exists.</source>
        <extracomment>Recording action failed</extracomment>
        <translation>Skompresowany plik tego nagrania już istnieje.</translation>
    </message>
    <message id="audio.failed.trash">
        <source>The old files could not be moved to the Trash.</source>
        <extracomment>Recording action failed</extracomment>
        <translation>Nie udało się przenieść starych plików do kosza.</translation>
    </message>
    <message id="compress.confirm">
        <source>Compress</source>
        <extracomment>Compress sheet: confirm button</extracomment>
        <translation>Kompresuj</translation>
    </message>
    <message id="compress.noFinal">
        <source>These meetings have no final transcript yet: %1.</source>
        <extracomment>Compress sheet. %1: list of meeting names</extracomment>
        <translation>Te spotkania nie mają jeszcze końcowej transkrypcji: %1.</translation>
    </message>
    <message id="compress.note">
        <source>Compressed recordings play and transcribe as before; the WAV files go to the Trash.</source>
        <extracomment>Compress sheet note</extracomment>
        <translation>Skompresowane nagrania można odtwarzać i transkrybować jak wcześniej; pliki WAV trafiają do kosza.</translation>
    </message>
    <message id="compress.sizeMany">
        <source>These recordings take %1; compressed, about %2.</source>
        <extracomment>Compress sheet. %1: size now, %2: size after compression</extracomment>
        <translation>Te nagrania zajmują %1; po kompresji około %2.</translation>
    </message>
    <message id="compress.sizeOne">
        <source>This recording takes %1; compressed, about %2.</source>
        <extracomment>Compress sheet. %1: size now, %2: size after compression</extracomment>
        <translation>To nagranie zajmuje %1; po kompresji około %2.</translation>
    </message>
    <message id="compress.skipped">
        <source>Skipped: %1.</source>
        <extracomment>Compress sheet. %1: list of meeting names that cannot be compressed</extracomment>
        <translation>Pominięte: %1.</translation>
    </message>
    <message id="compress.titleMany">
        <source>Compress these recordings?</source>
        <extracomment>Compress sheet title for several recordings</extracomment>
        <translation>Skompresować te nagrania?</translation>
    </message>
    <message id="compress.titleOne">
        <source>Compress this recording?</source>
        <extracomment>Compress sheet title for one recording</extracomment>
        <translation>Skompresować to nagranie?</translation>
    </message>
    <message id="consent.body">
        <source>Recording a conversation may require the consent of everyone taking part. Before you start, tell the other participants that you are recording and transcribing the meeting.</source>
        <extracomment>Consent reminder before the first recording: body text</extracomment>
        <translation>Nagrywanie rozmowy może wymagać zgody wszystkich jej uczestników. Zanim zaczniesz, powiedz pozostałym osobom, że nagrywasz i transkrybujesz spotkanie.</translation>
    </message>
    <message id="consent.cancel">
        <source>Cancel</source>
        <extracomment>Consent and import dialogs: cancel button</extracomment>
        <translation>Anuluj</translation>
    </message>
    <message id="consent.checkbox">
        <source>I will inform the participants about the recording</source>
        <extracomment>Consent reminder: checkbox that enables the record button</extracomment>
        <translation>Poinformuję uczestników o nagrywaniu</translation>
    </message>
    <message id="consent.notLegalAdvice">
        <source>This reminder is not legal advice. The rules depend on where you and the other participants are.</source>
        <extracomment>Consent reminder: small print under the body</extracomment>
        <translation>To przypomnienie nie jest poradą prawną. Zasady zależą od tego, gdzie jesteś Ty i pozostali uczestnicy.</translation>
    </message>
    <message id="consent.title">
        <source>Before You Record</source>
        <extracomment>Consent reminder: headline</extracomment>
        <translation>Zanim zaczniesz nagrywać</translation>
    </message>
    <message id="delete.confirmMany">
        <source>Delete Meetings</source>
        <extracomment>Delete sheet: confirm button for several meetings</extracomment>
        <translation>Usuń spotkania</translation>
    </message>
    <message id="delete.confirmOne">
        <source>Delete Meeting</source>
        <extracomment>Delete sheet: confirm button for one meeting</extracomment>
        <translation>Usuń spotkanie</translation>
    </message>
    <message id="delete.deleted" numerus="yes">
        <source>Moved %1 meetings (%2) to the Trash.</source>
        <extracomment>Deletion outcome. %1: number of meetings, %2: size</extracomment>
        <translation>
            <numerusform>Przeniesiono %1 spotkanie (%2) do kosza.</numerusform>
            <numerusform>Przeniesiono %1 spotkania (%2) do kosza.</numerusform>
            <numerusform>Przeniesiono %1 spotkań (%2) do kosza.</numerusform>
        </translation>
    </message>
    <message id="delete.files" numerus="yes">
        <source>%1 files, %2, will be moved to the Trash.</source>
        <extracomment>Delete sheet. %1: number of files, %2: their size</extracomment>
        <translation>
            <numerusform>%1 plik (%2) zostanie przeniesiony do kosza.</numerusform>
            <numerusform>%1 pliki (%2) zostaną przeniesione do kosza.</numerusform>
            <numerusform>%1 plików (%2) zostanie przeniesionych do kosza.</numerusform>
        </translation>
    </message>
    <message id="delete.folderUnreadableAsk">
        <source>The meeting's folder could not be read, so Vesmar cannot tell what would be deleted.</source>
        <extracomment>Delete sheet when a folder is unreadable</extracomment>
        <translation>Nie udało się odczytać folderu spotkania, więc Vesmar nie może ustalić, co zostałoby usunięte.</translation>
    </message>
    <message id="delete.folderUnreadableWhy">
        <source>Its folder could not be read.</source>
        <extracomment>Deletion outcome: why a meeting was not deleted</extracomment>
        <translation>Nie udało się odczytać jego folderu.</translation>
    </message>
    <message id="delete.leftOutWhy">
        <source>It was being recorded or imported.</source>
        <extracomment>Deletion outcome: why a meeting was left out</extracomment>
        <translation>Było właśnie nagrywane lub importowane.</translation>
    </message>
    <message id="delete.moving">
        <source>Moving to the Trash…</source>
        <extracomment>Delete sheet progress</extracomment>
        <translation>Przenoszenie do kosza…</translation>
    </message>
    <message id="delete.notDeleted">
        <source>%1 was not deleted.</source>
        <extracomment>Deletion outcome. %1: meeting name</extracomment>
        <translation>Nie usunięto: %1.</translation>
    </message>
    <message id="delete.notFoundWhy">
        <source>Its files were no longer there.</source>
        <extracomment>Deletion outcome: why a meeting was not deleted</extracomment>
        <translation>Jego plików już nie było.</translation>
    </message>
    <message id="delete.notStoppedWhy">
        <source>Work on it could not be stopped.</source>
        <extracomment>Deletion outcome: why a meeting was not deleted</extracomment>
        <translation>Nie udało się zatrzymać trwającej nad nim pracy.</translation>
    </message>
    <message id="delete.partly">
        <source>%1 was deleted only partly; these files stayed in %2: %3.</source>
        <extracomment>Deletion outcome. %1: meeting name, %2: folder path, %3: list of file names</extracomment>
        <translation>Spotkanie %1 usunięto tylko częściowo; w %2 zostały pliki: %3.</translation>
    </message>
    <message id="delete.stoppedName.compression">
        <source>compression</source>
        <extracomment>Name of stopped work, joined with commas</extracomment>
        <translation>kompresja</translation>
    </message>
    <message id="delete.stoppedName.extracts">
        <source>extracts</source>
        <extracomment>Name of stopped work, joined with commas</extracomment>
        <translation>wyciągi</translation>
    </message>
    <message id="delete.stoppedName.final">
        <source>final transcript</source>
        <extracomment>Name of stopped work, joined with commas</extracomment>
        <translation>końcowa transkrypcja</translation>
    </message>
    <message id="delete.stoppedName.speakers">
        <source>speaker recognition</source>
        <extracomment>Name of stopped work, joined with commas</extracomment>
        <translation>rozpoznawanie mówców</translation>
    </message>
    <message id="delete.stoppedWork">
        <source>Stopped: %1.</source>
        <extracomment>Deletion outcome. %1: names of the stopped work, comma separated</extracomment>
        <translation>Zatrzymano: %1.</translation>
    </message>
    <message id="delete.stopping">
        <source>Stopping running work…</source>
        <extracomment>Delete sheet progress</extracomment>
        <translation>Zatrzymywanie trwających operacji…</translation>
    </message>
    <message id="delete.stops">
        <source>Deleting stops:</source>
        <extracomment>Delete sheet: heading of the work that will be stopped</extracomment>
        <translation>Usunięcie zatrzyma:</translation>
    </message>
    <message id="delete.titleMany" numerus="yes">
        <source>Delete %1 meetings?</source>
        <extracomment>Delete sheet title. %1: number of meetings</extracomment>
        <translation>
            <numerusform>Usunąć %1 spotkanie?</numerusform>
            <numerusform>Usunąć %1 spotkania?</numerusform>
            <numerusform>Usunąć %1 spotkań?</numerusform>
        </translation>
    </message>
    <message id="delete.titleOne">
        <source>Delete “%1”?</source>
        <extracomment>Delete sheet title. %1: meeting name</extracomment>
        <translation>Usunąć „%1”?</translation>
    </message>
    <message id="delete.trash">
        <source>The files go to the Trash, from where you can restore them.</source>
        <extracomment>Delete sheet note</extracomment>
        <translation>Pliki trafią do kosza, skąd można je przywrócić.</translation>
    </message>
    <message id="delete.work.compression">
        <source>Compression</source>
        <extracomment>Delete sheet: work that will be stopped</extracomment>
        <translation>Kompresja</translation>
    </message>
    <message id="delete.work.extracts">
        <source>Extracts</source>
        <extracomment>Delete sheet: work that will be stopped</extracomment>
        <translation>Wyciągi</translation>
    </message>
    <message id="delete.work.final">
        <source>Final transcript</source>
        <extracomment>Delete sheet: work that will be stopped</extracomment>
        <translation>Końcowa transkrypcja</translation>
    </message>
    <message id="delete.work.speakers">
        <source>Speaker recognition</source>
        <extracomment>Delete sheet: work that will be stopped</extracomment>
        <translation>Rozpoznawanie mówców</translation>
    </message>
    <message id="extracts.choose">
        <source>Extracts</source>
        <extracomment>Recorder form: label of the row choosing which extracts to write</extracomment>
        <translation>Wyciągi</translation>
    </message>
    <message id="extracts.goal">
        <source>Meeting goal</source>
        <extracomment>Recorder form and extracts: label of the meeting-goal field</extracomment>
        <translation>Cel spotkania</translation>
    </message>
    <message id="extracts.goalNote">
        <source>The goal helps the language model pick what matters in the extracts.</source>
        <extracomment>Recorder form: note under the meeting-goal field</extracomment>
        <translation>Cel pomaga modelowi językowemu wybrać to, co w wyciągach najważniejsze.</translation>
    </message>
    <message id="extracts.goalPrompt">
        <source>What should this meeting decide or settle?</source>
        <extracomment>Meeting-goal field: placeholder text</extracomment>
        <translation>Co to spotkanie ma ustalić lub rozstrzygnąć?</translation>
    </message>
    <message id="files.audioSaved">
        <source>The audio was saved.</source>
        <extracomment>Recording outcome notice: after the transcript file failed, the audio itself is safe</extracomment>
        <translation>Dźwięk został zapisany.</translation>
    </message>
    <message id="files.audioSavedInFull">
        <source>The audio was saved in full.</source>
        <extracomment>Recording outcome notice: the whole recording is on disk</extracomment>
        <translation>Dźwięk został zapisany w całości.</translation>
    </message>
    <message id="files.jsonFailed">
        <source>The transcript file could not be written.</source>
        <extracomment>Recording outcome notice: the meeting's JSON file failed to write</extracomment>
        <translation>Nie udało się zapisać pliku transkrypcji.</translation>
    </message>
    <message id="files.nothingRecorded">
        <source>Nothing was recorded.</source>
        <extracomment>Recording outcome notice: the recording kept no files</extracomment>
        <translation>Nic nie zostało nagrane.</translation>
    </message>
    <message id="files.savedIn">
        <source>Saved in %1</source>
        <extracomment>Recording outcome notice. %1: the folder path of the recording's files</extracomment>
        <translation>Zapisano w %1</translation>
    </message>
    <message id="files.showInFinder">
        <source>Show in Folder</source>
        <extracomment>Button: opens the file manager at the recording's audio file</extracomment>
        <translation>Pokaż w folderze</translation>
    </message>
    <message id="final.cancelDownload">
        <source>Cancel Download</source>
        <extracomment>Model download controls: cancels a running download</extracomment>
        <translation>Anuluj pobieranie</translation>
    </message>
    <message id="final.download">
        <source>Download (%1)</source>
        <extracomment>Model download button. %1: the model's size, e.g. "1.2 GB"</extracomment>
        <translation>Pobierz (%1)</translation>
    </message>
    <message id="final.downloadFailed">
        <source>The download failed.</source>
        <extracomment>Model download controls: the last download failed</extracomment>
        <translation>Pobieranie nie powiodło się.</translation>
    </message>
    <message id="final.downloadStarting">
        <source>Starting the download…</source>
        <extracomment>Model download controls: download started, no progress yet</extracomment>
        <translation>Rozpoczynanie pobierania…</translation>
    </message>
    <message id="final.downloading">
        <source>Downloading… %1%</source>
        <extracomment>Model download controls. %1: whole percent done, 0 to 100</extracomment>
        <translation>Pobieranie… %1%</translation>
    </message>
    <message id="folderPanel.message">
        <source>Choose the folder where Vesmar keeps your meetings.</source>
        <extracomment>Folder chooser dialog: message above the folder list</extracomment>
        <translation>Wybierz folder, w którym Vesmar będzie przechowywać spotkania.</translation>
    </message>
    <message id="folderPanel.prompt">
        <source>Choose</source>
        <extracomment>Folder chooser dialog: confirm button</extracomment>
        <translation>Wybierz</translation>
    </message>
    <message id="import.heading">
        <source>Import a Recording</source>
        <extracomment>Import page: heading; also the sidebar's import item</extracomment>
        <translation>Import nagrania</translation>
    </message>
    <message id="interrupted.failed">
        <source>The interrupted recording could not be finished.</source>
        <extracomment>Interrupted recording: finishing it failed</extracomment>
        <translation>Nie udało się dokończyć przerwanego nagrania.</translation>
    </message>
    <message id="interrupted.finish">
        <source>Finish Recording</source>
        <extracomment>Interrupted recording: button that saves what was recorded</extracomment>
        <translation>Dokończ nagranie</translation>
    </message>
    <message id="interrupted.later">
        <source>Later</source>
        <extracomment>Interrupted recording offer: postpones the decision</extracomment>
        <translation>Później</translation>
    </message>
    <message id="interrupted.offer">
        <source>Vesmar can finish it now: the audio recorded so far will be saved as a meeting.</source>
        <extracomment>Interrupted recording offer: what finishing does</extracomment>
        <translation>Vesmar może je teraz dokończyć: dotychczas nagrany dźwięk zostanie zapisany jako spotkanie.</translation>
    </message>
    <message id="interrupted.why">
        <source>A recording was interrupted before it could be saved, for example because Vesmar quit unexpectedly.</source>
        <extracomment>Interrupted recording offer: why it is shown</extracomment>
        <translation>Nagranie zostało przerwane, zanim udało się je zapisać, na przykład z powodu nieoczekiwanego zamknięcia programu Vesmar.</translation>
    </message>
    <message id="length.hours">
        <source>%1 h %2 min</source>
        <extracomment>Recording length from one hour on. %1: hours, %2: minutes with two digits, e.g. "1 h 05 min"</extracomment>
        <translation>%1 godz. %2 min</translation>
    </message>
    <message id="length.minutes">
        <source>%1 min</source>
        <extracomment>Recording length under an hour. %1: whole minutes</extracomment>
        <translation>%1 min</translation>
    </message>
    <message id="length.underMinute">
        <source>under a minute</source>
        <extracomment>Recording length shorter than one minute</extracomment>
        <translation>poniżej minuty</translation>
    </message>
    <message id="main.defaultDevice">
        <source>%1 (default)</source>
        <extracomment>Microphone picker item for the system's default input. %1: device name</extracomment>
        <translation>%1 (domyślny)</translation>
    </message>
    <message id="main.language">
        <source>Meeting language</source>
        <extracomment>Recorder form and import form: label of the transcript-language picker</extracomment>
        <translation>Język spotkania</translation>
    </message>
    <message id="main.language.notMeasured">
        <source>Recognition quality in this language has not been measured; the transcript may contain more mistakes.</source>
        <extracomment>Meeting-language picker: note for languages other than Polish and English</extracomment>
        <translation>Jakość rozpoznawania w tym języku nie została zmierzona; transkrypcja może zawierać więcej błędów.</translation>
    </message>
    <message id="main.language.others">
        <source>Other Languages</source>
        <extracomment>Meeting-language picker: section header</extracomment>
        <translation>Inne języki</translation>
    </message>
    <message id="main.language.recent">
        <source>Recent</source>
        <extracomment>Meeting-language picker: section header of recently used languages</extracomment>
        <translation>Ostatnio używane</translation>
    </message>
    <message id="main.microphone">
        <source>Microphone</source>
        <extracomment>Recorder form: label of the microphone picker</extracomment>
        <translation>Mikrofon</translation>
    </message>
    <message id="main.noInputDevice">
        <source>No microphone</source>
        <extracomment>Microphone picker: shown when no input device is listed</extracomment>
        <translation>Brak mikrofonu</translation>
    </message>
    <message id="main.title">
        <source>Title</source>
        <extracomment>Recorder form and import form: label of the meeting title field</extracomment>
        <translation>Tytuł</translation>
    </message>
    <message id="main.titlePrompt">
        <source>Meeting title (optional)</source>
        <extracomment>Title field placeholder</extracomment>
        <translation>Tytuł spotkania (opcjonalnie)</translation>
    </message>
    <message id="meeting.finalFromMarkdown">
        <source>This transcript was read from its Markdown file; timings and speakers may be missing.</source>
        <extracomment>Meeting page note above the final transcript</extracomment>
        <translation>Tę transkrypcję odczytano z pliku Markdown; może brakować czasów i mówców.</translation>
    </message>
    <message id="meeting.finalTab">
        <source>Final</source>
        <extracomment>Meeting page: tab of the final transcript</extracomment>
        <translation>Końcowa</translation>
    </message>
    <message id="meeting.finalUnreadable">
        <source>The final transcript file could not be read.</source>
        <extracomment>Meeting page note</extracomment>
        <translation>Nie udało się odczytać pliku końcowej transkrypcji.</translation>
    </message>
    <message id="meeting.finishedAfterInterruption">
        <source>This recording was interrupted and finished afterwards.</source>
        <extracomment>Meeting page notice</extracomment>
        <translation>To nagranie zostało przerwane i dokończone później.</translation>
    </message>
    <message id="meeting.gone">
        <source>This meeting no longer exists</source>
        <extracomment>Meeting page placeholder when its files are gone</extracomment>
        <translation>To spotkanie już nie istnieje</translation>
    </message>
    <message id="meeting.incomplete">
        <source>Part of this recording may be missing.</source>
        <extracomment>Meeting page notice for an incomplete recording</extracomment>
        <translation>Może brakować części tego nagrania.</translation>
    </message>
    <message id="meeting.interrupted">
        <source>This recording was interrupted and has not been finished.</source>
        <extracomment>Meeting page notice for an interrupted recording</extracomment>
        <translation>To nagranie zostało przerwane i nie zostało dokończone.</translation>
    </message>
    <message id="meeting.liveIncomplete">
        <source>The live transcript is incomplete.</source>
        <extracomment>Meeting page note above the live transcript</extracomment>
        <translation>Transkrypcja na żywo jest niepełna.</translation>
    </message>
    <message id="meeting.liveTab">
        <source>Live</source>
        <extracomment>Meeting page: tab of the live transcript</extracomment>
        <translation>Na żywo</translation>
    </message>
    <message id="meeting.liveText">
        <source>Live Transcript</source>
        <extracomment>Meeting page: heading of the live transcript when there is no final one</extracomment>
        <translation>Transkrypcja na żywo</translation>
    </message>
    <message id="meeting.noFinalText">
        <source>The final transcript is empty.</source>
        <extracomment>Meeting page placeholder</extracomment>
        <translation>Końcowa transkrypcja jest pusta.</translation>
    </message>
    <message id="meeting.noLiveText">
        <source>There is no live transcript for this meeting.</source>
        <extracomment>Meeting page placeholder</extracomment>
        <translation>To spotkanie nie ma transkrypcji na żywo.</translation>
    </message>
    <message id="meeting.notInterrupted">
        <source>This recording is no longer interrupted; nothing needs finishing.</source>
        <extracomment>Meeting page notice</extracomment>
        <translation>To nagranie nie jest już przerwane; nie trzeba niczego kończyć.</translation>
    </message>
    <message id="meeting.recordUnreadable">
        <source>The meeting's record could not be read; some details are missing.</source>
        <extracomment>Meeting page notice: the meeting's JSON file is damaged</extracomment>
        <translation>Nie udało się odczytać zapisu spotkania; brakuje części informacji.</translation>
    </message>
    <message id="meeting.stoppedByError">
        <source>This recording was stopped by an error.</source>
        <extracomment>Meeting page notice</extracomment>
        <translation>To nagranie zostało zatrzymane przez błąd.</translation>
    </message>
    <message id="meeting.stoppedBySleep">
        <source>This recording was stopped when the computer went to sleep.</source>
        <extracomment>Meeting page notice</extracomment>
        <translation>To nagranie zostało zatrzymane, gdy komputer przeszedł w stan uśpienia.</translation>
    </message>
    <message id="meeting.textVersion">
        <source>Transcript version</source>
        <extracomment>Meeting page: picker between final and live transcript (hidden label)</extracomment>
        <translation>Wersja transkrypcji</translation>
    </message>
    <message id="model.downloadAgain">
        <source>Download Again (%1)</source>
        <extracomment>Speech model button. %1: the model's size, e.g. "1.2 GB"</extracomment>
        <translation>Pobierz ponownie (%1)</translation>
    </message>
    <message id="model.downloadAgainFailed">
        <source>Downloading it again failed.</source>
        <extracomment>Speech model notice: a fresh download failed</extracomment>
        <translation>Ponowne pobranie nie powiodło się.</translation>
    </message>
    <message id="model.downloadRefused">
        <source>The download was refused because the network is switched off in Privacy settings.</source>
        <extracomment>Speech model notice: the network gate refused the download</extracomment>
        <translation>Pobieranie zostało zablokowane, ponieważ sieć jest wyłączona w ustawieniach prywatności.</translation>
    </message>
    <message id="model.failed">
        <source>The speech model could not be loaded.</source>
        <extracomment>Speech model notice: the live-transcript model failed to load</extracomment>
        <translation>Nie udało się wczytać modelu mowy.</translation>
    </message>
    <message id="model.notDownloaded">
        <source>The speech model for the live transcript is not downloaded yet.</source>
        <extracomment>Speech model notice</extracomment>
        <translation>Model mowy do transkrypcji na żywo nie jest jeszcze pobrany.</translation>
    </message>
    <message id="model.recordWithoutLiveText">
        <source>You can record now; the transcript will be made after the recording.</source>
        <extracomment>Speech model notice: recording works without a live transcript</extracomment>
        <translation>Możesz już nagrywać; transkrypcja powstanie po zakończeniu nagrania.</translation>
    </message>
    <message id="model.retry">
        <source>Try Again</source>
        <extracomment>Button: retries a failed operation</extracomment>
        <translation>Spróbuj ponownie</translation>
    </message>
    <message id="notify.extractsReady.body">
        <source>Extracts are ready: %1.</source>
        <extracomment>Notification body. %1: the extracts' names joined as a list</extracomment>
        <translation>Wyciągi są gotowe: %1.</translation>
    </message>
    <message id="notify.extractsReady.switch">
        <source>When extracts are ready</source>
        <extracomment>Notification settings: switch</extracomment>
        <translation>Gdy wyciągi są gotowe</translation>
    </message>
    <message id="notify.notice.dismiss">
        <source>Dismiss</source>
        <extracomment>Ready notice in the window: hides the notice</extracomment>
        <translation>Ukryj</translation>
    </message>
    <message id="notify.notice.extracts">
        <source>%1 ready for %2</source>
        <extracomment>In-window ready notice. %1: extract names as a list, %2: meeting name</extracomment>
        <translation>%1 – gotowe dla: %2</translation>
    </message>
    <message id="notify.notice.open">
        <source>Open</source>
        <extracomment>Ready notice in the window: opens the meeting</extracomment>
        <translation>Otwórz</translation>
    </message>
    <message id="notify.notice.transcript">
        <source>Transcript ready for %1</source>
        <extracomment>In-window ready notice. %1: meeting name</extracomment>
        <translation>Transkrypcja gotowa: %1</translation>
    </message>
    <message id="notify.placeholder">
        <source>Meeting</source>
        <extracomment>Notification body shown when previews are hidden</extracomment>
        <translation>Spotkanie</translation>
    </message>
    <message id="notify.recordingEnded.body">
        <source>The recording was saved (%1).</source>
        <extracomment>Notification body. %1: recording length, e.g. "12 min"</extracomment>
        <translation>Nagranie zostało zapisane (%1).</translation>
    </message>
    <message id="notify.recordingEnded.failed">
        <source>The recording was stopped by an error and saved (%1).</source>
        <extracomment>Notification body. %1: recording length</extracomment>
        <translation>Nagranie zostało zatrzymane przez błąd i zapisane (%1).</translation>
    </message>
    <message id="notify.recordingEnded.sleep">
        <source>The recording was stopped when the computer went to sleep and saved (%1).</source>
        <extracomment>Notification body. %1: recording length</extracomment>
        <translation>Nagranie zostało zatrzymane przy usypianiu komputera i zapisane (%1).</translation>
    </message>
    <message id="notify.recordingEnded.switch">
        <source>When a recording ends</source>
        <extracomment>Notification settings: switch</extracomment>
        <translation>Gdy nagranie się zakończy</translation>
    </message>
    <message id="notify.section">
        <source>Notifications</source>
        <extracomment>Settings: section header</extracomment>
        <translation>Powiadomienia</translation>
    </message>
    <message id="notify.settings.denied">
        <source>Vesmar cannot show notifications: no notification service is available.</source>
        <extracomment>Settings notice when notifications cannot be shown</extracomment>
        <translation>Vesmar nie może wyświetlać powiadomień: usługa powiadomień jest niedostępna.</translation>
    </message>
    <message id="notify.settings.note">
        <source>Notifications tell you when a recording ends and when its transcript and extracts are ready.</source>
        <extracomment>Settings: footer of the notifications section</extracomment>
        <translation>Powiadomienia informują o zakończeniu nagrania oraz o gotowej transkrypcji i wyciągach.</translation>
    </message>
    <message id="notify.settings.open">
        <source>Open Notification Settings</source>
        <extracomment>Settings: button opening the desktop's notification settings</extracomment>
        <translation>Otwórz ustawienia powiadomień</translation>
    </message>
    <message id="notify.transcriptReady.body">
        <source>The transcript is ready.</source>
        <extracomment>Notification body</extracomment>
        <translation>Transkrypcja jest gotowa.</translation>
    </message>
    <message id="notify.transcriptReady.switch">
        <source>When a transcript is ready</source>
        <extracomment>Notification settings: switch</extracomment>
        <translation>Gdy transkrypcja jest gotowa</translation>
    </message>
    <message id="offline.footOff">
        <source>The network is allowed</source>
        <extracomment>Privacy footer title when network use is allowed</extracomment>
        <translation>Sieć jest dozwolona</translation>
    </message>
    <message id="offline.footOffDetail">
        <source>Vesmar connects only to download models and to the servers you set up.</source>
        <extracomment>Privacy footer detail when network use is allowed</extracomment>
        <translation>Vesmar łączy się tylko po to, by pobrać modele, oraz z serwerami, które skonfigurujesz.</translation>
    </message>
    <message id="offline.footOn">
        <source>Vesmar works offline</source>
        <extracomment>Privacy footer title when the network is switched off</extracomment>
        <translation>Vesmar działa bez sieci</translation>
    </message>
    <message id="offline.footOnDetail">
        <source>Nothing leaves this computer: downloads and servers are blocked.</source>
        <extracomment>Privacy footer detail when the network is switched off</extracomment>
        <translation>Nic nie opuszcza tego komputera: pobieranie i serwery są zablokowane.</translation>
    </message>
    <message id="page.compressAAC">
        <source>Compress Recording (AAC)</source>
        <extracomment>Meeting page files menu</extracomment>
        <translation>Kompresuj nagranie (AAC)</translation>
    </message>
    <message id="page.deleteMeeting">
        <source>Delete Meeting…</source>
        <extracomment>Meeting page files menu</extracomment>
        <translation>Usuń spotkanie…</translation>
    </message>
    <message id="page.deleteRecording">
        <source>Delete Recording…</source>
        <extracomment>Meeting page files menu: removes only the audio</extracomment>
        <translation>Usuń nagranie…</translation>
    </message>
    <message id="page.filesMenu">
        <source>Files</source>
        <extracomment>Meeting page files menu button</extracomment>
        <translation>Pliki</translation>
    </message>
    <message id="page.filesMenu.help">
        <source>Files and recording of this meeting</source>
        <extracomment>Meeting page files menu help text</extracomment>
        <translation>Pliki i nagranie tego spotkania</translation>
    </message>
    <message id="page.recordingRemoved">
        <source>The recording was removed on %1.</source>
        <extracomment>Meeting page player bar. %1: long date</extracomment>
        <translation>Nagranie usunięto %1.</translation>
    </message>
    <message id="page.titleField">
        <source>Meeting title</source>
        <extracomment>Meeting page title field</extracomment>
        <translation>Tytuł spotkania</translation>
    </message>
    <message id="page.titleHint">
        <source>Give this meeting a title.</source>
        <extracomment>Meeting page hint under an empty title</extracomment>
        <translation>Nadaj temu spotkaniu tytuł.</translation>
    </message>
    <message id="page.titleNotRenamed">
        <source>The title was saved, but the files could not be renamed.</source>
        <extracomment>Meeting page notice</extracomment>
        <translation>Tytuł zapisano, ale nie udało się zmienić nazw plików.</translation>
    </message>
    <message id="page.titleNotSaved">
        <source>The title could not be saved.</source>
        <extracomment>Meeting page notice</extracomment>
        <translation>Nie udało się zapisać tytułu.</translation>
    </message>
    <message id="page.titleSplit">
        <source>Renaming stopped half way: some files still have the old name.</source>
        <extracomment>Meeting page notice</extracomment>
        <translation>Zmiana nazwy zatrzymała się w połowie: część plików ma jeszcze starą nazwę.</translation>
    </message>
    <message id="page.titleWaitsForPass">
        <source>The files will be renamed when the final transcript is done.</source>
        <extracomment>Meeting page notice</extracomment>
        <translation>Nazwy plików zostaną zmienione po ukończeniu końcowej transkrypcji.</translation>
    </message>
    <message id="permission.deniedHow">
        <source>Allow Vesmar to use the microphone in the system's privacy settings, then start again.</source>
        <extracomment>Recorder notice: how to grant microphone access</extracomment>
        <translation>Zezwól programowi Vesmar na używanie mikrofonu w ustawieniach prywatności systemu, a potem zacznij ponownie.</translation>
    </message>
    <message id="permission.deniedTitle">
        <source>Vesmar has no access to the microphone.</source>
        <extracomment>Recorder notice and start failure: microphone access denied</extracomment>
        <translation>Vesmar nie ma dostępu do mikrofonu.</translation>
    </message>
    <message id="permission.openSettings">
        <source>Open System Settings</source>
        <extracomment>Button: opens the system's privacy settings</extracomment>
        <translation>Otwórz ustawienia systemu</translation>
    </message>
    <message id="player.missing">
        <source>The recording file is missing.</source>
        <extracomment>Meeting player bar</extracomment>
        <translation>Brakuje pliku nagrania.</translation>
    </message>
    <message id="player.noAudio">
        <source>This meeting has no recording.</source>
        <extracomment>Meeting player bar</extracomment>
        <translation>To spotkanie nie ma nagrania.</translation>
    </message>
    <message id="player.position">
        <source>Playback position</source>
        <extracomment>Accessibility label of the playback slider</extracomment>
        <translation>Pozycja odtwarzania</translation>
    </message>
    <message id="player.unreadable">
        <source>The recording cannot be played.</source>
        <extracomment>Meeting player bar</extracomment>
        <translation>Nie można odtworzyć nagrania.</translation>
    </message>
    <message id="privacy.askAgain">
        <source>Ask Again</source>
        <extracomment>Privacy settings: button that stops skipping the send warning for a model</extracomment>
        <translation>Pytaj ponownie</translation>
    </message>
    <message id="privacy.asksEveryModel">
        <source>Vesmar asks before it sends a transcript or a recording to a server.</source>
        <extracomment>Privacy settings</extracomment>
        <translation>Vesmar pyta, zanim wyśle transkrypcję lub nagranie na serwer.</translation>
    </message>
    <message id="privacy.beforeSending">
        <source>Before Sending</source>
        <extracomment>Privacy settings: section header</extracomment>
        <translation>Przed wysłaniem</translation>
    </message>
    <message id="privacy.beforeSendingNote">
        <source>Models you told not to ask again are listed above.</source>
        <extracomment>Privacy settings: footer</extracomment>
        <translation>Powyżej są wymienione modele, dla których wybrano „Nie pytaj ponownie”.</translation>
    </message>
    <message id="privacy.consentConfirmed">
        <source>You confirmed the recording reminder on %1.</source>
        <extracomment>Privacy settings. %1: long date</extracomment>
        <translation>Przypomnienie o nagrywaniu potwierdzono %1.</translation>
    </message>
    <message id="privacy.consentNotYet">
        <source>Not confirmed yet</source>
        <extracomment>Privacy settings: consent line</extracomment>
        <translation>Jeszcze nie potwierdzono</translation>
    </message>
    <message id="privacy.offline">
        <source>Work offline</source>
        <extracomment>Privacy settings: switch that blocks all network use</extracomment>
        <translation>Pracuj bez sieci</translation>
    </message>
    <message id="privacy.offlineException">
        <source>Servers on this computer remain allowed.</source>
        <extracomment>Privacy settings note</extracomment>
        <translation>Serwery na tym komputerze pozostają dozwolone.</translation>
    </message>
    <message id="privacy.offlineNote">
        <source>When on, Vesmar downloads nothing and sends nothing to servers.</source>
        <extracomment>Privacy settings footer of the offline switch</extracomment>
        <translation>Gdy jest włączone, Vesmar niczego nie pobiera ani nie wysyła na serwery.</translation>
    </message>
    <message id="privacy.recordingOthers">
        <source>Recording others</source>
        <extracomment>Privacy settings: label of the consent row</extracomment>
        <translation>Nagrywanie innych osób</translation>
    </message>
    <message id="privacy.removeVoice">
        <source>Remove</source>
        <extracomment>Privacy settings: removes a remembered voice</extracomment>
        <translation>Usuń</translation>
    </message>
    <message id="privacy.removeVoiceFailed">
        <source>The voice could not be removed.</source>
        <extracomment>Privacy settings</extracomment>
        <translation>Nie udało się usunąć głosu.</translation>
    </message>
    <message id="privacy.removeVoiceIsMe">
        <source>It is the voice set as yours.</source>
        <extracomment>Remove voice dialog: added after the message</extracomment>
        <translation>To głos ustawiony jako Twój.</translation>
    </message>
    <message id="privacy.removeVoiceMessage">
        <source>Vesmar will no longer recognise this voice in new recordings.</source>
        <extracomment>Remove voice dialog message</extracomment>
        <translation>Vesmar przestanie rozpoznawać ten głos w nowych nagraniach.</translation>
    </message>
    <message id="privacy.removeVoiceTitle">
        <source>Remove the voice of %1?</source>
        <extracomment>Remove voice dialog title. %1: person's name</extracomment>
        <translation>Usunąć głos: %1?</translation>
    </message>
    <message id="privacy.silencedRecording">
        <source>%1 (recordings)</source>
        <extracomment>Privacy settings: model that no longer asks before recordings are sent. %1: model name</extracomment>
        <translation>%1 (nagrania)</translation>
    </message>
    <message id="privacy.silencedText">
        <source>%1 (transcripts)</source>
        <extracomment>Privacy settings: model that no longer asks before transcripts are sent. %1: model name</extracomment>
        <translation>%1 (transkrypcje)</translation>
    </message>
    <message id="privacy.voiceSaved">
        <source>Saved on %1</source>
        <extracomment>Remembered voice row. %1: date, e.g. "5 Mar 2025"</extracomment>
        <translation>Zapisano %1</translation>
    </message>
    <message id="privacy.voices">
        <source>Remembered Voices</source>
        <extracomment>Privacy settings: section header</extracomment>
        <translation>Zapamiętane głosy</translation>
    </message>
    <message id="privacy.voicesNone">
        <source>No voices are remembered.</source>
        <extracomment>Privacy settings</extracomment>
        <translation>Nie ma zapamiętanych głosów.</translation>
    </message>
    <message id="privacy.voicesNote">
        <source>Remembered voices let Vesmar name speakers in new recordings. They are stored only on this computer.</source>
        <extracomment>Privacy settings footer</extracomment>
        <translation>Zapamiętane głosy pozwalają programowi Vesmar nazywać mówców w nowych nagraniach. Są przechowywane tylko na tym komputerze.</translation>
    </message>
    <message id="privacy.voicesUnreadable">
        <source>The remembered voices could not be read.</source>
        <extracomment>Privacy settings</extracomment>
        <translation>Nie udało się odczytać zapamiętanych głosów.</translation>
    </message>
    <message id="quit.problemTitle">
        <source>The recording was saved with problems</source>
        <extracomment>Alert title at quit when the saved recording had problems</extracomment>
        <translation>Nagranie zapisano z problemami</translation>
    </message>
    <message id="record.call.appNote">
        <source>Vesmar records the audio of %1 together with your microphone.</source>
        <extracomment>Recorder form note. %1: name of the chosen call application</extracomment>
        <translation>Vesmar nagrywa dźwięk z %1 razem z Twoim mikrofonem.</translation>
    </message>
    <message id="record.call.note">
        <source>Vesmar records the computer's audio output together with your microphone.</source>
        <extracomment>Recorder form note for recording the whole computer's audio</extracomment>
        <translation>Vesmar nagrywa dźwięk odtwarzany przez komputer razem z Twoim mikrofonem.</translation>
    </message>
    <message id="record.call.refreshApps">
        <source>Refresh the list of call applications</source>
        <extracomment>Refresh button's help text</extracomment>
        <translation>Odśwież listę aplikacji do rozmów</translation>
    </message>
    <message id="record.call.source">
        <source>Call audio from</source>
        <extracomment>Call-source picker title (hidden label)</extracomment>
        <translation>Dźwięk rozmowy z</translation>
    </message>
    <message id="record.call.toggle">
        <source>Record call audio</source>
        <extracomment>Recorder form: switch to record the call application's audio</extracomment>
        <translation>Nagrywaj dźwięk rozmowy</translation>
    </message>
    <message id="record.call.wholeComputer">
        <source>Whole computer</source>
        <extracomment>Call-source picker item: all audio the computer plays</extracomment>
        <translation>Cały komputer</translation>
    </message>
    <message id="record.callBadge">
        <source>Call: whole computer</source>
        <extracomment>Recording indicator badge when the call source is the whole computer</extracomment>
        <translation>Rozmowa: cały komputer</translation>
    </message>
    <message id="record.callBadgeApp">
        <source>Call: %1</source>
        <extracomment>Recording indicator badge. %1: call application's name</extracomment>
        <translation>Rozmowa: %1</translation>
    </message>
    <message id="record.callLevel">
        <source>Call level</source>
        <extracomment>Accessibility label of the call level meter</extracomment>
        <translation>Poziom dźwięku rozmowy</translation>
    </message>
    <message id="record.callLevelShort">
        <source>Call</source>
        <extracomment>Caption of the call level meter</extracomment>
        <translation>Rozmowa</translation>
    </message>
    <message id="record.elapsed">
        <source>Elapsed time</source>
        <extracomment>Accessibility label of the recording clock</extracomment>
        <translation>Czas nagrania</translation>
    </message>
    <message id="record.inputLevel">
        <source>Microphone level</source>
        <extracomment>Accessibility label of the microphone level meter</extracomment>
        <translation>Poziom mikrofonu</translation>
    </message>
    <message id="record.micLevelShort">
        <source>Mic</source>
        <extracomment>Caption of the microphone level meter</extracomment>
        <translation>Mikrofon</translation>
    </message>
    <message id="record.quiet">
        <source>Very quiet for %1 s</source>
        <extracomment>Recording indicator warning. %1: seconds of quiet input, whole number</extracomment>
        <translation>Bardzo cicho od %1 s</translation>
    </message>
    <message id="record.recording">
        <source>Recording</source>
        <extracomment>Recording indicator headline</extracomment>
        <translation>Nagrywanie</translation>
    </message>
    <message id="record.reminder">
        <source>Tell the participants that you are recording.</source>
        <extracomment>Reminder next to the start button</extracomment>
        <translation>Powiedz uczestnikom, że nagrywasz.</translation>
    </message>
    <message id="record.reminderWithCall">
        <source>Tell the participants that you are recording, also those on the call.</source>
        <extracomment>Reminder next to the start button when call audio is recorded</extracomment>
        <translation>Powiedz uczestnikom, że nagrywasz, także tym po drugiej stronie rozmowy.</translation>
    </message>
    <message id="record.start">
        <source>Start Recording</source>
        <extracomment>Start button of the recorder page and of the consent reminder</extracomment>
        <translation>Rozpocznij nagrywanie</translation>
    </message>
    <message id="record.stop">
        <source>Stop Recording</source>
        <extracomment>Stop button of the recorder page</extracomment>
        <translation>Zakończ nagrywanie</translation>
    </message>
    <message id="record.stopping">
        <source>Stopping…</source>
        <extracomment>Disabled stop button while the recording is being saved</extracomment>
        <translation>Zatrzymywanie…</translation>
    </message>
    <message id="recording.callFailed">
        <source>Call audio could not be recorded; only the microphone is being recorded.</source>
        <extracomment>Recorder notice</extracomment>
        <translation>Nie udało się nagrać dźwięku rozmowy; nagrywany jest tylko mikrofon.</translation>
    </message>
    <message id="recording.callSilentDetail">
        <source>No call audio has arrived for %1 s. Check that the call is running and that Vesmar may capture audio.</source>
        <extracomment>Recorder notice. %1: seconds without call audio, whole number</extracomment>
        <translation>Od %1 s nie dociera dźwięk rozmowy. Sprawdź, czy rozmowa trwa i czy Vesmar może przechwytywać dźwięk.</translation>
    </message>
    <message id="recording.callSilentTitle">
        <source>The call is silent</source>
        <extracomment>Recorder notice title when recording the whole computer</extracomment>
        <translation>Rozmowa jest cicha</translation>
    </message>
    <message id="recording.callSilentTitleApp">
        <source>No sound from %1</source>
        <extracomment>Recorder notice title. %1: call application's name</extracomment>
        <translation>Brak dźwięku z %1</translation>
    </message>
    <message id="recording.captureFailed">
        <source>Recording from the microphone failed.</source>
        <extracomment>Recorder notice: the audio capture failed</extracomment>
        <translation>Nagrywanie z mikrofonu nie powiodło się.</translation>
    </message>
    <message id="recording.changeMicrophone">
        <source>Change Microphone</source>
        <extracomment>Menu of microphones inside a recorder notice</extracomment>
        <translation>Zmień mikrofon</translation>
    </message>
    <message id="recording.disconnected">
        <source>The microphone was disconnected; the recording was stopped and saved.</source>
        <extracomment>Recorder notice</extracomment>
        <translation>Mikrofon został odłączony; nagranie zatrzymano i zapisano.</translation>
    </message>
    <message id="recording.dismiss">
        <source>Dismiss</source>
        <extracomment>Button: hides a recorder notice</extracomment>
        <translation>Ukryj</translation>
    </message>
    <message id="recording.inputChanged">
        <source>The microphone %1 went away; recording continues from %2.</source>
        <extracomment>Recorder notice. %1: lost device, %2: device now recording</extracomment>
        <translation>Mikrofon %1 zniknął; nagrywanie trwa dalej z %2.</translation>
    </message>
    <message id="recording.inputGap">
        <source>About %1 s of audio are missing.</source>
        <extracomment>Recorder notice after a microphone change. %1: seconds, e.g. "2.5"</extracomment>
        <translation>Brakuje około %1 s dźwięku.</translation>
    </message>
    <message id="recording.noDataDetail">
        <source>The microphone delivers no audio. Choose another microphone or check its connection.</source>
        <extracomment>Recorder notice detail</extracomment>
        <translation>Mikrofon nie dostarcza dźwięku. Wybierz inny mikrofon lub sprawdź jego podłączenie.</translation>
    </message>
    <message id="recording.noDataTitle">
        <source>No audio from the microphone</source>
        <extracomment>Recorder notice title</extracomment>
        <translation>Brak dźwięku z mikrofonu</translation>
    </message>
    <message id="recording.recordNew">
        <source>Record New</source>
        <extracomment>Button after a recording was stopped by sleep: starts a new recording</extracomment>
        <translation>Nagraj nowe</translation>
    </message>
    <message id="recording.sleepDetail">
        <source>Recorded and saved: %1.</source>
        <extracomment>Sleep notice. %1: recording length, e.g. "12:05"</extracomment>
        <translation>Nagrano i zapisano: %1.</translation>
    </message>
    <message id="recording.wavFailed">
        <source>Writing the audio file failed.</source>
        <extracomment>Recorder notice: the WAV file could not be written</extracomment>
        <translation>Zapis pliku dźwiękowego nie powiódł się.</translation>
    </message>
    <message id="recording.zeroDetail">
        <source>The microphone has recorded only silence for %1 s. It may be muted.</source>
        <extracomment>Recorder notice. %1: seconds, whole number</extracomment>
        <translation>Od %1 s mikrofon nagrywa tylko ciszę. Może być wyciszony.</translation>
    </message>
    <message id="recording.zeroTitle">
        <source>The microphone records silence</source>
        <extracomment>Recorder notice title</extracomment>
        <translation>Mikrofon nagrywa ciszę</translation>
    </message>
    <message id="remove.compressInstead">
        <source>Compress Instead</source>
        <extracomment>Remove recording sheet button</extracomment>
        <translation>Zamiast tego kompresuj</translation>
    </message>
    <message id="remove.confirmMany">
        <source>Delete Recordings</source>
        <extracomment>Remove recording sheet: confirm button for several</extracomment>
        <translation>Usuń nagrania</translation>
    </message>
    <message id="remove.confirmOne">
        <source>Delete Recording</source>
        <extracomment>Remove recording sheet: confirm button for one</extracomment>
        <translation>Usuń nagranie</translation>
    </message>
    <message id="remove.keeps">
        <source>The transcripts and extracts stay. You will no longer be able to:</source>
        <extracomment>Remove recording sheet</extracomment>
        <translation>Transkrypcje i wyciągi zostaną. Nie będzie już można:</translation>
    </message>
    <message id="remove.lostPlay">
        <source>play the recording</source>
        <extracomment>Remove recording sheet: what is lost</extracomment>
        <translation>odtworzyć nagrania</translation>
    </message>
    <message id="remove.lostRetranscribe">
        <source>transcribe it again</source>
        <extracomment>Remove recording sheet: what is lost</extracomment>
        <translation>ponownie go transkrybować</translation>
    </message>
    <message id="remove.more" numerus="yes">
        <source>and %1 more</source>
        <extracomment>Suffix after a meeting name. %1: number of further meetings</extracomment>
        <translation>
            <numerusform>i %1 inne</numerusform>
            <numerusform>i %1 inne</numerusform>
            <numerusform>i %1 innych</numerusform>
        </translation>
    </message>
    <message id="remove.noFinalMany">
        <source>These meetings have no final transcript yet: %1.</source>
        <extracomment>Remove recording sheet. %1: list of meeting names</extracomment>
        <translation>Te spotkania nie mają jeszcze końcowej transkrypcji: %1.</translation>
    </message>
    <message id="remove.noFinalOne">
        <source>This meeting has no final transcript yet.</source>
        <extracomment>Remove recording sheet</extracomment>
        <translation>To spotkanie nie ma jeszcze końcowej transkrypcji.</translation>
    </message>
    <message id="remove.titleMany">
        <source>Delete these recordings?</source>
        <extracomment>Remove recording sheet title for several</extracomment>
        <translation>Usunąć te nagrania?</translation>
    </message>
    <message id="remove.titleOne">
        <source>Delete the recording of “%1”?</source>
        <extracomment>Remove recording sheet title. %1: meeting name</extracomment>
        <translation>Usunąć nagranie spotkania „%1”?</translation>
    </message>
    <message id="remove.trashMany">
        <source>The recordings, %1, go to the Trash.</source>
        <extracomment>Remove recording sheet. %1: size</extracomment>
        <translation>Nagrania (%1) trafią do kosza.</translation>
    </message>
    <message id="remove.trashOne">
        <source>The recording, %1, goes to the Trash.</source>
        <extracomment>Remove recording sheet. %1: size</extracomment>
        <translation>Nagranie (%1) trafi do kosza.</translation>
    </message>
    <message id="row.finalAtServer">
        <source>Transcribing on the server…</source>
        <extracomment>Sidebar meeting row: final pass running at a server</extracomment>
        <translation>Transkrypcja na serwerze…</translation>
    </message>
    <message id="row.finalFailed">
        <source>Transcript failed</source>
        <extracomment>Sidebar meeting row: final pass failed</extracomment>
        <translation>Transkrypcja nieudana</translation>
    </message>
    <message id="row.finalNeedsConsent">
        <source>Waiting for permission to send</source>
        <extracomment>Sidebar meeting row: final pass needs consent to use a server</extracomment>
        <translation>Czeka na zgodę na wysłanie</translation>
    </message>
    <message id="row.finalNeedsModel">
        <source>Needs a transcription model</source>
        <extracomment>Sidebar meeting row: final pass has no model</extracomment>
        <translation>Wymaga modelu transkrypcji</translation>
    </message>
    <message id="row.finalWaiting">
        <source>Waiting for transcript</source>
        <extracomment>Sidebar meeting row: final pass queued</extracomment>
        <translation>Czeka na transkrypcję</translation>
    </message>
    <message id="row.incomplete">
        <source>Incomplete</source>
        <extracomment>Sidebar meeting row fact: part of the recording may be missing</extracomment>
        <translation>Niepełne</translation>
    </message>
    <message id="row.interrupted">
        <source>Interrupted</source>
        <extracomment>Sidebar meeting row: interrupted recording</extracomment>
        <translation>Przerwane</translation>
    </message>
    <message id="row.noAudio">
        <source>No recording</source>
        <extracomment>Sidebar meeting row fact: the audio was removed</extracomment>
        <translation>Bez nagrania</translation>
    </message>
    <message id="row.offMac">
        <source>Made on another computer</source>
        <extracomment>Sidebar meeting row: the meeting was recorded elsewhere</extracomment>
        <translation>Z innego komputera</translation>
    </message>
    <message id="row.recording">
        <source>Recording</source>
        <extracomment>Sidebar recorder row while recording</extracomment>
        <translation>Nagrywanie</translation>
    </message>
    <message id="row.saving">
        <source>Saving…</source>
        <extracomment>Sidebar recorder row while stopping</extracomment>
        <translation>Zapisywanie…</translation>
    </message>
    <message id="row.transcribing">
        <source>Transcribing… %1%</source>
        <extracomment>Sidebar meeting row. %1: whole percent done</extracomment>
        <translation>Transkrypcja… %1%</translation>
    </message>
    <message id="row.untitled">
        <source>Untitled</source>
        <extracomment>Sidebar meeting row fact for a meeting without title</extracomment>
        <translation>Bez tytułu</translation>
    </message>
    <message id="row.untitledName">
        <source>Meeting %1, %2</source>
        <extracomment>Name of a meeting without a title. %1: day and month, %2: time</extracomment>
        <translation>Spotkanie %1, %2</translation>
    </message>
    <message id="send.confirmRecording">
        <source>Send Recording</source>
        <extracomment>Send warning: confirm button</extracomment>
        <translation>Wyślij nagranie</translation>
    </message>
    <message id="send.confirmText">
        <source>Send Transcript</source>
        <extracomment>Send warning: confirm button</extracomment>
        <translation>Wyślij transkrypcję</translation>
    </message>
    <message id="send.dontAskAgainRecording">
        <source>Don't ask again for recordings to this model</source>
        <extracomment>Send warning: checkbox</extracomment>
        <translation>Nie pytaj ponownie o nagrania dla tego modelu</translation>
    </message>
    <message id="send.dontAskAgainText">
        <source>Don't ask again for transcripts to this model</source>
        <extracomment>Send warning: checkbox</extracomment>
        <translation>Nie pytaj ponownie o transkrypcje dla tego modelu</translation>
    </message>
    <message id="send.markRecording">
        <source>The recording will be sent to the server.</source>
        <extracomment>Send warning</extracomment>
        <translation>Nagranie zostanie wysłane na serwer.</translation>
    </message>
    <message id="send.markText">
        <source>Only the transcript text will be sent.</source>
        <extracomment>Send warning</extracomment>
        <translation>Wysłany zostanie tylko tekst transkrypcji.</translation>
    </message>
    <message id="send.othersAsk">
        <source>The people in the recording may not expect it to be sent.</source>
        <extracomment>Send warning note</extracomment>
        <translation>Osoby z nagrania mogą nie spodziewać się, że zostanie ono wysłane.</translation>
    </message>
    <message id="send.recordingStays">
        <source>The recording stays on this computer.</source>
        <extracomment>Send warning</extracomment>
        <translation>Nagranie zostaje na tym komputerze.</translation>
    </message>
    <message id="send.titleRecording">
        <source>Send the recording to a server?</source>
        <extracomment>Send warning title</extracomment>
        <translation>Wysłać nagranie na serwer?</translation>
    </message>
    <message id="send.titleText">
        <source>Send the transcript to a server?</source>
        <extracomment>Send warning title</extracomment>
        <translation>Wysłać transkrypcję na serwer?</translation>
    </message>
    <message id="send.whatRecording">
        <source>The recording (%1) leaves this computer.</source>
        <extracomment>Send warning. %1: recording length</extracomment>
        <translation>Nagranie (%1) opuści ten komputer.</translation>
    </message>
    <message id="send.whatText">
        <source>The %1 of a %2 meeting leaves this computer.</source>
        <extracomment>Send warning. %1: what is sent, e.g. "transcript", %2: recording length</extracomment>
        <translation>%1 spotkania (%2) opuści ten komputer.</translation>
    </message>
    <message id="settings.compress">
        <source>Compress recordings after the final transcript</source>
        <extracomment>Settings switch</extracomment>
        <translation>Kompresuj nagrania po końcowej transkrypcji</translation>
    </message>
    <message id="settings.compress.note">
        <source>Saves about nine tenths of the space; the WAV files go to the Trash.</source>
        <extracomment>Settings note</extracomment>
        <translation>Oszczędza około dziewięciu dziesiątych miejsca; pliki WAV trafiają do kosza.</translation>
    </message>
    <message id="settings.finalModel.downloaded">
        <source>Downloaded (%1)</source>
        <extracomment>Model settings. %1: size, e.g. "1.2 GB"</extracomment>
        <translation>Pobrano (%1)</translation>
    </message>
    <message id="settings.general">
        <source>General</source>
        <extracomment>Settings tab</extracomment>
        <translation>Ogólne</translation>
    </message>
    <message id="settings.interfaceLanguage">
        <source>Interface language</source>
        <extracomment>Settings picker</extracomment>
        <translation>Język interfejsu</translation>
    </message>
    <message id="settings.interfaceLanguage.note">
        <source>The change takes effect when Vesmar starts again.</source>
        <extracomment>Settings note</extracomment>
        <translation>Zmiana zacznie działać po ponownym uruchomieniu programu Vesmar.</translation>
    </message>
    <message id="settings.interfaceLanguage.system">
        <source>System (%1)</source>
        <extracomment>Settings picker item. %1: the system language's name</extracomment>
        <translation>Systemowy (%1)</translation>
    </message>
    <message id="settings.knowledgeBase">
        <source>Knowledge Base</source>
        <extracomment>Settings tab</extracomment>
        <translation>Baza wiedzy</translation>
    </message>
    <message id="settings.liveText">
        <source>Live transcript order</source>
        <extracomment>Settings picker</extracomment>
        <translation>Kolejność transkrypcji na żywo</translation>
    </message>
    <message id="settings.liveText.newestAtBottom">
        <source>Newest at the bottom</source>
        <extracomment>Settings picker item</extracomment>
        <translation>Najnowsze na dole</translation>
    </message>
    <message id="settings.liveText.newestAtTop">
        <source>Newest at the top</source>
        <extracomment>Settings picker item</extracomment>
        <translation>Najnowsze na górze</translation>
    </message>
    <message id="settings.liveText.note">
        <source>Where new lines of the live transcript appear.</source>
        <extracomment>Settings note</extracomment>
        <translation>Gdzie pojawiają się nowe wiersze transkrypcji na żywo.</translation>
    </message>
    <message id="settings.meetingsFolder">
        <source>Meetings folder</source>
        <extracomment>Settings row label</extracomment>
        <translation>Folder spotkań</translation>
    </message>
    <message id="settings.meetingsFolder.change">
        <source>Change…</source>
        <extracomment>Settings button</extracomment>
        <translation>Zmień…</translation>
    </message>
    <message id="settings.meetingsFolder.externalDisk">
        <source>The folder is on an external disk; record only while it is connected.</source>
        <extracomment>Settings notice</extracomment>
        <translation>Folder jest na dysku zewnętrznym; nagrywaj tylko, gdy jest podłączony.</translation>
    </message>
    <message id="settings.meetingsFolder.fixedDuringImport">
        <source>The folder cannot be changed while an import runs.</source>
        <extracomment>Settings note</extracomment>
        <translation>Nie można zmienić folderu podczas importu.</translation>
    </message>
    <message id="settings.meetingsFolder.note">
        <source>Each meeting is kept there as audio, a transcript and extracts.</source>
        <extracomment>Settings footer</extracomment>
        <translation>Każde spotkanie jest tam przechowywane jako dźwięk, transkrypcja i wyciągi.</translation>
    </message>
    <message id="settings.meetingsFolder.nothingMoved">
        <source>Nothing was moved; the earlier meetings stay there.</source>
        <extracomment>Settings notice</extracomment>
        <translation>Niczego nie przeniesiono; wcześniejsze spotkania pozostały na miejscu.</translation>
    </message>
    <message id="settings.meetingsFolder.showInFinder">
        <source>Show in Folder</source>
        <extracomment>Settings button: opens the file manager</extracomment>
        <translation>Pokaż w folderze</translation>
    </message>
    <message id="settings.meetingsFolder.showOld">
        <source>Show Old Folder</source>
        <extracomment>Settings button</extracomment>
        <translation>Pokaż stary folder</translation>
    </message>
    <message id="settings.meetingsFolder.stayIn">
        <source>Earlier meetings stay in %1</source>
        <extracomment>Settings notice. %1: previous folder path</extracomment>
        <translation>Wcześniejsze spotkania zostały w %1</translation>
    </message>
    <message id="settings.meetingsFolder.synced">
        <source>The folder is synced by %1; its files may be uploaded there.</source>
        <extracomment>Settings notice. %1: sync service name</extracomment>
        <translation>Folder jest synchronizowany przez %1; jego pliki mogą być tam wysyłane.</translation>
    </message>
    <message id="settings.meetingsFolder.useOld">
        <source>Use Old Folder</source>
        <extracomment>Settings button</extracomment>
        <translation>Użyj starego folderu</translation>
    </message>
    <message id="settings.models">
        <source>Models</source>
        <extracomment>Settings tab</extracomment>
        <translation>Modele</translation>
    </message>
    <message id="settings.privacy">
        <source>Privacy</source>
        <extracomment>Settings tab</extracomment>
        <translation>Prywatność</translation>
    </message>
    <message id="settings.thisIsMe">
        <source>This is me</source>
        <extracomment>Settings picker choosing the user's own remembered voice</extracomment>
        <translation>To ja</translation>
    </message>
    <message id="settings.thisIsMe.name">
        <source>Your name</source>
        <extracomment>Settings text field</extracomment>
        <translation>Twoje imię</translation>
    </message>
    <message id="settings.thisIsMe.nobody">
        <source>Nobody</source>
        <extracomment>Settings picker item</extracomment>
        <translation>Nikt</translation>
    </message>
    <message id="settings.thisIsMe.note">
        <source>Your name is used for your voice in transcripts.</source>
        <extracomment>Settings footer</extracomment>
        <translation>Twoje imię jest używane dla Twojego głosu w transkrypcjach.</translation>
    </message>
    <message id="settings.thisIsMe.other">
        <source>Someone else…</source>
        <extracomment>Settings picker item</extracomment>
        <translation>Ktoś inny…</translation>
    </message>
    <message id="sidebar.empty">
        <source>No meetings yet</source>
        <extracomment>Sidebar note when the folder has no meetings</extracomment>
        <translation>Nie ma jeszcze spotkań</translation>
    </message>
    <message id="sidebar.import">
        <source>Import a Recording</source>
        <extracomment>Sidebar import row</extracomment>
        <translation>Import nagrania</translation>
    </message>
    <message id="sidebar.importDecoding">
        <source>Reading the file… %1%</source>
        <extracomment>Sidebar import row. %1: whole percent done</extracomment>
        <translation>Wczytywanie pliku… %1%</translation>
    </message>
    <message id="sidebar.importFailed">
        <source>Import failed</source>
        <extracomment>Sidebar import row</extracomment>
        <translation>Import nieudany</translation>
    </message>
    <message id="sidebar.importSaving">
        <source>Saving…</source>
        <extracomment>Sidebar import row</extracomment>
        <translation>Zapisywanie…</translation>
    </message>
    <message id="sidebar.importTranscribing">
        <source>Transcribing… %1%</source>
        <extracomment>Sidebar import row. %1: whole percent done</extracomment>
        <translation>Transkrypcja… %1%</translation>
    </message>
    <message id="sidebar.label">
        <source>Meetings</source>
        <extracomment>Sidebar list accessibility label</extracomment>
        <translation>Spotkania</translation>
    </message>
    <message id="sidebar.newRecording">
        <source>New Recording</source>
        <extracomment>Sidebar: the recorder item</extracomment>
        <translation>Nowe nagranie</translation>
    </message>
    <message id="sidebar.now">
        <source>Now</source>
        <extracomment>Sidebar section heading while recording</extracomment>
        <translation>Teraz</translation>
    </message>
    <message id="sidebar.today">
        <source>Today</source>
        <extracomment>Sidebar section heading</extracomment>
        <translation>Dzisiaj</translation>
    </message>
    <message id="sidebar.unreachable">
        <source>The meetings folder cannot be reached:</source>
        <extracomment>Sidebar note above the folder path</extracomment>
        <translation>Folder spotkań jest niedostępny:</translation>
    </message>
    <message id="sidebar.yesterday">
        <source>Yesterday</source>
        <extracomment>Sidebar section heading</extracomment>
        <translation>Wczoraj</translation>
    </message>
    <message id="space.title">
        <source>Recordings</source>
        <extracomment>Recordings space page title and sidebar item</extracomment>
        <translation>Nagrania</translation>
    </message>
    <message id="start.chooseFolder">
        <source>Choose Folder…</source>
        <extracomment>Start failure notice: choose another meetings folder</extracomment>
        <translation>Wybierz folder…</translation>
    </message>
    <message id="start.deviceUnavailable">
        <source>The microphone is not available.</source>
        <extracomment>Start failure notice</extracomment>
        <translation>Mikrofon jest niedostępny.</translation>
    </message>
    <message id="start.folderNotWritable">
        <source>Vesmar cannot write to the meetings folder.</source>
        <extracomment>Start failure notice</extracomment>
        <translation>Vesmar nie może zapisywać w folderze spotkań.</translation>
    </message>
    <message id="start.folderUnreachable">
        <source>The meetings folder cannot be reached.</source>
        <extracomment>Start failure notice</extracomment>
        <translation>Folder spotkań jest niedostępny.</translation>
    </message>
    <message id="start.other">
        <source>The recording could not be started.</source>
        <extracomment>Start failure notice</extracomment>
        <translation>Nie udało się rozpocząć nagrywania.</translation>
    </message>
    <message id="transcript.empty">
        <source>The live transcript appears here while you record.</source>
        <extracomment>Live transcript box when idle</extracomment>
        <translation>Podczas nagrywania pojawi się tu transkrypcja na żywo.</translation>
    </message>
    <message id="transcript.finishTimedOut">
        <source>The live transcript took too long to finish and was cut short.</source>
        <extracomment>Recording outcome line</extracomment>
        <translation>Kończenie transkrypcji na żywo trwało zbyt długo i zostało przerwane.</translation>
    </message>
    <message id="transcript.gapDeviceChanged">
        <source>[%1 s missing: the microphone changed]</source>
        <extracomment>Transcript gap marker. %1: seconds, e.g. "2.5"</extracomment>
        <translation>[brak %1 s: zmiana mikrofonu]</translation>
    </message>
    <message id="transcript.gapNoData">
        <source>[%1 s missing: no audio]</source>
        <extracomment>Transcript gap marker. %1: seconds, e.g. "2.5"</extracomment>
        <translation>[brak %1 s: brak dźwięku]</translation>
    </message>
    <message id="transcript.inJSONAll">
        <source>The whole transcript is kept in the meeting's file.</source>
        <extracomment>Recording outcome line</extracomment>
        <translation>Cała transkrypcja jest zachowana w pliku spotkania.</translation>
    </message>
    <message id="transcript.inJSONSoFar">
        <source>The transcript so far is kept in the meeting's file.</source>
        <extracomment>Recording outcome line</extracomment>
        <translation>Dotychczasowa transkrypcja jest zachowana w pliku spotkania.</translation>
    </message>
    <message id="transcript.listening">
        <source>Listening…</source>
        <extracomment>Live transcript box while waiting for the first words</extracomment>
        <translation>Słucham…</translation>
    </message>
    <message id="transcript.liveFileFailed">
        <source>The live transcript file could not be written.</source>
        <extracomment>Recording outcome line</extracomment>
        <translation>Nie udało się zapisać pliku transkrypcji na żywo.</translation>
    </message>
    <message id="transcript.liveFileFailedContinuing">
        <source>The live transcript file cannot be written; recording continues.</source>
        <extracomment>Recorder notice</extracomment>
        <translation>Nie można zapisać pliku transkrypcji na żywo; nagrywanie trwa dalej.</translation>
    </message>
    <message id="transcript.none">
        <source>No live transcript for this recording; the transcript will be made afterwards.</source>
        <extracomment>Recording indicator note</extracomment>
        <translation>To nagranie nie ma transkrypcji na żywo; powstanie ona po nagraniu.</translation>
    </message>
    <message id="transcript.stoppedContinuing">
        <source>The live transcript stopped; recording continues.</source>
        <extracomment>Recorder notice</extracomment>
        <translation>Transkrypcja na żywo zatrzymała się; nagrywanie trwa dalej.</translation>
    </message>
    <message id="transcript.stoppedDuring">
        <source>The live transcript stopped during the recording.</source>
        <extracomment>Recording outcome line</extracomment>
        <translation>Transkrypcja na żywo zatrzymała się w trakcie nagrania.</translation>
    </message>
</context>
</TS>
