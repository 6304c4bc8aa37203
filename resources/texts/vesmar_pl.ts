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
    <message id="app.handedOver">
        <source>Vesmar is already running; its window was brought to the front.</source>
        <extracomment>Printed by a second start of the application, which hands over to the one already running</extracomment>
        <translation>Vesmar już działa; jego okno przeniesiono na wierzch.</translation>
    </message>
    <message id="app.runningUnreachable">
        <source>Vesmar is already running, but its window could not be brought to the front.</source>
        <extracomment>Printed by a second start of the application when the one already running does not answer</extracomment>
        <translation>Vesmar już działa, ale nie udało się przenieść jego okna na wierzch.</translation>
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
    <message id="audio.failed.diskFull">
        <source>Compressing the recording failed: there is not enough free space on the disk. The original was kept.</source>
        <extracomment>Recording action failed: the compressed file did not fit on the disk</extracomment>
        <translation>Kompresja nagrania nie powiodła się: na dysku brakuje wolnego miejsca. Oryginał został zachowany.</translation>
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
    <message id="audio.failed.jsonDiskFull">
        <source>The meeting's file could not be updated: there is not enough free space on the disk. Nothing was changed.</source>
        <extracomment>Recording action failed: the meeting's JSON could not be written because the disk is full; nothing was changed</extracomment>
        <translation>Nie udało się zaktualizować pliku spotkania: na dysku brakuje wolnego miejsca. Niczego nie zmieniono.</translation>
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
    <message id="compress.noFinal" numerus="yes">
        <source>These meetings have no final transcript yet: %1.</source>
        <extracomment>Compress sheet; the number of meetings picks the form. %1: list of meeting names</extracomment>
        <translation>
            <numerusform>To spotkanie nie ma jeszcze końcowej transkrypcji: %1.</numerusform>
            <numerusform>Te spotkania nie mają jeszcze końcowej transkrypcji: %1.</numerusform>
            <numerusform>Te spotkania nie mają jeszcze końcowej transkrypcji: %1.</numerusform>
        </translation>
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
    <message id="correction.corrected">
        <source>corrected</source>
        <extracomment>Transcript line mark: the text was corrected by hand</extracomment>
        <translation>poprawione</translation>
    </message>
    <message id="correction.earlier">
        <source>Corrections made to an earlier transcript were set aside.</source>
        <extracomment>Transcript notice</extracomment>
        <translation>Poprawki wprowadzone we wcześniejszej transkrypcji zostały odłożone.</translation>
    </message>
    <message id="correction.emptySegment">
        <source>(empty)</source>
        <extracomment>Transcript line whose text is empty</extracomment>
        <translation>(pusty)</translation>
    </message>
    <message id="correction.filesUnreadable">
        <source>The meeting's files could not be read; corrections are not possible.</source>
        <extracomment>Transcript notice</extracomment>
        <translation>Nie udało się odczytać plików spotkania; poprawki nie są możliwe.</translation>
    </message>
    <message id="correction.hint">
        <source>Click a line to correct it; click its time to play it.</source>
        <extracomment>Transcript hint</extracomment>
        <translation>Kliknij wiersz, aby go poprawić; kliknij jego czas, aby go odtworzyć.</translation>
    </message>
    <message id="correction.hintNoAudio">
        <source>Click a line to correct it.</source>
        <extracomment>Transcript hint when there is no audio</extracomment>
        <translation>Kliknij wiersz, aby go poprawić.</translation>
    </message>
    <message id="correction.markdownEdited">
        <source>The transcript's Markdown file was changed outside Vesmar, so corrections are not written into it.</source>
        <extracomment>Transcript notice</extracomment>
        <translation>Plik Markdown transkrypcji został zmieniony poza programem Vesmar, więc poprawki nie są do niego zapisywane.</translation>
    </message>
    <message id="correction.markdownNotWritten">
        <source>The corrected Markdown file could not be written.</source>
        <extracomment>Transcript notice</extracomment>
        <translation>Nie udało się zapisać poprawionego pliku Markdown.</translation>
    </message>
    <message id="correction.markdownTrashFailed">
        <source>The edited file could not be moved to the Trash.</source>
        <extracomment>Transcript notice</extracomment>
        <translation>Nie udało się przenieść edytowanego pliku do kosza.</translation>
    </message>
    <message id="correction.markdownTrashedNotWritten">
        <source>The edited file is in the Trash, but the corrected text could not be written.</source>
        <extracomment>Transcript notice</extracomment>
        <translation>Edytowany plik jest w koszu, ale nie udało się zapisać poprawionego tekstu.</translation>
    </message>
    <message id="correction.notSaved">
        <source>A correction could not be saved.</source>
        <extracomment>Transcript notice</extracomment>
        <translation>Nie udało się zapisać poprawki.</translation>
    </message>
    <message id="correction.notSavedForSpace">
        <source>A correction could not be saved: there is not enough free space on the disk.</source>
        <extracomment>Transcript notice: a correction could not be written into the meeting's file because the disk is full</extracomment>
        <translation>Nie udało się zapisać poprawki: na dysku brakuje wolnego miejsca.</translation>
    </message>
    <message id="correction.partUnreadable">
        <source>This part of the recording cannot be read.</source>
        <extracomment>Transcript notice: playback failed on a damaged part</extracomment>
        <translation>Tej części nagrania nie da się odczytać.</translation>
    </message>
    <message id="correction.pause">
        <source>Pause</source>
        <extracomment>Transcript player button</extracomment>
        <translation>Wstrzymaj</translation>
    </message>
    <message id="correction.play">
        <source>Play</source>
        <extracomment>Transcript player button</extracomment>
        <translation>Odtwórz</translation>
    </message>
    <message id="correction.playFailed">
        <source>The recording could not be played.</source>
        <extracomment>Transcript notice</extracomment>
        <translation>Nie udało się odtworzyć nagrania.</translation>
    </message>
    <message id="correction.playFrom">
        <source>Play from %1</source>
        <extracomment>Transcript line time button. %1: time in the recording, e.g. "0:12:05"</extracomment>
        <translation>Odtwórz od %1</translation>
    </message>
    <message id="correction.playPauseHelp">
        <source>Play or pause the recording</source>
        <extracomment>Transcript player help text</extracomment>
        <translation>Odtwórz lub wstrzymaj nagranie</translation>
    </message>
    <message id="correction.readOnly">
        <source>The corrections were made by another version of Vesmar and cannot be changed here.</source>
        <extracomment>Transcript notice</extracomment>
        <translation>Poprawki zostały wprowadzone w innej wersji programu Vesmar i nie można ich tu zmienić.</translation>
    </message>
    <message id="correction.redo">
        <source>Redo</source>
        <extracomment>Transcript button</extracomment>
        <translation>Ponów</translation>
    </message>
    <message id="correction.replaceMarkdown">
        <source>Replace the Edited File</source>
        <extracomment>Transcript notice button: moves the hand-edited Markdown to the Trash and writes it anew</extracomment>
        <translation>Zastąp edytowany plik</translation>
    </message>
    <message id="correction.reset">
        <source>Restore the original text</source>
        <extracomment>Transcript line button: accessibility label</extracomment>
        <translation>Przywróć oryginalny tekst</translation>
    </message>
    <message id="correction.resetHelp">
        <source>Restore the original text: %1</source>
        <extracomment>Transcript line button help. %1: the original text</extracomment>
        <translation>Przywróć oryginalny tekst: %1</translation>
    </message>
    <message id="correction.speed">
        <source>Speed</source>
        <extracomment>Transcript player speed picker</extracomment>
        <translation>Szybkość</translation>
    </message>
    <message id="correction.undo">
        <source>Undo</source>
        <extracomment>Transcript button</extracomment>
        <translation>Cofnij</translation>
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
    <message id="delete.noneMoved" numerus="yes">
        <source>%1 was not deleted; the Trash took none of its files, so they stayed in %2: %3.</source>
        <extracomment>Deletion outcome when the Trash took none of the meeting's files; the number of files picks the form. %1: meeting name, %2: folder path, %3: list of file names</extracomment>
        <translation>
            <numerusform>Nie usunięto: %1; kosz nie przyjął pliku, więc został w %2: %3.</numerusform>
            <numerusform>Nie usunięto: %1; kosz nie przyjął żadnego z plików, więc zostały w %2: %3.</numerusform>
            <numerusform>Nie usunięto: %1; kosz nie przyjął żadnego z plików, więc zostały w %2: %3.</numerusform>
        </translation>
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
    <message id="delete.partly" numerus="yes">
        <source>%1 was deleted only partly; these files stayed in %2: %3.</source>
        <extracomment>Deletion outcome; the number of files picks the form. %1: meeting name, %2: folder path, %3: list of file names</extracomment>
        <translation>
            <numerusform>Usunięto tylko częściowo: %1; w %2 został plik: %3.</numerusform>
            <numerusform>Usunięto tylko częściowo: %1; w %2 zostały pliki: %3.</numerusform>
            <numerusform>Usunięto tylko częściowo: %1; w %2 zostały pliki: %3.</numerusform>
        </translation>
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
    <message id="dialogs.fileName">
        <source>File name</source>
        <extracomment>Qt's own file dialog: the label of the field for the file's name, where Qt has no translation of its own</extracomment>
        <translation>Nazwa pliku</translation>
    </message>
    <message id="dialogs.filter">
        <source>Filter</source>
        <extracomment>Qt's own file dialog: the label of the list of file types shown, where Qt has no translation of its own</extracomment>
        <translation>Filtr</translation>
    </message>
    <message id="dialogs.unavailable">
        <source>A part of Qt that file and folder dialogs need is not installed on this computer. Install the application's dependencies again, then restart it.

%1</source>
        <extracomment>Message shown instead of a file or folder dialog that cannot open. %1: what Qt reported missing</extracomment>
        <translation>Na tym komputerze brakuje części Qt potrzebnej oknom wyboru plików i folderów. Zainstaluj ponownie zależności aplikacji i uruchom ją jeszcze raz.

%1</translation>
    </message>
    <message id="dialogs.unavailableTitle">
        <source>This dialog cannot open</source>
        <extracomment>Message shown instead of a file or folder dialog that cannot open: title</extracomment>
        <translation>Nie można otworzyć tego okna</translation>
    </message>
    <message id="extracts.addLine">
        <source>Add Line</source>
        <extracomment>Extract editor button</extracomment>
        <translation>Dodaj wiersz</translation>
    </message>
    <message id="extracts.cancel">
        <source>Cancel</source>
        <extracomment>Extracts notice button</extracomment>
        <translation>Anuluj</translation>
    </message>
    <message id="extracts.cancelled">
        <source>Writing the extracts was cancelled.</source>
        <extracomment>Extracts notice</extracomment>
        <translation>Pisanie wyciągów zostało anulowane.</translation>
    </message>
    <message id="extracts.changedOutside">
        <source>The extracts file was changed outside Vesmar; your edit was not saved.</source>
        <extracomment>Extracts save failure</extracomment>
        <translation>Plik wyciągów został zmieniony poza programem Vesmar; Twoja zmiana nie została zapisana.</translation>
    </message>
    <message id="extracts.choose">
        <source>Extracts</source>
        <extracomment>Recorder form: label of the row choosing which extracts to write</extracomment>
        <translation>Wyciągi</translation>
    </message>
    <message id="extracts.combining">
        <source>combining</source>
        <extracomment>Extracts progress suffix: the parts are being combined</extracomment>
        <translation>łączenie</translation>
    </message>
    <message id="extracts.compare">
        <source>Compare</source>
        <extracomment>Extracts toggle: compare versions</extracomment>
        <translation>Porównaj</translation>
    </message>
    <message id="extracts.copy">
        <source>Copy</source>
        <extracomment>Extracts button: copies the lines</extracomment>
        <translation>Kopiuj</translation>
    </message>
    <message id="extracts.decisions">
        <source>Decisions</source>
        <extracomment>Built-in extract name</extracomment>
        <translation>Decyzje</translation>
    </message>
    <message id="extracts.edited">
        <source>edited</source>
        <extracomment>Extract version line: the version was edited by hand</extracomment>
        <translation>edytowano</translation>
    </message>
    <message id="extracts.failed.badResponse">
        <source>The server sent an answer Vesmar cannot read.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Serwer wysłał odpowiedź, której Vesmar nie potrafi odczytać.</translation>
    </message>
    <message id="extracts.failed.cannotRun.doesNotLoad">
        <source>The language model does not load.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Nie można wczytać modelu językowego.</translation>
    </message>
    <message id="extracts.failed.cannotRun.noTemplate">
        <source>The language model has no chat template.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Model językowy nie ma szablonu czatu.</translation>
    </message>
    <message id="extracts.failed.cannotRun.templateNotSupported">
        <source>The language model's chat template is not supported.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Szablon czatu modelu językowego nie jest obsługiwany.</translation>
    </message>
    <message id="extracts.failed.changedOutside">
        <source>The extracts file was changed outside Vesmar.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Plik wyciągów został zmieniony poza programem Vesmar.</translation>
    </message>
    <message id="extracts.failed.cutOff">
        <source>The model's answer was cut off.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Odpowiedź modelu została ucięta.</translation>
    </message>
    <message id="extracts.failed.empty">
        <source>The model gave an empty answer.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Model udzielił pustej odpowiedzi.</translation>
    </message>
    <message id="extracts.failed.fileExists">
        <source>An extracts file already exists.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Plik wyciągów już istnieje.</translation>
    </message>
    <message id="extracts.failed.fileNotPutBack">
        <source>The earlier extracts file could not be put back.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Nie udało się przywrócić wcześniejszego pliku wyciągów.</translation>
    </message>
    <message id="extracts.failed.fileUnreadable">
        <source>The extracts file could not be read.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Nie udało się odczytać pliku wyciągów.</translation>
    </message>
    <message id="extracts.failed.handEditNotRecorded">
        <source>Your edits to the extracts file could not be recorded.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Nie udało się zapisać Twoich zmian w pliku wyciągów.</translation>
    </message>
    <message id="extracts.failed.instructionTooLong">
        <source>The instruction is too long for the model.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Polecenie jest za długie dla modelu.</translation>
    </message>
    <message id="extracts.failed.key">
        <source>The server's key is missing; enter it in Models settings.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Brakuje klucza serwera; wpisz go w ustawieniach modeli.</translation>
    </message>
    <message id="extracts.failed.modelBroken">
        <source>The language model is damaged; download it again.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Model językowy jest uszkodzony; pobierz go ponownie.</translation>
    </message>
    <message id="extracts.failed.nameTaken">
        <source>An extract with this name already exists.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Wyciąg o tej nazwie już istnieje.</translation>
    </message>
    <message id="extracts.failed.noTranscript">
        <source>There is nothing to write extracts from: the meeting has no final transcript, or it holds no words.</source>
        <extracomment>Extracts notice: a pass found no transcript text to work on</extracomment>
        <translation>Nie ma z czego napisać wyciągów: spotkanie nie ma końcowej transkrypcji albo nie ma w niej słów.</translation>
    </message>
    <message id="extracts.failed.notFound">
        <source>The meeting's files were not found.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Nie znaleziono plików spotkania.</translation>
    </message>
    <message id="extracts.failed.notWritable">
        <source>The extracts could not be written to the meetings folder.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Nie udało się zapisać wyciągów w folderze spotkań.</translation>
    </message>
    <message id="extracts.failed.offline">
        <source>Vesmar works offline, so the server was not contacted.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Vesmar działa bez sieci, więc nie połączono się z serwerem.</translation>
    </message>
    <message id="extracts.failed.other">
        <source>Writing the extracts failed.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Pisanie wyciągów nie powiodło się.</translation>
    </message>
    <message id="extracts.failed.promptTooLong">
        <source>The transcript is too long for the model's context.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Transkrypcja jest za długa dla kontekstu modelu.</translation>
    </message>
    <message id="extracts.failed.redirected">
        <source>The server redirected the request elsewhere; it was not followed.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Serwer przekierował żądanie w inne miejsce; przekierowanie zignorowano.</translation>
    </message>
    <message id="extracts.failed.removed">
        <source>The server was removed from Models settings.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Serwer został usunięty z ustawień modeli.</translation>
    </message>
    <message id="extracts.failed.segmentTooLong">
        <source>Passage %1 of the transcript is too long for the model by itself.</source>
        <extracomment>Extracts failure. %1: the number of the transcript passage, from 1</extracomment>
        <translation>Fragment %1 transkrypcji sam w sobie jest za długi dla modelu.</translation>
    </message>
    <message id="extracts.failed.status">
        <source>The server answered with error %1.</source>
        <extracomment>Extracts failure. %1: HTTP status code</extracomment>
        <translation>Serwer odpowiedział błędem %1.</translation>
    </message>
    <message id="extracts.failed.statusMessage">
        <source>The server answered with error %1: %2</source>
        <extracomment>Extracts failure. %1: HTTP status code; %2: the server's own explanation, as it sent it</extracomment>
        <translation>Serwer odpowiedział błędem %1: %2</translation>
    </message>
    <message id="extracts.failed.tooLarge">
        <source>The transcript is too large for the server.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Transkrypcja jest za duża dla serwera.</translation>
    </message>
    <message id="extracts.failed.unauthorized">
        <source>The server refused the key.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Serwer odrzucił klucz.</translation>
    </message>
    <message id="extracts.failed.undecodable">
        <source>The server's answer came compressed and could not be unpacked.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Odpowiedź serwera przyszła skompresowana i nie dało się jej rozpakować.</translation>
    </message>
    <message id="extracts.failed.unreachable">
        <source>The server could not be reached.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Nie udało się połączyć z serwerem.</translation>
    </message>
    <message id="extracts.failed.unreadable">
        <source>The model's answer could not be read.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Nie udało się odczytać odpowiedzi modelu.</translation>
    </message>
    <message id="extracts.filesUnreadable">
        <source>Some extracts files could not be read.</source>
        <extracomment>Extracts notice</extracomment>
        <translation>Nie udało się odczytać części plików wyciągów.</translation>
    </message>
    <message id="extracts.finalEmpty">
        <source>There is nothing to write extracts from: the final transcript holds no words.</source>
        <extracomment>Extracts plan form, for a meeting whose final transcript is empty</extracomment>
        <translation>Nie ma z czego napisać wyciągów: końcowa transkrypcja nie zawiera słów.</translation>
    </message>
    <message id="extracts.finishRest">
        <source>Write the Rest</source>
        <extracomment>Extracts notice button: writes the extracts an interrupted pass left</extracomment>
        <translation>Dopisz resztę</translation>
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
    <message id="extracts.instruction">
        <source>Instruction</source>
        <extracomment>New extract sheet: instruction editor label</extracomment>
        <translation>Polecenie</translation>
    </message>
    <message id="extracts.interrupted">
        <source>Writing the extracts was interrupted when Vesmar last quit; the rest are still to write.</source>
        <extracomment>Extracts notice: a pass an earlier run did not finish</extracomment>
        <translation>Pisanie wyciągów przerwało ostatnie zamknięcie programu Vesmar; reszta czeka na napisanie.</translation>
    </message>
    <message id="extracts.leftOut">
        <source>Left out: %1.</source>
        <extracomment>Extracts notice. %1: extract names as a list</extracomment>
        <translation>Pominięto: %1.</translation>
    </message>
    <message id="extracts.line">
        <source>New line</source>
        <extracomment>Extract editor: placeholder of a line</extracomment>
        <translation>Nowy wiersz</translation>
    </message>
    <message id="extracts.makeStanding">
        <source>Use This Version</source>
        <extracomment>Extracts button: makes the shown version the standing one</extracomment>
        <translation>Użyj tej wersji</translation>
    </message>
    <message id="extracts.nameLabel">
        <source>Name</source>
        <extracomment>New extract sheet: name field</extracomment>
        <translation>Nazwa</translation>
    </message>
    <message id="extracts.nameNoIdentifier">
        <source>The name needs at least one letter or digit.</source>
        <extracomment>New extract sheet: no identifier can be made from the name (only punctuation or symbols)</extracomment>
        <translation>Nazwa musi zawierać co najmniej jedną literę lub cyfrę.</translation>
    </message>
    <message id="extracts.namePrompt">
        <source>e.g. Risks</source>
        <extracomment>New extract sheet: name placeholder</extracomment>
        <translation>np. Ryzyka</translation>
    </message>
    <message id="extracts.nameReserved">
        <source>“%1” is the name of a built-in extract; choose another name.</source>
        <extracomment>New extract sheet: the name cleans to a built-in extract's identifier. %1: the name as typed</extracomment>
        <translation>„%1” to nazwa wbudowanego wyciągu; wybierz inną nazwę.</translation>
    </message>
    <message id="extracts.nameUnusable">
        <source>“%1” cannot name an extract; choose another name.</source>
        <extracomment>New extract sheet: the name is a word the meeting files keep for themselves. %1: the name as typed</extracomment>
        <translation>„%1” nie może być nazwą wyciągu; wybierz inną nazwę.</translation>
    </message>
    <message id="extracts.needConsent">
        <source>The transcript would be sent to a server. Review before sending.</source>
        <extracomment>Extracts notice</extracomment>
        <translation>Transkrypcja zostałaby wysłana na serwer. Sprawdź przed wysłaniem.</translation>
    </message>
    <message id="extracts.needFinal">
        <source>Extracts need a final transcript.</source>
        <extracomment>Extracts plan form</extracomment>
        <translation>Wyciągi wymagają końcowej transkrypcji.</translation>
    </message>
    <message id="extracts.needsModel">
        <source>%1 needs to be downloaded.</source>
        <extracomment>Extracts notice. %1: model name</extracomment>
        <translation>Trzeba pobrać model %1.</translation>
    </message>
    <message id="extracts.new">
        <source>New Extract…</source>
        <extracomment>Extracts button</extracomment>
        <translation>Nowy wyciąg…</translation>
    </message>
    <message id="extracts.newInvalid">
        <source>Enter a name and an instruction.</source>
        <extracomment>New extract sheet</extracomment>
        <translation>Wpisz nazwę i polecenie.</translation>
    </message>
    <message id="extracts.newNote">
        <source>Describe what the language model should pull out of the transcript.</source>
        <extracomment>New extract sheet note</extracomment>
        <translation>Opisz, co model językowy ma wydobyć z transkrypcji.</translation>
    </message>
    <message id="extracts.newTitle">
        <source>New Extract</source>
        <extracomment>New extract sheet title</extracomment>
        <translation>Nowy wyciąg</translation>
    </message>
    <message id="extracts.noLanguage">
        <source>The meeting's language is unknown.</source>
        <extracomment>Extracts problem</extracomment>
        <translation>Język spotkania jest nieznany.</translation>
    </message>
    <message id="extracts.noSource">
        <source>no source</source>
        <extracomment>Extract line badge: the line names no passage of the transcript</extracomment>
        <translation>bez źródła</translation>
    </message>
    <message id="extracts.noSourceNote">
        <source>Lines marked “no source” could not be matched to the transcript; check them.</source>
        <extracomment>Extracts note</extracomment>
        <translation>Wierszy oznaczonych „bez źródła” nie udało się dopasować do transkrypcji; sprawdź je.</translation>
    </message>
    <message id="extracts.notQueued">
        <source>The extracts could not be started: other work on this meeting is open.</source>
        <extracomment>Extracts problem</extracomment>
        <translation>Nie udało się rozpocząć wyciągów: trwa inna praca nad tym spotkaniem.</translation>
    </message>
    <message id="extracts.notReadable">
        <source>The extracts could not be read.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Nie udało się odczytać wyciągów.</translation>
    </message>
    <message id="extracts.notSaved">
        <source>The change could not be saved.</source>
        <extracomment>Extracts save failure</extracomment>
        <translation>Nie udało się zapisać zmiany.</translation>
    </message>
    <message id="extracts.notSent">
        <source>Nothing was sent.</source>
        <extracomment>Extracts problem</extracomment>
        <translation>Niczego nie wysłano.</translation>
    </message>
    <message id="extracts.notWritten">
        <source>%1 was not written: %2</source>
        <extracomment>Extracts notice. %1: extract name, %2: the reason</extracomment>
        <translation>Nie zapisano: %1. %2</translation>
    </message>
    <message id="extracts.openModels">
        <source>Open Models Settings</source>
        <extracomment>Extracts button</extracomment>
        <translation>Otwórz ustawienia modeli</translation>
    </message>
    <message id="extracts.part">
        <source>part %1 of %2</source>
        <extracomment>Extracts progress suffix. %1: part number, %2: number of parts</extracomment>
        <translation>część %1 z %2</translation>
    </message>
    <message id="extracts.passTitle">
        <source>Extracts · %1</source>
        <extracomment>Extracts notice title. %1: model name</extracomment>
        <translation>Wyciągi · %1</translation>
    </message>
    <message id="extracts.planModel">
        <source>Written by %1</source>
        <extracomment>Extracts plan form. %1: model name</extracomment>
        <translation>Napisze %1</translation>
    </message>
    <message id="extracts.planNote">
        <source>Vesmar writes the chosen extracts from the final transcript with a language model.</source>
        <extracomment>Extracts plan form</extracomment>
        <translation>Vesmar pisze wybrane wyciągi z końcowej transkrypcji za pomocą modelu językowego.</translation>
    </message>
    <message id="extracts.planTitle">
        <source>Prepare Extracts</source>
        <extracomment>Extracts plan form title</extracomment>
        <translation>Przygotuj wyciągi</translation>
    </message>
    <message id="extracts.playPassage">
        <source>Play this passage</source>
        <extracomment>Extract line time button help</extracomment>
        <translation>Odtwórz ten fragment</translation>
    </message>
    <message id="extracts.prepare">
        <source>Prepare</source>
        <extracomment>Extracts plan form button</extracomment>
        <translation>Przygotuj</translation>
    </message>
    <message id="extracts.prepareOne">
        <source>Prepare</source>
        <extracomment>New extract sheet button</extracomment>
        <translation>Przygotuj</translation>
    </message>
    <message id="extracts.progress">
        <source>Writing %1 (%2 of %3)</source>
        <extracomment>Extracts progress. %1: extract name, %2: its number, %3: number of extracts</extracomment>
        <translation>Pisanie: %1 (%2 z %3)</translation>
    </message>
    <message id="extracts.readFromFile">
        <source>Read from the extracts file.</source>
        <extracomment>Extracts notice</extracomment>
        <translation>Odczytano z pliku wyciągów.</translation>
    </message>
    <message id="extracts.refusedLines">
        <source>The lines of %1 could not be saved.</source>
        <extracomment>Extracts notice. %1: extract name</extracomment>
        <translation>Nie udało się zapisać wierszy wyciągu %1.</translation>
    </message>
    <message id="extracts.regenerate">
        <source>Write Again</source>
        <extracomment>Extracts menu</extracomment>
        <translation>Napisz ponownie</translation>
    </message>
    <message id="extracts.regenerateHeader">
        <source>With model</source>
        <extracomment>Extracts menu section header</extracomment>
        <translation>Za pomocą modelu</translation>
    </message>
    <message id="extracts.regenerateNote">
        <source>A new version is added; earlier ones stay.</source>
        <extracomment>Extracts menu note</extracomment>
        <translation>Zostanie dodana nowa wersja; wcześniejsze pozostaną.</translation>
    </message>
    <message id="extracts.removeLine">
        <source>Remove Line</source>
        <extracomment>Extract editor button</extracomment>
        <translation>Usuń wiersz</translation>
    </message>
    <message id="extracts.reviewSend">
        <source>Review and Send…</source>
        <extracomment>Extracts notice button</extracomment>
        <translation>Sprawdź i wyślij…</translation>
    </message>
    <message id="extracts.replaceTemplate">
        <source>A template named “%1” exists. Replace it with this one?</source>
        <extracomment>New extract sheet: asks before replacing a saved template. %1: template name</extracomment>
        <translation>Zapisany szablon o nazwie „%1” już istnieje. Zastąpić go tym?</translation>
    </message>
    <message id="extracts.replaceTemplateTitle">
        <source>Replace the template?</source>
        <extracomment>New extract sheet: title of the question before replacing a saved template</extracomment>
        <translation>Zastąpić szablon?</translation>
    </message>
    <message id="extracts.replaceTemplateConfirm">
        <source>Replace</source>
        <extracomment>New extract sheet: button that replaces the saved template</extracomment>
        <translation>Zastąp</translation>
    </message>
    <message id="extracts.saveTemplate">
        <source>Save as a template</source>
        <extracomment>New extract sheet toggle</extracomment>
        <translation>Zapisz jako szablon</translation>
    </message>
    <message id="extracts.standing">
        <source>current</source>
        <extracomment>Extract version badge</extracomment>
        <translation>bieżąca</translation>
    </message>
    <message id="extracts.standingChangedOutside">
        <source>The extracts file was changed outside Vesmar; the version was not changed.</source>
        <extracomment>Extracts save failure</extracomment>
        <translation>Plik wyciągów został zmieniony poza programem Vesmar; wersji nie zmieniono.</translation>
    </message>
    <message id="extracts.standingNote">
        <source>The current version is the one copied to the knowledge base.</source>
        <extracomment>Extracts note</extracomment>
        <translation>Bieżąca wersja jest kopiowana do bazy wiedzy.</translation>
    </message>
    <message id="extracts.summary">
        <source>Summary</source>
        <extracomment>Built-in extract name</extracomment>
        <translation>Podsumowanie</translation>
    </message>
    <message id="extracts.tab">
        <source>Extracts</source>
        <extracomment>Meeting page tab</extracomment>
        <translation>Wyciągi</translation>
    </message>
    <message id="extracts.tasks">
        <source>Tasks</source>
        <extracomment>Built-in extract name</extracomment>
        <translation>Zadania</translation>
    </message>
    <message id="extracts.templateName">
        <source>%1 (template)</source>
        <extracomment>Extracts choice item. %1: template name</extracomment>
        <translation>%1 (szablon)</translation>
    </message>
    <message id="extracts.templatesGone">
        <source>None of the chosen extracts exists any more.</source>
        <extracomment>Extracts problem</extracomment>
        <translation>Żaden z wybranych wyciągów już nie istnieje.</translation>
    </message>
    <message id="extracts.templatesSetAside">
        <source>The saved templates could not be read and were set aside.</source>
        <extracomment>Extracts note</extracomment>
        <translation>Nie udało się odczytać zapisanych szablonów; zostały odłożone.</translation>
    </message>
    <message id="extracts.templatesSkipped" numerus="yes">
        <source>Templates not found: %1.</source>
        <extracomment>Extracts note; the number of templates picks the form. %1: template names as a list</extracomment>
        <translation>
            <numerusform>Nie znaleziono szablonu: %1.</numerusform>
            <numerusform>Nie znaleziono szablonów: %1.</numerusform>
            <numerusform>Nie znaleziono szablonów: %1.</numerusform>
        </translation>
    </message>
    <message id="extracts.title">
        <source>Extract</source>
        <extracomment>Extracts picker (hidden label)</extracomment>
        <translation>Wyciąg</translation>
    </message>
    <message id="extracts.transcriptChanged">
        <source>The transcript changed after this version was written.</source>
        <extracomment>Extracts notice</extracomment>
        <translation>Transkrypcja zmieniła się po napisaniu tej wersji.</translation>
    </message>
    <message id="extracts.unreadable">
        <source>The extracts file cannot be changed: it did not read in full.</source>
        <extracomment>Extracts failure</extracomment>
        <translation>Nie można zmienić pliku wyciągów: nie odczytano go w całości.</translation>
    </message>
    <message id="extracts.useModel">
        <source>Use Another Model</source>
        <extracomment>Extracts menu</extracomment>
        <translation>Użyj innego modelu</translation>
    </message>
    <message id="extracts.version">
        <source>Version %1</source>
        <extracomment>Extract version heading. %1: version number</extracomment>
        <translation>Wersja %1</translation>
    </message>
    <message id="extracts.waitRecording">
        <source>Waiting for the recording to end.</source>
        <extracomment>Extracts notice</extracomment>
        <translation>Oczekiwanie na zakończenie nagrania.</translation>
    </message>
    <message id="extracts.waiting">
        <source>Waiting…</source>
        <extracomment>Extracts notice</extracomment>
        <translation>Oczekiwanie…</translation>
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
    <message id="files.openFailed">
        <source>The files could not be shown: no file manager answered.</source>
        <extracomment>Shown where a Show in Folder button was pressed and no file manager or folder viewer opened</extracomment>
        <translation>Nie udało się pokazać plików: żaden menedżer plików nie odpowiedział.</translation>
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
    <message id="final.atServer">
        <source>Transcribing on the server…</source>
        <extracomment>Final pass notice</extracomment>
        <translation>Transkrypcja na serwerze…</translation>
    </message>
    <message id="final.cancel">
        <source>Cancel</source>
        <extracomment>Final pass notice button</extracomment>
        <translation>Anuluj</translation>
    </message>
    <message id="final.cancelDownload">
        <source>Cancel Download</source>
        <extracomment>Model download controls: cancels a running download</extracomment>
        <translation>Anuluj pobieranie</translation>
    </message>
    <message id="final.cancelled">
        <source>The final transcript was cancelled.</source>
        <extracomment>Final pass notice</extracomment>
        <translation>Końcowa transkrypcja została anulowana.</translation>
    </message>
    <message id="final.done">
        <source>The final transcript is ready.</source>
        <extracomment>Final pass notice</extracomment>
        <translation>Końcowa transkrypcja jest gotowa.</translation>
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
    <message id="final.downloadRefused">
        <source>The download was refused because the network is switched off in Privacy settings.</source>
        <extracomment>Model download controls</extracomment>
        <translation>Pobieranie zostało zablokowane, ponieważ sieć jest wyłączona w ustawieniach prywatności.</translation>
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
    <message id="final.failed">
        <source>The final transcript failed.</source>
        <extracomment>Final pass failure</extracomment>
        <translation>Końcowa transkrypcja nie powiodła się.</translation>
    </message>
    <message id="final.failed.audio">
        <source>The recording could not be read.</source>
        <extracomment>Final pass failure</extracomment>
        <translation>Nie udało się odczytać nagrania.</translation>
    </message>
    <message id="final.failed.badResponse">
        <source>The server sent an answer Vesmar cannot read.</source>
        <extracomment>Final pass failure</extracomment>
        <translation>Serwer wysłał odpowiedź, której Vesmar nie potrafi odczytać.</translation>
    </message>
    <message id="final.failed.exists">
        <source>A final transcript already exists.</source>
        <extracomment>Final pass failure</extracomment>
        <translation>Końcowa transkrypcja już istnieje.</translation>
    </message>
    <message id="final.failed.keyMissing">
        <source>The server's key is missing; enter it in Models settings.</source>
        <extracomment>Final pass failure</extracomment>
        <translation>Brakuje klucza serwera; wpisz go w ustawieniach modeli.</translation>
    </message>
    <message id="final.failed.keyRequired">
        <source>The server needs a key, and none is saved for it.</source>
        <extracomment>Final pass or extracts failure: the server refused a request sent without a key, as the server was saved without one</extracomment>
        <translation>Serwer wymaga klucza, a żaden nie jest dla niego zapisany.</translation>
    </message>
    <message id="final.failed.keyTooLong">
        <source>The server's key is too long to be sent; enter it again in Models settings.</source>
        <extracomment>Final pass failure, also an extracts failure: the key is 1 MiB or longer, so nothing was sent</extracomment>
        <translation>Klucz serwera jest zbyt długi, by go wysłać; wpisz go ponownie w ustawieniach modeli.</translation>
    </message>
    <message id="final.failed.keyUnreadable">
        <source>The server's key could not be read from the keyring.</source>
        <extracomment>Final pass failure</extracomment>
        <translation>Nie udało się odczytać klucza serwera z pęku kluczy.</translation>
    </message>
    <message id="final.failed.keyUnusable">
        <source>The server's key contains a line break or another control character; enter it again in Models settings.</source>
        <extracomment>Final pass failure, also an extracts failure</extracomment>
        <translation>Klucz serwera zawiera znak końca wiersza lub inny znak sterujący; wpisz go ponownie w ustawieniach modeli.</translation>
    </message>
    <message id="final.failed.load">
        <source>The transcription model is damaged; download it again.</source>
        <extracomment>Final pass failure</extracomment>
        <translation>Model transkrypcji jest uszkodzony; pobierz go ponownie.</translation>
    </message>
    <message id="final.failed.model">
        <source>The transcription model failed.</source>
        <extracomment>Final pass failure</extracomment>
        <translation>Model transkrypcji zawiódł.</translation>
    </message>
    <message id="final.failed.modelNameUnusable">
        <source>The model's name contains a line break or another control character, so nothing was sent to the server.</source>
        <extracomment>Final pass failure, also an extracts failure</extracomment>
        <translation>Nazwa modelu zawiera znak końca wiersza lub inny znak sterujący, więc nic nie zostało wysłane na serwer.</translation>
    </message>
    <message id="final.failed.notWritable">
        <source>The transcript could not be written to the meetings folder.</source>
        <extracomment>Final pass failure</extracomment>
        <translation>Nie udało się zapisać transkrypcji w folderze spotkań.</translation>
    </message>
    <message id="final.failed.offline">
        <source>Vesmar works offline, so the server was not contacted.</source>
        <extracomment>Final pass failure</extracomment>
        <translation>Vesmar działa bez sieci, więc nie połączono się z serwerem.</translation>
    </message>
    <message id="final.failed.plainHTTPRefused">
        <source>The server address is not encrypted (http); Vesmar sends recordings only over https.</source>
        <extracomment>Final pass failure</extracomment>
        <translation>Adres serwera nie jest szyfrowany (http); Vesmar wysyła nagrania tylko przez https.</translation>
    </message>
    <message id="final.failed.redirected">
        <source>The server redirected the request elsewhere; it was not followed.</source>
        <extracomment>Final pass failure</extracomment>
        <translation>Serwer przekierował żądanie w inne miejsce; przekierowanie zignorowano.</translation>
    </message>
    <message id="final.failed.removed">
        <source>The server was removed from Models settings.</source>
        <extracomment>Final pass failure</extracomment>
        <translation>Serwer został usunięty z ustawień modeli.</translation>
    </message>
    <message id="final.failed.server">
        <source>The server gave an answer Vesmar could not use.</source>
        <extracomment>Final pass failure</extracomment>
        <translation>Serwer udzielił odpowiedzi, której Vesmar nie mógł użyć.</translation>
    </message>
    <message id="final.failed.status">
        <source>The server answered with error %1.</source>
        <extracomment>Final pass failure. %1: HTTP status code</extracomment>
        <translation>Serwer odpowiedział błędem %1.</translation>
    </message>
    <message id="final.failed.statusMessage">
        <source>The server answered with error %1: %2</source>
        <extracomment>Final pass failure. %1: HTTP status code; %2: the server's own explanation, as it sent it</extracomment>
        <translation>Serwer odpowiedział błędem %1: %2</translation>
    </message>
    <message id="final.failed.tooLarge">
        <source>The recording is too large for the server.</source>
        <extracomment>Final pass failure</extracomment>
        <translation>Nagranie jest za duże dla serwera.</translation>
    </message>
    <message id="final.failed.unauthorized">
        <source>The server refused the key.</source>
        <extracomment>Final pass failure</extracomment>
        <translation>Serwer odrzucił klucz.</translation>
    </message>
    <message id="final.failed.undecodable">
        <source>The server's answer came compressed and could not be unpacked.</source>
        <extracomment>Final pass failure</extracomment>
        <translation>Odpowiedź serwera przyszła skompresowana i nie dało się jej rozpakować.</translation>
    </message>
    <message id="final.failed.unreachable">
        <source>The server could not be reached.</source>
        <extracomment>Final pass failure</extracomment>
        <translation>Nie udało się połączyć z serwerem.</translation>
    </message>
    <message id="final.failed.untrusted">
        <source>The server's certificate is not trusted.</source>
        <extracomment>Final pass failure</extracomment>
        <translation>Certyfikat serwera nie jest zaufany.</translation>
    </message>
    <message id="final.failed.unusable">
        <source>The server cannot transcribe recordings.</source>
        <extracomment>Final pass failure</extracomment>
        <translation>Serwer nie potrafi transkrybować nagrań.</translation>
    </message>
    <message id="final.keepNotListed">
        <source>Transcribing on this computer could not be noted in the list of pending transcripts; after a restart Vesmar asks again.</source>
        <extracomment>Final pass notice</extracomment>
        <translation>Nie udało się zapisać wyboru tego komputera na liście oczekujących transkrypcji; po ponownym uruchomieniu Vesmar zapyta znowu.</translation>
    </message>
    <message id="final.keptHere">
        <source>Transcribed on this computer.</source>
        <extracomment>Final pass notice</extracomment>
        <translation>Transkrypcja na tym komputerze.</translation>
    </message>
    <message id="final.listUnreadable">
        <source>The list of pending transcripts could not be read, so Vesmar asks before sending.</source>
        <extracomment>Final pass notice</extracomment>
        <translation>Nie udało się odczytać listy oczekujących transkrypcji, więc Vesmar pyta przed wysłaniem.</translation>
    </message>
    <message id="final.loading">
        <source>Loading the model…</source>
        <extracomment>Final pass notice, and the sidebar's meeting row, while the final model loads</extracomment>
        <translation>Wczytywanie modelu…</translation>
    </message>
    <message id="final.needsConsent">
        <source>The recording would be sent to a server. Review before sending.</source>
        <extracomment>Final pass notice</extracomment>
        <translation>Nagranie zostałoby wysłane na serwer. Sprawdź przed wysłaniem.</translation>
    </message>
    <message id="final.needsModel">
        <source>%1 needs to be downloaded.</source>
        <extracomment>Final pass notice. %1: model name, e.g. "Whisper large-v3"</extracomment>
        <translation>Trzeba pobrać model %1.</translation>
    </message>
    <message id="final.offerLost">
        <source>Some meetings offered for a final transcript could not be listed.</source>
        <extracomment>Final pass offer notice</extracomment>
        <translation>Nie udało się wyświetlić części spotkań zaproponowanych do końcowej transkrypcji.</translation>
    </message>
    <message id="final.offerMany" numerus="yes">
        <source>%1 meetings can get a final transcript</source>
        <extracomment>Final pass offer. %1: number of meetings</extracomment>
        <translation>
            <numerusform>%1 spotkanie może otrzymać końcową transkrypcję</numerusform>
            <numerusform>%1 spotkania mogą otrzymać końcową transkrypcję</numerusform>
            <numerusform>%1 spotkań może otrzymać końcową transkrypcję</numerusform>
        </translation>
    </message>
    <message id="final.offerNote">
        <source>A final transcript is more accurate than the live one.</source>
        <extracomment>Final pass offer note</extracomment>
        <translation>Końcowa transkrypcja jest dokładniejsza niż transkrypcja na żywo.</translation>
    </message>
    <message id="final.offerOne">
        <source>One meeting can get a final transcript</source>
        <extracomment>Final pass offer for one meeting</extracomment>
        <translation>Jedno spotkanie może otrzymać końcową transkrypcję</translation>
    </message>
    <message id="final.offerStart">
        <source>Transcribe</source>
        <extracomment>Final pass offer button</extracomment>
        <translation>Transkrybuj</translation>
    </message>
    <message id="final.percent">
        <source>%1%</source>
        <extracomment>Import or final pass step progress. %1: whole percent</extracomment>
        <translation>%1%</translation>
    </message>
    <message id="final.redownload">
        <source>Download Again (%1)</source>
        <extracomment>Final pass failure button. %1: size</extracomment>
        <translation>Pobierz ponownie (%1)</translation>
    </message>
    <message id="final.reviewSend">
        <source>Review and Send…</source>
        <extracomment>Final pass notice button</extracomment>
        <translation>Sprawdź i wyślij…</translation>
    </message>
    <message id="final.start">
        <source>Make Final Transcript</source>
        <extracomment>Final pass button</extracomment>
        <translation>Utwórz końcową transkrypcję</translation>
    </message>
    <message id="final.startNote">
        <source>A more accurate final transcript can be made from the recording.</source>
        <extracomment>Final pass notice</extracomment>
        <translation>Z nagrania można utworzyć dokładniejszą, końcową transkrypcję.</translation>
    </message>
    <message id="final.timeLeft">
        <source>About %1 min left</source>
        <extracomment>Final pass progress. %1: minutes</extracomment>
        <translation>Zostało około %1 min</translation>
    </message>
    <message id="final.timeLeftUnderMinute">
        <source>Less than a minute left</source>
        <extracomment>Final pass progress</extracomment>
        <translation>Została niecała minuta</translation>
    </message>
    <message id="final.title">
        <source>Final Transcript · %1</source>
        <extracomment>Final pass notice title. %1: model name</extracomment>
        <translation>Końcowa transkrypcja · %1</translation>
    </message>
    <message id="final.useThisMac">
        <source>Transcribe on This Computer</source>
        <extracomment>Final pass button</extracomment>
        <translation>Transkrybuj na tym komputerze</translation>
    </message>
    <message id="final.waiting">
        <source>Waiting…</source>
        <extracomment>Final pass notice</extracomment>
        <translation>Oczekiwanie…</translation>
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
    <message id="import.blockedByRecording">
        <source>You can import once the recording has ended.</source>
        <extracomment>Import page</extracomment>
        <translation>Import będzie możliwy po zakończeniu nagrania.</translation>
    </message>
    <message id="import.cancel">
        <source>Cancel Import</source>
        <extracomment>Import page button</extracomment>
        <translation>Anuluj import</translation>
    </message>
    <message id="import.choose">
        <source>Choose a File…</source>
        <extracomment>Import page button</extracomment>
        <translation>Wybierz plik…</translation>
    </message>
    <message id="import.chooseAnother">
        <source>Choose Another File…</source>
        <extracomment>Import page button</extracomment>
        <translation>Wybierz inny plik…</translation>
    </message>
    <message id="import.date">
        <source>Date of the meeting</source>
        <extracomment>Import form: date picker</extracomment>
        <translation>Data spotkania</translation>
    </message>
    <message id="import.dateCreated">
        <source>Taken from the file's creation date.</source>
        <extracomment>Import form: source of the date</extracomment>
        <translation>Pobrano z daty utworzenia pliku.</translation>
    </message>
    <message id="import.dateFromName">
        <source>Taken from the file name.</source>
        <extracomment>Import form: source of the date</extracomment>
        <translation>Pobrano z nazwy pliku.</translation>
    </message>
    <message id="import.dateInFuture">
        <source>The date lies in the future.</source>
        <extracomment>Import form: the chosen date is after now</extracomment>
        <translation>Ta data jest w przyszłości.</translation>
    </message>
    <message id="import.dateModified">
        <source>Taken from the file's modification date.</source>
        <extracomment>Import form: source of the date</extracomment>
        <translation>Pobrano z daty modyfikacji pliku.</translation>
    </message>
    <message id="import.dateNone">
        <source>Set the date of the meeting if you know it.</source>
        <extracomment>Import form: no date found in the file</extracomment>
        <translation>Ustaw datę spotkania, jeśli ją znasz.</translation>
    </message>
    <message id="import.done">
        <source>The recording was imported.</source>
        <extracomment>Import page</extracomment>
        <translation>Nagranie zostało zaimportowane.</translation>
    </message>
    <message id="import.error.check">
        <source>The imported copy did not pass its check; nothing was saved.</source>
        <extracomment>Import failure</extracomment>
        <translation>Zaimportowana kopia nie przeszła kontroli; niczego nie zapisano.</translation>
    </message>
    <message id="import.error.damaged">
        <source>The file is empty or damaged.</source>
        <extracomment>Import failure: the file is empty, or its contents do not decode</extracomment>
        <translation>Plik jest pusty lub uszkodzony.</translation>
    </message>
    <message id="import.error.diskFull">
        <source>There is not enough free space on the disk.</source>
        <extracomment>Import failure</extracomment>
        <translation>Na dysku brakuje wolnego miejsca.</translation>
    </message>
    <message id="import.error.folder">
        <source>The meetings folder cannot be reached.</source>
        <extracomment>Import failure</extracomment>
        <translation>Folder spotkań jest niedostępny.</translation>
    </message>
    <message id="import.error.noAudio">
        <source>The file contains no audio.</source>
        <extracomment>Import failure</extracomment>
        <translation>Plik nie zawiera dźwięku.</translation>
    </message>
    <message id="import.error.notWritable">
        <source>The meeting could not be saved in the meetings folder.</source>
        <extracomment>Import failure</extracomment>
        <translation>Nie udało się zapisać spotkania w folderze spotkań.</translation>
    </message>
    <message id="import.error.sampleRate">
        <source>The file states a sample rate no recording has. Files recorded at %1 to %2 kHz can be imported.</source>
        <extracomment>Import failure: the file states a sample rate no real recording has. %1 and %2: the lowest and highest rate accepted, in kHz</extracomment>
        <translation>Plik podaje częstotliwość próbkowania, jakiej nie ma żadne nagranie. Można importować pliki nagrane z częstotliwością od %1 do %2 kHz.</translation>
    </message>
    <message id="import.error.tooLong">
        <source>The recording is too long to import.</source>
        <extracomment>Import failure</extracomment>
        <translation>Nagranie jest za długie, aby je zaimportować.</translation>
    </message>
    <message id="import.error.unreadable">
        <source>The file could not be read.</source>
        <extracomment>Import failure</extracomment>
        <translation>Nie udało się odczytać pliku.</translation>
    </message>
    <message id="import.error.unsupported">
        <source>This file type is not supported.</source>
        <extracomment>Import failure</extracomment>
        <translation>Ten typ pliku nie jest obsługiwany.</translation>
    </message>
    <message id="import.failedTitle">
        <source>The import failed</source>
        <extracomment>Import page</extracomment>
        <translation>Import nie powiódł się</translation>
    </message>
    <message id="import.fileTypes">
        <source>Audio files</source>
        <extracomment>Import page: the file chooser's filter name</extracomment>
        <translation>Pliki dźwiękowe</translation>
    </message>
    <message id="import.formats">
        <source>WAV, MP3, M4A, AAC, FLAC, OGG and other audio files</source>
        <extracomment>Import page: supported formats</extracomment>
        <translation>WAV, MP3, M4A, AAC, FLAC, OGG i inne pliki dźwiękowe</translation>
    </message>
    <message id="import.heading">
        <source>Import a Recording</source>
        <extracomment>Import page: heading; also the sidebar's import item</extracomment>
        <translation>Import nagrania</translation>
    </message>
    <message id="import.intro">
        <source>Import a recording made elsewhere: Vesmar transcribes it on this computer and keeps it as a meeting.</source>
        <extracomment>Import page introduction</extracomment>
        <translation>Zaimportuj nagranie wykonane gdzie indziej: Vesmar przetranskrybuje je na tym komputerze i zachowa jako spotkanie.</translation>
    </message>
    <message id="import.liveIncomplete">
        <source>The transcript may be incomplete.</source>
        <extracomment>Import page after import</extracomment>
        <translation>Transkrypcja może być niepełna.</translation>
    </message>
    <message id="import.modelDownloading">
        <source>The speech model is being downloaded; import can start when it is ready.</source>
        <extracomment>Import form</extracomment>
        <translation>Model mowy jest pobierany; import będzie możliwy, gdy będzie gotowy.</translation>
    </message>
    <message id="import.modelFailed">
        <source>The speech model could not be loaded.</source>
        <extracomment>Import form</extracomment>
        <translation>Nie udało się wczytać modelu mowy.</translation>
    </message>
    <message id="import.needsModel">
        <source>The speech model must be downloaded first; see the recorder page.</source>
        <extracomment>Import form</extracomment>
        <translation>Najpierw trzeba pobrać model mowy; zobacz stronę nagrywania.</translation>
    </message>
    <message id="import.pickDate">
        <source>Choose</source>
        <extracomment>Import form: the button that applies the picked date and time</extracomment>
        <translation>Wybierz</translation>
    </message>
    <message id="import.showMeeting">
        <source>Show Meeting</source>
        <extracomment>Import page button</extracomment>
        <translation>Pokaż spotkanie</translation>
    </message>
    <message id="import.stageDecoding">
        <source>Reading the file</source>
        <extracomment>Import step name</extracomment>
        <translation>Wczytywanie pliku</translation>
    </message>
    <message id="import.stageSaving">
        <source>Saving</source>
        <extracomment>Import step name</extracomment>
        <translation>Zapisywanie</translation>
    </message>
    <message id="import.stageTranscribing">
        <source>Transcribing</source>
        <extracomment>Import step name</extracomment>
        <translation>Transkrypcja</translation>
    </message>
    <message id="import.staysOnMac">
        <source>The file stays on this computer.</source>
        <extracomment>Import form</extracomment>
        <translation>Plik zostaje na tym komputerze.</translation>
    </message>
    <message id="import.stepDone">
        <source>Done</source>
        <extracomment>Import step state</extracomment>
        <translation>Gotowe</translation>
    </message>
    <message id="import.stepRunning">
        <source>In progress…</source>
        <extracomment>Import step state</extracomment>
        <translation>W toku…</translation>
    </message>
    <message id="import.stepWaiting">
        <source>Waiting</source>
        <extracomment>Import step state</extracomment>
        <translation>Oczekuje</translation>
    </message>
    <message id="import.transcribe">
        <source>Import and Transcribe</source>
        <extracomment>Import form button</extracomment>
        <translation>Importuj i transkrybuj</translation>
    </message>
    <message id="import.waitsForModel">
        <source>Waiting for the speech model to load…</source>
        <extracomment>Import form</extracomment>
        <translation>Oczekiwanie na wczytanie modelu mowy…</translation>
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
    <message id="interrupted.finishMany">
        <source>Finish Recordings</source>
        <extracomment>Interrupted recordings offer: button that saves what was recorded, for several recordings</extracomment>
        <translation>Dokończ nagrania</translation>
    </message>
    <message id="interrupted.finishedMany">
        <source>The interrupted recordings were finished.</source>
        <extracomment>Interrupted recordings outcome</extracomment>
        <translation>Przerwane nagrania zostały dokończone.</translation>
    </message>
    <message id="interrupted.finishedOne">
        <source>The interrupted recording was finished.</source>
        <extracomment>Interrupted recording outcome</extracomment>
        <translation>Przerwane nagranie zostało dokończone.</translation>
    </message>
    <message id="interrupted.later">
        <source>Later</source>
        <extracomment>Interrupted recording offer: postpones the decision</extracomment>
        <translation>Później</translation>
    </message>
    <message id="interrupted.line">
        <source>%1, %2 recorded</source>
        <extracomment>Interrupted recording line. %1: start date and time, %2: recorded length, e.g. "12:05"</extracomment>
        <translation>%1, nagrano %2</translation>
    </message>
    <message id="interrupted.lineTitled">
        <source>“%1”, %2, %3 recorded</source>
        <extracomment>Interrupted recording line. %1: the title typed for it, %2: start date and time, %3: recorded length, e.g. "12:05"</extracomment>
        <translation>„%1”, %2, nagrano %3</translation>
    </message>
    <message id="interrupted.offer">
        <source>Vesmar can finish it now: the audio recorded so far will be saved as a meeting.</source>
        <extracomment>Interrupted recording offer: what finishing does, for one recording</extracomment>
        <translation>Vesmar może je teraz dokończyć: dotychczas nagrany dźwięk zostanie zapisany jako spotkanie.</translation>
    </message>
    <message id="interrupted.offerMany">
        <source>Vesmar can finish them now: the audio recorded so far in each will be saved as a meeting of its own.</source>
        <extracomment>Interrupted recordings offer: what finishing does, for several recordings</extracomment>
        <translation>Vesmar może je teraz dokończyć: dotychczas nagrany dźwięk każdego z nich zostanie zapisany jako osobne spotkanie.</translation>
    </message>
    <message id="interrupted.titleMany" numerus="yes">
        <source>%1 recordings were interrupted</source>
        <extracomment>Interrupted recordings title. %1: number</extracomment>
        <translation>
            <numerusform>%1 nagranie zostało przerwane</numerusform>
            <numerusform>%1 nagrania zostały przerwane</numerusform>
            <numerusform>%1 nagrań zostało przerwanych</numerusform>
        </translation>
    </message>
    <message id="interrupted.titleOne">
        <source>A recording was interrupted</source>
        <extracomment>Interrupted recording title</extracomment>
        <translation>Nagranie zostało przerwane</translation>
    </message>
    <message id="interrupted.why">
        <source>A recording was interrupted before it could be saved, for example because Vesmar quit unexpectedly.</source>
        <extracomment>Interrupted recording offer: why it is shown, for one recording</extracomment>
        <translation>Nagranie zostało przerwane, zanim udało się je zapisać, na przykład z powodu nieoczekiwanego zamknięcia programu Vesmar.</translation>
    </message>
    <message id="interrupted.whyMany">
        <source>These recordings were interrupted before they could be saved, for example because Vesmar quit unexpectedly.</source>
        <extracomment>Interrupted recordings offer: why it is shown, for several recordings</extracomment>
        <translation>Te nagrania zostały przerwane, zanim udało się je zapisać, na przykład z powodu nieoczekiwanego zamknięcia programu Vesmar.</translation>
    </message>
    <message id="kb.ask">
        <source>Connect</source>
        <extracomment>Knowledge base form button: asks the server for its stores</extracomment>
        <translation>Połącz</translation>
    </message>
    <message id="kb.askNote">
        <source>Vesmar asks the server for its stores; nothing else is sent.</source>
        <extracomment>Knowledge base form note</extracomment>
        <translation>Vesmar pyta serwer o jego magazyny; nic więcej nie jest wysyłane.</translation>
    </message>
    <message id="kb.asking">
        <source>Asking the server…</source>
        <extracomment>Knowledge base form progress</extracomment>
        <translation>Pytanie serwera…</translation>
    </message>
    <message id="kb.checkWorks">
        <source>The connection works: %1</source>
        <extracomment>Knowledge base check. %1: store name</extracomment>
        <translation>Połączenie działa: %1</translation>
    </message>
    <message id="kb.chooseStore">
        <source>Choose a store</source>
        <extracomment>Knowledge base store picker: no store</extracomment>
        <translation>Wybierz magazyn</translation>
    </message>
    <message id="kb.connect">
        <source>Connect a Knowledge Base…</source>
        <extracomment>Knowledge base settings button</extracomment>
        <translation>Połącz bazę wiedzy…</translation>
    </message>
    <message id="kb.connectConfirm">
        <source>Connect</source>
        <extracomment>Knowledge base notice button</extracomment>
        <translation>Połącz</translation>
    </message>
    <message id="kb.connectTitle">
        <source>Knowledge Base Server</source>
        <extracomment>Knowledge base form header</extracomment>
        <translation>Serwer bazy wiedzy</translation>
    </message>
    <message id="kb.connectedNote">
        <source>Final transcripts of the chosen meetings are copied to the knowledge base.</source>
        <extracomment>Knowledge base settings footer</extracomment>
        <translation>Końcowe transkrypcje wybranych spotkań są kopiowane do bazy wiedzy.</translation>
    </message>
    <message id="kb.continue">
        <source>Continue</source>
        <extracomment>Knowledge base form button</extracomment>
        <translation>Dalej</translation>
    </message>
    <message id="kb.create">
        <source>Create</source>
        <extracomment>Knowledge base form button: creates a store</extracomment>
        <translation>Utwórz</translation>
    </message>
    <message id="kb.disconnect">
        <source>Disconnect…</source>
        <extracomment>Knowledge base settings button</extracomment>
        <translation>Odłącz…</translation>
    </message>
    <message id="kb.disconnectFailed">
        <source>The knowledge base could not be disconnected completely.</source>
        <extracomment>Knowledge base settings</extracomment>
        <translation>Nie udało się całkowicie odłączyć bazy wiedzy.</translation>
    </message>
    <message id="kb.disconnectLeave">
        <source>Disconnect and Keep Copies</source>
        <extracomment>Disconnect dialog button</extracomment>
        <translation>Odłącz i zachowaj kopie</translation>
    </message>
    <message id="kb.disconnectMessage">
        <source>The copies of your transcripts can stay in the knowledge base or be removed from it.</source>
        <extracomment>Disconnect dialog message</extracomment>
        <translation>Kopie Twoich transkrypcji mogą pozostać w bazie wiedzy albo zostać z niej usunięte.</translation>
    </message>
    <message id="kb.disconnectRemove">
        <source>Disconnect and Remove Copies</source>
        <extracomment>Disconnect dialog button</extracomment>
        <translation>Odłącz i usuń kopie</translation>
    </message>
    <message id="kb.disconnectTitle">
        <source>Disconnect the knowledge base “%1”?</source>
        <extracomment>Disconnect dialog title. %1: knowledge base name</extracomment>
        <translation>Odłączyć bazę wiedzy „%1”?</translation>
    </message>
    <message id="kb.disconnectUnwritten">
        <source>Some meetings could not be updated after disconnecting.</source>
        <extracomment>Knowledge base settings notice</extracomment>
        <translation>Nie udało się zaktualizować części spotkań po odłączeniu.</translation>
    </message>
    <message id="kb.disconnectWaitsForList">
        <source>The list of copies to remove could not be read; removing waits.</source>
        <extracomment>Knowledge base settings</extracomment>
        <translation>Nie udało się odczytać listy kopii do usunięcia; usuwanie czeka.</translation>
    </message>
    <message id="kb.disconnecting">
        <source>Removing the copies from the knowledge base…</source>
        <extracomment>Knowledge base settings</extracomment>
        <translation>Usuwanie kopii z bazy wiedzy…</translation>
    </message>
    <message id="kb.drop">
        <source>Forget</source>
        <extracomment>Knowledge base removals: forgets an entry</extracomment>
        <translation>Zapomnij</translation>
    </message>
    <message id="kb.dropConfirm">
        <source>Forget</source>
        <extracomment>Forget dialog button</extracomment>
        <translation>Zapomnij</translation>
    </message>
    <message id="kb.dropMessage">
        <source>The copy on %1 stays there; Vesmar stops trying to remove it.</source>
        <extracomment>Forget dialog message. %1: server host</extracomment>
        <translation>Kopia na %1 tam zostanie; Vesmar przestanie próbować ją usunąć.</translation>
    </message>
    <message id="kb.dropTitle">
        <source>Forget “%1”?</source>
        <extracomment>Forget dialog title. %1: meeting title</extracomment>
        <translation>Zapomnieć „%1”?</translation>
    </message>
    <message id="kb.failed.indexing">
        <source>The knowledge base could not index the transcript.</source>
        <extracomment>Knowledge base failure</extracomment>
        <translation>Baza wiedzy nie mogła zindeksować transkrypcji.</translation>
    </message>
    <message id="kb.failed.indexingReason">
        <source>The knowledge base could not index the transcript: %1</source>
        <extracomment>Knowledge base failure. %1: the server's reason</extracomment>
        <translation>Baza wiedzy nie mogła zindeksować transkrypcji: %1</translation>
    </message>
    <message id="kb.failed.meetingNotWritable">
        <source>The meeting's file could not be updated.</source>
        <extracomment>Knowledge base failure</extracomment>
        <translation>Nie udało się zaktualizować pliku spotkania.</translation>
    </message>
    <message id="kb.failed.meetingUnreadable">
        <source>The meeting's file could not be read.</source>
        <extracomment>Knowledge base failure</extracomment>
        <translation>Nie udało się odczytać pliku spotkania.</translation>
    </message>
    <message id="kb.failed.noBase">
        <source>No knowledge base is connected.</source>
        <extracomment>Knowledge base failure</extracomment>
        <translation>Nie połączono żadnej bazy wiedzy.</translation>
    </message>
    <message id="kb.inBaseCount">
        <source>Meetings in the base</source>
        <extracomment>Knowledge base settings row label</extracomment>
        <translation>Spotkania w bazie</translation>
    </message>
    <message id="kb.intro">
        <source>Copy the final transcripts of your meetings to a knowledge base on your server, to search them and ask about them.</source>
        <extracomment>Knowledge base settings introduction</extracomment>
        <translation>Kopiuj końcowe transkrypcje spotkań do bazy wiedzy na swoim serwerze, aby je przeszukiwać i zadawać o nie pytania.</translation>
    </message>
    <message id="kb.introNothingSent">
        <source>Nothing is sent until you connect a base and choose meetings.</source>
        <extracomment>Knowledge base settings introduction</extracomment>
        <translation>Nic nie jest wysyłane, dopóki nie połączysz bazy i nie wybierzesz spotkań.</translation>
    </message>
    <message id="kb.keyNotStored">
        <source>The key could not be stored in the keyring.</source>
        <extracomment>Knowledge base failure</extracomment>
        <translation>Nie udało się zapisać klucza w pęku kluczy.</translation>
    </message>
    <message id="kb.newStore">
        <source>New store</source>
        <extracomment>Knowledge base form field</extracomment>
        <translation>Nowy magazyn</translation>
    </message>
    <message id="kb.newStorePrompt">
        <source>e.g. Meetings</source>
        <extracomment>Knowledge base form placeholder</extracomment>
        <translation>np. Spotkania</translation>
    </message>
    <message id="kb.noticeNothingNow">
        <source>Nothing is copied now; you choose meetings on their pages.</source>
        <extracomment>Knowledge base notice</extracomment>
        <translation>Teraz nic nie jest kopiowane; spotkania wybierasz na ich stronach.</translation>
    </message>
    <message id="kb.noticeTitle">
        <source>Connect the Knowledge Base?</source>
        <extracomment>Knowledge base notice title</extracomment>
        <translation>Połączyć bazę wiedzy?</translation>
    </message>
    <message id="kb.noticeWhat">
        <source>The final transcripts of the meetings you choose will be copied to the server.</source>
        <extracomment>Knowledge base notice</extracomment>
        <translation>Końcowe transkrypcje wybranych spotkań zostaną skopiowane na serwer.</translation>
    </message>
    <message id="kb.noticeWhere">
        <source>The store “%1” in the knowledge base “%2”.</source>
        <extracomment>Knowledge base notice. %1: store name, %2: the knowledge base's name, each in quotes, so neither takes a case ending</extracomment>
        <translation>Magazyn „%1” w bazie wiedzy „%2”.</translation>
    </message>
    <message id="kb.offlineNote">
        <source>Vesmar works offline, so the knowledge base is not reached.</source>
        <extracomment>Knowledge base settings</extracomment>
        <translation>Vesmar działa bez sieci, więc baza wiedzy jest nieosiągalna.</translation>
    </message>
    <message id="kb.pageDisconnecting">
        <source>The knowledge base is being disconnected.</source>
        <extracomment>Meeting page knowledge base row</extracomment>
        <translation>Trwa odłączanie bazy wiedzy.</translation>
    </message>
    <message id="kb.pageNoBase">
        <source>No knowledge base is connected.</source>
        <extracomment>Meeting page knowledge base row</extracomment>
        <translation>Nie połączono żadnej bazy wiedzy.</translation>
    </message>
    <message id="kb.pageOpenSettings">
        <source>Connect…</source>
        <extracomment>Meeting page link to the knowledge base settings</extracomment>
        <translation>Połącz…</translation>
    </message>
    <message id="kb.removalDetail">
        <source>On %1 since %2</source>
        <extracomment>Knowledge base removals. %1: place name, %2: long date</extracomment>
        <translation>Na %1 od %2</translation>
    </message>
    <message id="kb.removalOtherBase">
        <source>This copy is on another knowledge base.</source>
        <extracomment>Knowledge base removals</extracomment>
        <translation>Ta kopia jest w innej bazie wiedzy.</translation>
    </message>
    <message id="kb.removals">
        <source>Copies to Remove</source>
        <extracomment>Knowledge base settings section header</extracomment>
        <translation>Kopie do usunięcia</translation>
    </message>
    <message id="kb.removalsNotStored">
        <source>The list of copies to remove could not be saved.</source>
        <extracomment>Knowledge base settings</extracomment>
        <translation>Nie udało się zapisać listy kopii do usunięcia.</translation>
    </message>
    <message id="kb.removalsNote">
        <source>Vesmar removes these copies when the server can be reached.</source>
        <extracomment>Knowledge base settings footer</extracomment>
        <translation>Vesmar usunie te kopie, gdy serwer będzie osiągalny.</translation>
    </message>
    <message id="kb.removalsSetAside">
        <source>The list of copies to remove could not be read and was set aside as %1.</source>
        <extracomment>Knowledge base settings notice. %1: file name</extracomment>
        <translation>Nie udało się odczytać listy kopii do usunięcia; odłożono ją jako %1.</translation>
    </message>
    <message id="kb.removalsWait">
        <source>Removing waits while Vesmar works offline.</source>
        <extracomment>Knowledge base settings</extracomment>
        <translation>Usuwanie czeka, dopóki Vesmar działa bez sieci.</translation>
    </message>
    <message id="kb.setAside">
        <source>The knowledge base setting could not be read and was set aside.</source>
        <extracomment>Knowledge base settings notice</extracomment>
        <translation>Nie udało się odczytać ustawienia bazy wiedzy; zostało odłożone.</translation>
    </message>
    <message id="kb.state.copyLeft">
        <source>A copy was left on %1 on %2.</source>
        <extracomment>Meeting knowledge base state. %1: where, %2: long date</extracomment>
        <translation>Kopia została na %1 (%2).</translation>
    </message>
    <message id="kb.state.inBase">
        <source>In the knowledge base since %1</source>
        <extracomment>Meeting knowledge base state. %1: long date</extracomment>
        <translation>W bazie wiedzy od %1</translation>
    </message>
    <message id="kb.state.indexing">
        <source>Being indexed…</source>
        <extracomment>Meeting knowledge base state</extracomment>
        <translation>Indeksowanie…</translation>
    </message>
    <message id="kb.state.notCurrent">
        <source>The copy in the knowledge base is out of date.</source>
        <extracomment>Meeting knowledge base state</extracomment>
        <translation>Kopia w bazie wiedzy jest nieaktualna.</translation>
    </message>
    <message id="kb.state.notInBase">
        <source>Not in the knowledge base</source>
        <extracomment>Meeting knowledge base state</extracomment>
        <translation>Nie ma w bazie wiedzy</translation>
    </message>
    <message id="kb.state.sending">
        <source>Sending…</source>
        <extracomment>Meeting knowledge base state</extracomment>
        <translation>Wysyłanie…</translation>
    </message>
    <message id="kb.state.waitingForOfflineMode">
        <source>Waits until Vesmar may use the network.</source>
        <extracomment>Meeting knowledge base state</extracomment>
        <translation>Czeka, aż Vesmar będzie mógł korzystać z sieci.</translation>
    </message>
    <message id="kb.state.waitingForTranscript">
        <source>Waits for the final transcript.</source>
        <extracomment>Meeting knowledge base state</extracomment>
        <translation>Czeka na końcową transkrypcję.</translation>
    </message>
    <message id="kb.store">
        <source>Store</source>
        <extracomment>Knowledge base store picker / row label</extracomment>
        <translation>Magazyn</translation>
    </message>
    <message id="kb.storesMore">
        <source>The server has more stores than are listed.</source>
        <extracomment>Knowledge base store picker footer</extracomment>
        <translation>Serwer ma więcej magazynów, niż pokazano.</translation>
    </message>
    <message id="kb.storesNone">
        <source>The server has no stores yet; create one.</source>
        <extracomment>Knowledge base form</extracomment>
        <translation>Serwer nie ma jeszcze magazynów; utwórz nowy.</translation>
    </message>
    <message id="kb.switch">
        <source>Copy to the knowledge base</source>
        <extracomment>Meeting page switch</extracomment>
        <translation>Kopiuj do bazy wiedzy</translation>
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
    <message id="meeting.finalTooLarge">
        <source>The final transcript file is too large to show here.</source>
        <extracomment>Meeting page note: the final transcript's Markdown file is larger than the page reads</extracomment>
        <translation>Plik końcowej transkrypcji jest zbyt duży, by go tu pokazać.</translation>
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
    <message id="meeting.liveTooLarge">
        <source>The live transcript file is too large to show here.</source>
        <extracomment>Meeting page note: the live transcript's Markdown file is larger than the page reads</extracomment>
        <translation>Plik transkrypcji na żywo jest zbyt duży, by go tu pokazać.</translation>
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
    <message id="model.loading">
        <source>Loading the speech model… %1%</source>
        <extracomment>Speech model state. %1: whole percent</extracomment>
        <translation>Wczytywanie modelu mowy… %1%</translation>
    </message>
    <message id="model.notDownloaded">
        <source>The speech model for the live transcript is not downloaded yet.</source>
        <extracomment>Speech model notice</extracomment>
        <translation>Model mowy do transkrypcji na żywo nie jest jeszcze pobrany.</translation>
    </message>
    <message id="model.preparing">
        <source>Preparing the speech model…</source>
        <extracomment>Speech model state</extracomment>
        <translation>Przygotowywanie modelu mowy…</translation>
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
    <message id="models.addServer">
        <source>Add Server…</source>
        <extracomment>Models settings button</extracomment>
        <translation>Dodaj serwer…</translation>
    </message>
    <message id="models.assign">
        <source>Assign</source>
        <extracomment>Models settings button</extracomment>
        <translation>Przypisz</translation>
    </message>
    <message id="models.assignLanguage">
        <source>Assign a Language…</source>
        <extracomment>Models settings button</extracomment>
        <translation>Przypisz język…</translation>
    </message>
    <message id="models.changeModels">
        <source>Change Models…</source>
        <extracomment>Models settings button</extracomment>
        <translation>Zmień modele…</translation>
    </message>
    <message id="models.checkMissing">
        <source>Not on the server: %1</source>
        <extracomment>Server check. %1: model names as a list</extracomment>
        <translation>Nie ma na serwerze: %1</translation>
    </message>
    <message id="models.checkServer">
        <source>Check</source>
        <extracomment>Server check button</extracomment>
        <translation>Sprawdź</translation>
    </message>
    <message id="models.checkWorks" numerus="yes">
        <source>The server works and lists %1 models.</source>
        <extracomment>Server check. %1: number of models the server lists (every distinct name, saved or not)</extracomment>
        <translation>
            <numerusform>Serwer działa i udostępnia %1 model.</numerusform>
            <numerusform>Serwer działa i udostępnia %1 modele.</numerusform>
            <numerusform>Serwer działa i udostępnia %1 modeli.</numerusform>
        </translation>
    </message>
    <message id="models.checking">
        <source>Checking…</source>
        <extracomment>Server check progress</extracomment>
        <translation>Sprawdzanie…</translation>
    </message>
    <message id="models.chooseLanguage">
        <source>Choose a language</source>
        <extracomment>Models settings picker: no language</extracomment>
        <translation>Wybierz język</translation>
    </message>
    <message id="models.chooseModel">
        <source>Choose a model</source>
        <extracomment>Models settings picker: no model</extracomment>
        <translation>Wybierz model</translation>
    </message>
    <message id="models.done">
        <source>Done</source>
        <extracomment>Models settings button</extracomment>
        <translation>Gotowe</translation>
    </message>
    <message id="models.downloadSize">
        <source>Download (%1)</source>
        <extracomment>Model download button. %1: size</extracomment>
        <translation>Pobierz (%1)</translation>
    </message>
    <message id="models.downloadedSize">
        <source>Downloaded (%1)</source>
        <extracomment>Model state. %1: size</extracomment>
        <translation>Pobrano (%1)</translation>
    </message>
    <message id="models.extractsBroken">
        <source>The extracts model file is damaged.</source>
        <extracomment>Models settings</extracomment>
        <translation>Plik modelu wyciągów jest uszkodzony.</translation>
    </message>
    <message id="models.extractsDefault">
        <source>Built-in model</source>
        <extracomment>Models settings: the built-in extracts model</extracomment>
        <translation>Model wbudowany</translation>
    </message>
    <message id="models.extractsDefaultInSentence">
        <source>the built-in model</source>
        <extracomment>The built-in extracts model named inside a sentence, e.g. "Written by the built-in model"</extracomment>
        <translation>model wbudowany</translation>
    </message>
    <message id="models.extractsDefaultState">
        <source>%1 (%2) writes extracts when no other model is chosen.</source>
        <extracomment>Models settings footer. %1: model name, %2: size</extracomment>
        <translation>%1 (%2) pisze wyciągi, gdy nie wybrano innego modelu.</translation>
    </message>
    <message id="models.extractsDownload.disk">
        <source>There is not enough free space for the model.</source>
        <extracomment>Model download failure</extracomment>
        <translation>Brakuje wolnego miejsca na model.</translation>
    </message>
    <message id="models.extractsDownload.fileDiffers">
        <source>The downloaded file is not the expected one.</source>
        <extracomment>Model download failure</extracomment>
        <translation>Pobrany plik nie jest oczekiwanym plikiem.</translation>
    </message>
    <message id="models.extractsDownload.noConnection">
        <source>There is no connection to the download server.</source>
        <extracomment>Model download failure</extracomment>
        <translation>Brak połączenia z serwerem pobierania.</translation>
    </message>
    <message id="models.extractsDownload.notComplete">
        <source>The download did not complete.</source>
        <extracomment>Model download failure</extracomment>
        <translation>Pobieranie nie zostało ukończone.</translation>
    </message>
    <message id="models.extractsDownload.notRemoved">
        <source>The old model file could not be removed.</source>
        <extracomment>Model download failure</extracomment>
        <translation>Nie udało się usunąć starego pliku modelu.</translation>
    </message>
    <message id="models.extractsDownload.other">
        <source>The download failed.</source>
        <extracomment>Model download failure</extracomment>
        <translation>Pobieranie nie powiodło się.</translation>
    </message>
    <message id="models.extractsDownload.status">
        <source>The download server answered with error %1.</source>
        <extracomment>Model download failure. %1: HTTP status code</extracomment>
        <translation>Serwer pobierania odpowiedział błędem %1.</translation>
    </message>
    <message id="models.extractsDownload.verifying">
        <source>Checking the download…</source>
        <extracomment>Model download progress</extracomment>
        <translation>Sprawdzanie pobranego pliku…</translation>
    </message>
    <message id="models.keyInKeychain">
        <source>key in keyring</source>
        <extracomment>Server row detail</extracomment>
        <translation>klucz w pęku kluczy</translation>
    </message>
    <message id="models.kind.language">
        <source>Language model</source>
        <extracomment>Server model kind</extracomment>
        <translation>Model językowy</translation>
    </message>
    <message id="models.kind.speech">
        <source>Speech model</source>
        <extracomment>Server model kind</extracomment>
        <translation>Model mowy</translation>
    </message>
    <message id="models.kindLabel">
        <source>Kind</source>
        <extracomment>Server model kind picker (hidden label)</extracomment>
        <translation>Rodzaj</translation>
    </message>
    <message id="models.languagesTitle">
        <source>Languages for %1</source>
        <extracomment>Models settings section header. %1: role name</extracomment>
        <translation>Języki: %1</translation>
    </message>
    <message id="models.liveStays">
        <source>The live transcript is always made on this computer.</source>
        <extracomment>Models settings footer</extracomment>
        <translation>Transkrypcja na żywo zawsze powstaje na tym komputerze.</translation>
    </message>
    <message id="models.model">
        <source>Model</source>
        <extracomment>Models settings picker</extracomment>
        <translation>Model</translation>
    </message>
    <message id="models.noLanguages">
        <source>No languages assigned.</source>
        <extracomment>Models settings</extracomment>
        <translation>Nie przypisano języków.</translation>
    </message>
    <message id="models.noServers">
        <source>No servers added.</source>
        <extracomment>Models settings</extracomment>
        <translation>Nie dodano serwerów.</translation>
    </message>
    <message id="models.offlineNote">
        <source>Vesmar works offline: only servers on this computer can be used.</source>
        <extracomment>Models settings</extracomment>
        <translation>Vesmar działa bez sieci: można używać tylko serwerów na tym komputerze.</translation>
    </message>
    <message id="models.openPrivacy">
        <source>Open Privacy Settings</source>
        <extracomment>Settings button</extracomment>
        <translation>Otwórz ustawienia prywatności</translation>
    </message>
    <message id="models.place.cloud">
        <source>Cloud service</source>
        <extracomment>Model place</extracomment>
        <translation>Usługa w chmurze</translation>
    </message>
    <message id="models.place.server">
        <source>Own server</source>
        <extracomment>Model place</extracomment>
        <translation>Własny serwer</translation>
    </message>
    <message id="models.place.thisMac">
        <source>This computer</source>
        <extracomment>Model place</extracomment>
        <translation>Ten komputer</translation>
    </message>
    <message id="models.removeAssignment">
        <source>Remove</source>
        <extracomment>Models settings button</extracomment>
        <translation>Usuń</translation>
    </message>
    <message id="models.removeFailed">
        <source>The model could not be removed.</source>
        <extracomment>Model removal failure</extracomment>
        <translation>Nie udało się usunąć modelu.</translation>
    </message>
    <message id="models.removeInUse.extracts">
        <source>The extracts model is in use.</source>
        <extracomment>Model removal failure</extracomment>
        <translation>Model wyciągów jest w użyciu.</translation>
    </message>
    <message id="models.removeInUse.final">
        <source>The transcription model is in use.</source>
        <extracomment>Model removal failure</extracomment>
        <translation>Model transkrypcji jest w użyciu.</translation>
    </message>
    <message id="models.removeInUse.live">
        <source>The live speech model is in use.</source>
        <extracomment>Model removal failure</extracomment>
        <translation>Model mowy na żywo jest w użyciu.</translation>
    </message>
    <message id="models.removeInUse.speakers">
        <source>The speaker model is in use.</source>
        <extracomment>Model removal failure</extracomment>
        <translation>Model mówców jest w użyciu.</translation>
    </message>
    <message id="models.removeIsLink">
        <source>The model is a link to a file elsewhere and is not removed.</source>
        <extracomment>Model removal failure</extracomment>
        <translation>Model jest łączem do pliku w innym miejscu i nie zostanie usunięty.</translation>
    </message>
    <message id="models.removeKeyFailed">
        <source>The server's key could not be removed from the keyring.</source>
        <extracomment>Models settings</extracomment>
        <translation>Nie udało się usunąć klucza serwera z pęku kluczy.</translation>
    </message>
    <message id="models.removeModel">
        <source>Move to Trash</source>
        <extracomment>Models settings button</extracomment>
        <translation>Przenieś do kosza</translation>
    </message>
    <message id="models.removeModelNote">
        <source>This frees %1. You can download it again later.</source>
        <extracomment>Remove model dialog. %1: size</extracomment>
        <translation>To zwolni %1. Możesz pobrać go ponownie później.</translation>
    </message>
    <message id="models.removeModelTitle">
        <source>Move the model “%1” to the Trash?</source>
        <extracomment>Remove model dialog title. %1: model name</extracomment>
        <translation>Przenieść model „%1” do kosza?</translation>
    </message>
    <message id="models.removeServer">
        <source>Remove Server</source>
        <extracomment>Models settings button</extracomment>
        <translation>Usuń serwer</translation>
    </message>
    <message id="models.removeServerNote">
        <source>The server is removed from Vesmar.</source>
        <extracomment>Remove server dialog</extracomment>
        <translation>Serwer zostanie usunięty z programu Vesmar.</translation>
    </message>
    <message id="models.removeServerNoteKey">
        <source>The server is removed from Vesmar and its key from the keyring.</source>
        <extracomment>Remove server dialog</extracomment>
        <translation>Serwer zostanie usunięty z programu Vesmar, a jego klucz z pęku kluczy.</translation>
    </message>
    <message id="models.removeServerTitle">
        <source>Remove the server “%1”?</source>
        <extracomment>Remove server dialog title. %1: server name</extracomment>
        <translation>Usunąć serwer „%1”?</translation>
    </message>
    <message id="models.removeWaits.extracts">
        <source>Extracts waiting for it will need another model.</source>
        <extracomment>Remove model dialog</extracomment>
        <translation>Wyciągi, które na niego czekają, będą wymagać innego modelu.</translation>
    </message>
    <message id="models.removeWaits.final">
        <source>Meetings waiting for a final transcript will wait until it is downloaded again.</source>
        <extracomment>Remove model dialog</extracomment>
        <translation>Spotkania czekające na końcową transkrypcję poczekają na ponowne pobranie modelu.</translation>
    </message>
    <message id="models.removeWaits.live">
        <source>Recording will have no live transcript until it is downloaded again.</source>
        <extracomment>Remove model dialog</extracomment>
        <translation>Nagrania nie będą miały transkrypcji na żywo do ponownego pobrania modelu.</translation>
    </message>
    <message id="models.removeWaits.speakers">
        <source>Finding speakers will wait until it is downloaded again.</source>
        <extracomment>Remove model dialog</extracomment>
        <translation>Znajdowanie mówców poczeka na ponowne pobranie modelu.</translation>
    </message>
    <message id="models.removeWhileDownloading">
        <source>A model cannot be removed while it downloads.</source>
        <extracomment>Models settings</extracomment>
        <translation>Nie można usunąć modelu w trakcie pobierania.</translation>
    </message>
    <message id="models.role.extracts">
        <source>Extracts</source>
        <extracomment>Model role name</extracomment>
        <translation>Wyciągi</translation>
    </message>
    <message id="models.role.final">
        <source>Final transcript</source>
        <extracomment>Model role name</extracomment>
        <translation>Końcowa transkrypcja</translation>
    </message>
    <message id="models.role.live">
        <source>Live transcript</source>
        <extracomment>Model role name</extracomment>
        <translation>Transkrypcja na żywo</translation>
    </message>
    <message id="models.roleWhen.extracts">
        <source>Writes extracts from the final transcript.</source>
        <extracomment>Model role description</extracomment>
        <translation>Pisze wyciągi z końcowej transkrypcji.</translation>
    </message>
    <message id="models.roleWhen.final">
        <source>Transcribes the recording after it ends.</source>
        <extracomment>Model role description</extracomment>
        <translation>Transkrybuje nagranie po jego zakończeniu.</translation>
    </message>
    <message id="models.roleWhen.live">
        <source>Transcribes while you record.</source>
        <extracomment>Model role description</extracomment>
        <translation>Transkrybuje w trakcie nagrywania.</translation>
    </message>
    <message id="models.roles">
        <source>Roles</source>
        <extracomment>Models settings section header</extracomment>
        <translation>Role</translation>
    </message>
    <message id="models.rolesNote">
        <source>Each role can use another model per meeting language.</source>
        <extracomment>Models settings footer</extracomment>
        <translation>Każda rola może używać innego modelu dla każdego języka spotkania.</translation>
    </message>
    <message id="models.saved">
        <source>On This Computer</source>
        <extracomment>Models settings section header</extracomment>
        <translation>Na tym komputerze</translation>
    </message>
    <message id="models.savedCount">
        <source>%1 saved · %2 listed</source>
        <extracomment>Server row detail. %1: models saved, %2: models the server lists</extracomment>
        <translation>zapisane: %1 · udostępnione: %2</translation>
    </message>
    <message id="models.servers">
        <source>Servers</source>
        <extracomment>Models settings section header</extracomment>
        <translation>Serwery</translation>
    </message>
    <message id="models.serversNote">
        <source>Servers run models on your own machine or in a cloud service.</source>
        <extracomment>Models settings footer</extracomment>
        <translation>Serwery uruchamiają modele na Twoim komputerze lub w usłudze w chmurze.</translation>
    </message>
    <message id="models.setAside">
        <source>Some saved models could not be read and were set aside.</source>
        <extracomment>Models settings notice</extracomment>
        <translation>Nie udało się odczytać części zapisanych modeli; zostały odłożone.</translation>
    </message>
    <message id="models.setAsideAll">
        <source>The saved models could not be read and were set aside.</source>
        <extracomment>Models settings notice</extracomment>
        <translation>Nie udało się odczytać zapisanych modeli; zostały odłożone.</translation>
    </message>
    <message id="models.setAsideDismiss">
        <source>Dismiss</source>
        <extracomment>Notice button for data that was set aside</extracomment>
        <translation>Ukryj</translation>
    </message>
    <message id="models.speakerModel">
        <source>Speaker model</source>
        <extracomment>Models settings row</extracomment>
        <translation>Model mówców</translation>
    </message>
    <message id="models.speakerModelDetail">
        <source>Tells the voices in a recording apart.</source>
        <extracomment>Models settings row detail</extracomment>
        <translation>Rozróżnia głosy w nagraniu.</translation>
    </message>
    <message id="models.speakerModelName">
        <source>Speaker model</source>
        <extracomment>Model name</extracomment>
        <translation>Model mówców</translation>
    </message>
    <message id="models.unavailableOffline">
        <source>Unavailable offline</source>
        <extracomment>Models settings</extracomment>
        <translation>Niedostępny bez sieci</translation>
    </message>
    <message id="models.unavailableOfflineChoice">
        <source>%1 (unavailable offline)</source>
        <extracomment>Model picker item. %1: model name</extracomment>
        <translation>%1 (niedostępny bez sieci)</translation>
    </message>
    <message id="models.useOllama">
        <source>Use Ollama…</source>
        <extracomment>Models settings button</extracomment>
        <translation>Użyj Ollamy…</translation>
    </message>
    <message id="notify.extractsReady.body" numerus="yes">
        <source>Extracts are ready: %1.</source>
        <extracomment>Notification body; the number of extracts picks the form. %1: the extracts' names joined as a list</extracomment>
        <translation>
            <numerusform>Wyciąg jest gotowy: %1.</numerusform>
            <numerusform>Wyciągi są gotowe: %1.</numerusform>
            <numerusform>Wyciągi są gotowe: %1.</numerusform>
        </translation>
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
    <message id="notify.settings.where">
        <source>Turn notifications for Vesmar on in your desktop's system settings, under Notifications.</source>
        <extracomment>Notifications settings: where to allow notifications when no settings tool can be opened</extracomment>
        <translation>Włącz powiadomienia programu Vesmar w ustawieniach systemowych pulpitu, w części Powiadomienia.</translation>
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
        <source>Nothing goes to servers outside this computer; only Vesmar's own model downloads still go through.</source>
        <extracomment>Privacy footer detail when the network is switched off</extracomment>
        <translation>Nic nie trafia na serwery poza tym komputerem; działa tylko pobieranie własnych modeli programu Vesmar.</translation>
    </message>
    <message id="ollama.back">
        <source>Back</source>
        <extracomment>Ollama offer button</extracomment>
        <translation>Wstecz</translation>
    </message>
    <message id="ollama.benefit">
        <source>Ollama runs language models on this computer; Vesmar can use one of them for extracts.</source>
        <extracomment>Ollama offer</extracomment>
        <translation>Ollama uruchamia modele językowe na tym komputerze; Vesmar może użyć jednego z nich do wyciągów.</translation>
    </message>
    <message id="ollama.checkAgain">
        <source>Check Again</source>
        <extracomment>Ollama offer button</extracomment>
        <translation>Sprawdź ponownie</translation>
    </message>
    <message id="ollama.checking">
        <source>Looking for Ollama…</source>
        <extracomment>Ollama offer</extracomment>
        <translation>Szukanie Ollamy…</translation>
    </message>
    <message id="ollama.cleanup">
        <source>%1 is no longer needed; moving it to the Trash frees %2.</source>
        <extracomment>Ollama offer. %1: built-in model name, %2: size</extracomment>
        <translation>Model %1 nie jest już potrzebny; przeniesienie go do kosza zwolni %2.</translation>
    </message>
    <message id="ollama.cleanupNote">
        <source>You can download it again at any time in Models settings.</source>
        <extracomment>Ollama offer footer</extracomment>
        <translation>W każdej chwili możesz pobrać go ponownie w ustawieniach modeli.</translation>
    </message>
    <message id="ollama.decline">
        <source>Not Now</source>
        <extracomment>Ollama offer button</extracomment>
        <translation>Nie teraz</translation>
    </message>
    <message id="ollama.decline.builtIn">
        <source>Keep Using %1</source>
        <extracomment>Ollama offer button. %1: built-in model name</extracomment>
        <translation>Dalej używaj %1</translation>
    </message>
    <message id="ollama.failed.cut">
        <source>The download in Ollama stopped before it finished.</source>
        <extracomment>Ollama install failure: Ollama answered, then its download broke off part-way</extracomment>
        <translation>Pobieranie w Ollamie urwało się przed ukończeniem.</translation>
    </message>
    <message id="ollama.failed.notFinished">
        <source>The download in Ollama did not finish.</source>
        <extracomment>Ollama install failure</extracomment>
        <translation>Pobieranie w Ollamie nie zostało ukończone.</translation>
    </message>
    <message id="ollama.failed.offline">
        <source>Vesmar works offline, so Ollama was not asked to download the model. To install it, turn off “Work offline” in Privacy settings.</source>
        <extracomment>Ollama install failure: offline mode kept the request from Ollama. “Work offline” is the Privacy switch (privacy.offline)</extracomment>
        <translation>Vesmar działa bez sieci, więc nie poproszono Ollamy o pobranie modelu. Aby go zainstalować, wyłącz „Pracuj bez sieci” w ustawieniach prywatności.</translation>
    </message>
    <message id="ollama.failed.ollama">
        <source>Ollama reported: %1</source>
        <extracomment>Ollama install failure. %1: Ollama's message</extracomment>
        <translation>Ollama zgłosiła: %1</translation>
    </message>
    <message id="ollama.failed.other">
        <source>Installing the model in Ollama failed.</source>
        <extracomment>Ollama install failure</extracomment>
        <translation>Instalacja modelu w Ollamie nie powiodła się.</translation>
    </message>
    <message id="ollama.failed.status">
        <source>Ollama answered with error %1.</source>
        <extracomment>Ollama install failure. %1: HTTP status code</extracomment>
        <translation>Ollama odpowiedziała błędem %1.</translation>
    </message>
    <message id="ollama.failed.unreachable">
        <source>Ollama could not be reached.</source>
        <extracomment>Ollama install failure</extracomment>
        <translation>Nie udało się połączyć z Ollamą.</translation>
    </message>
    <message id="ollama.install">
        <source>Install %1 (%2)</source>
        <extracomment>Ollama offer button. %1: model name, %2: size</extracomment>
        <translation>Zainstaluj %1 (%2)</translation>
    </message>
    <message id="ollama.installNote">
        <source>The model is downloaded by Ollama and stays on this computer.</source>
        <extracomment>Ollama offer footer</extracomment>
        <translation>Model pobiera Ollama i pozostaje on na tym komputerze.</translation>
    </message>
    <message id="ollama.installStarting">
        <source>Starting the download…</source>
        <extracomment>Ollama install progress</extracomment>
        <translation>Rozpoczynanie pobierania…</translation>
    </message>
    <message id="ollama.installing">
        <source>Downloaded %1 of %2</source>
        <extracomment>Ollama install progress. %1: size done, %2: total size</extracomment>
        <translation>Pobrano %1 z %2</translation>
    </message>
    <message id="ollama.keep">
        <source>Keep It</source>
        <extracomment>Ollama offer button: keeps the built-in model</extracomment>
        <translation>Zachowaj</translation>
    </message>
    <message id="ollama.later">
        <source>You can change this later in Models settings.</source>
        <extracomment>Ollama offer footer</extracomment>
        <translation>Możesz to zmienić później w ustawieniach modeli.</translation>
    </message>
    <message id="ollama.noModel">
        <source>Ollama has no language model yet.</source>
        <extracomment>Ollama offer</extracomment>
        <translation>Ollama nie ma jeszcze żadnego modelu językowego.</translation>
    </message>
    <message id="ollama.notFound">
        <source>Ollama is not installed on this computer.</source>
        <extracomment>Ollama offer</extracomment>
        <translation>Ollama nie jest zainstalowana na tym komputerze.</translation>
    </message>
    <message id="ollama.notRunning">
        <source>Ollama is installed but not running. Start it, then check again.</source>
        <extracomment>Ollama offer</extracomment>
        <translation>Ollama jest zainstalowana, ale nie działa. Uruchom ją i sprawdź ponownie.</translation>
    </message>
    <message id="ollama.pick">
        <source>Choose a model:</source>
        <extracomment>Ollama offer</extracomment>
        <translation>Wybierz model:</translation>
    </message>
    <message id="ollama.question">
        <source>Use Ollama for extracts?</source>
        <extracomment>Ollama offer question</extracomment>
        <translation>Używać Ollamy do wyciągów?</translation>
    </message>
    <message id="ollama.roles">
        <source>The chosen model writes extracts.</source>
        <extracomment>Ollama offer footer</extracomment>
        <translation>Wybrany model będzie pisał wyciągi.</translation>
    </message>
    <message id="ollama.saved">
        <source>Extracts are now written by %1.</source>
        <extracomment>Ollama offer. %1: model name</extracomment>
        <translation>Wyciągi pisze teraz %1.</translation>
    </message>
    <message id="ollama.title">
        <source>Ollama</source>
        <extracomment>Ollama offer header</extracomment>
        <translation>Ollama</translation>
    </message>
    <message id="ollama.trash">
        <source>Move to Trash</source>
        <extracomment>Ollama offer button</extracomment>
        <translation>Przenieś do kosza</translation>
    </message>
    <message id="ollama.trashFailed">
        <source>The model could not be moved to the Trash.</source>
        <extracomment>Ollama offer</extracomment>
        <translation>Nie udało się przenieść modelu do kosza.</translation>
    </message>
    <message id="ollama.use">
        <source>Use</source>
        <extracomment>Ollama offer button</extracomment>
        <translation>Użyj</translation>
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
    <message id="page.titleNotRenamedForSpace">
        <source>The title was saved, but the files could not be renamed: there is not enough free space on the disk.</source>
        <extracomment>Meeting page notice: the title was saved, but the files could not be renamed because the disk is full</extracomment>
        <translation>Tytuł zapisano, ale nie udało się zmienić nazw plików: na dysku brakuje wolnego miejsca.</translation>
    </message>
    <message id="page.titleNotSaved">
        <source>The title could not be saved.</source>
        <extracomment>Meeting page notice</extracomment>
        <translation>Nie udało się zapisać tytułu.</translation>
    </message>
    <message id="page.titleNotSavedForSpace">
        <source>The title could not be saved: there is not enough free space on the disk.</source>
        <extracomment>Meeting page notice: the title could not be written because the disk is full</extracomment>
        <translation>Nie udało się zapisać tytułu: na dysku brakuje wolnego miejsca.</translation>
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
    <message id="person.assign">
        <source>Assign</source>
        <extracomment>Transcript person chooser button</extracomment>
        <translation>Przypisz</translation>
    </message>
    <message id="person.byHand">
        <source>%1 (set by hand)</source>
        <extracomment>Transcript line person label. %1: person's name</extracomment>
        <translation>%1 (ustawiono ręcznie)</translation>
    </message>
    <message id="person.choose">
        <source>Choose a Person</source>
        <extracomment>Transcript line person button</extracomment>
        <translation>Wybierz osobę</translation>
    </message>
    <message id="person.chooseHelp">
        <source>Who is speaking?</source>
        <extracomment>Transcript line person button help</extracomment>
        <translation>Kto mówi?</translation>
    </message>
    <message id="person.new">
        <source>New Person…</source>
        <extracomment>Transcript person chooser</extracomment>
        <translation>Nowa osoba…</translation>
    </message>
    <message id="person.newName">
        <source>Name</source>
        <extracomment>Transcript person chooser: new name field</extracomment>
        <translation>Imię i nazwisko</translation>
    </message>
    <message id="person.none">
        <source>Nobody</source>
        <extracomment>Transcript person chooser: no person</extracomment>
        <translation>Nikt</translation>
    </message>
    <message id="person.restore">
        <source>Restore Recognised Speaker</source>
        <extracomment>Transcript person chooser</extracomment>
        <translation>Przywróć rozpoznanego mówcę</translation>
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
    <message id="player.recordingRuns">
        <source>Playback is unavailable while recording.</source>
        <extracomment>Meeting player bar: why nothing plays while a recording runs</extracomment>
        <translation>Odtwarzanie jest niedostępne podczas nagrywania.</translation>
    </message>
    <message id="player.unfinished">
        <source>The recording is unfinished.</source>
        <extracomment>Meeting player bar</extracomment>
        <translation>Nagranie jest niedokończone.</translation>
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
        <source>When on, Vesmar sends nothing to servers outside this computer. Downloads of Vesmar's own models that you start still go through; Ollama is not asked to download models.</source>
        <extracomment>Privacy settings footer of the offline switch</extracomment>
        <translation>Gdy jest włączone, Vesmar niczego nie wysyła na serwery poza tym komputerem. Pobieranie własnych modeli programu Vesmar, które sam uruchomisz, nadal działa; Ollama nie jest proszona o pobieranie modeli.</translation>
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
        <translation>Mikrofon %1 zniknął; nagrywanie trwa dalej z urządzenia: %2.</translation>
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
    <message id="recording.noMicrophoneConnected">
        <source>No microphone is connected</source>
        <extracomment>The one, disabled entry of the microphone menu inside a recorder notice when no microphone is listed</extracomment>
        <translation>Nie podłączono żadnego mikrofonu</translation>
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
    <message id="recording.sleepTitle">
        <source>The recording stopped at %1 when the computer went to sleep</source>
        <extracomment>Sleep notice title. %1: time, e.g. "15:05"</extracomment>
        <translation>Nagranie zatrzymało się o %1, gdy komputer przeszedł w stan uśpienia</translation>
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
        <extracomment>Remove recording sheet: what is lost, for one recording</extracomment>
        <translation>odtworzyć nagrania</translation>
    </message>
    <message id="remove.lostPlayMany">
        <source>play the recordings</source>
        <extracomment>Remove recording sheet: what is lost, for several recordings</extracomment>
        <translation>odtworzyć nagrań</translation>
    </message>
    <message id="remove.lostRetranscribe">
        <source>transcribe it again</source>
        <extracomment>Remove recording sheet: what is lost, for one recording</extracomment>
        <translation>ponownie go transkrybować</translation>
    </message>
    <message id="remove.lostRetranscribeMany">
        <source>transcribe them again</source>
        <extracomment>Remove recording sheet: what is lost, for several recordings</extracomment>
        <translation>ponownie ich transkrybować</translation>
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
    <message id="remove.noFinalMany" numerus="yes">
        <source>These meetings have no final transcript yet: %1.</source>
        <extracomment>Remove recording sheet, several recordings chosen. %1: names of the meetings without a final transcript; the form follows how many they are</extracomment>
        <translation>
            <numerusform>To spotkanie nie ma jeszcze końcowej transkrypcji: %1.</numerusform>
            <numerusform>Te spotkania nie mają jeszcze końcowej transkrypcji: %1.</numerusform>
            <numerusform>Te spotkania nie mają jeszcze końcowej transkrypcji: %1.</numerusform>
        </translation>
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
        <translation>Usunąć nagranie „%1”?</translation>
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
    <message id="row.extractsLeft">
        <source>Extracts to finish</source>
        <extracomment>Sidebar meeting row state: extracts an earlier run did not finish writing</extracomment>
        <translation>Wyciągi do dokończenia</translation>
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
        <source>The transcript of a meeting (%2) leaves this computer to write %1.</source>
        <extracomment>Send warning. %1: the names of the extracts to be written, %2: recording length, e.g. "12 min" or "under a minute"</extracomment>
        <translation>Transkrypcja spotkania (%2) opuści ten komputer, aby powstały: %1.</translation>
    </message>
    <message id="server.address">
        <source>Address</source>
        <extracomment>Server sheet field</extracomment>
        <translation>Adres</translation>
    </message>
    <message id="server.addressNote">
        <source>The address of the server, e.g. https://example.com.</source>
        <extracomment>Server sheet footer</extracomment>
        <translation>Adres serwera, np. https://example.com.</translation>
    </message>
    <message id="server.alreadySaved">
        <source>This address is already saved as “%1”.</source>
        <extracomment>Server sheet: the address leads to a server already saved. %1: that server's label</extracomment>
        <translation>Ten adres jest już zapisany jako „%1”.</translation>
    </message>
    <message id="server.ask">
        <source>Ask the Server</source>
        <extracomment>Server sheet button: asks for its models</extracomment>
        <translation>Zapytaj serwer</translation>
    </message>
    <message id="server.askNote">
        <source>Sends the address and key to the server to list its models.</source>
        <extracomment>Server sheet note</extracomment>
        <translation>Wysyła adres i klucz do serwera, aby pobrać listę jego modeli.</translation>
    </message>
    <message id="server.asking">
        <source>Asking the server…</source>
        <extracomment>Server sheet progress</extracomment>
        <translation>Pytanie serwera…</translation>
    </message>
    <message id="server.badAddress">
        <source>This is not a valid address.</source>
        <extracomment>Server address problem</extracomment>
        <translation>To nie jest poprawny adres.</translation>
    </message>
    <message id="server.cloudNeedsHTTPS">
        <source>A cloud service must use https.</source>
        <extracomment>Server address problem</extracomment>
        <translation>Usługa w chmurze musi używać https.</translation>
    </message>
    <message id="server.failed.answer">
        <source>The server's answer could not be used.</source>
        <extracomment>Server failure</extracomment>
        <translation>Nie udało się wykorzystać odpowiedzi serwera.</translation>
    </message>
    <message id="server.failed.badResponse">
        <source>The server sent an answer Vesmar cannot read.</source>
        <extracomment>Server failure</extracomment>
        <translation>Serwer wysłał odpowiedź, której Vesmar nie potrafi odczytać.</translation>
    </message>
    <message id="server.failed.keyMissing">
        <source>The server needs a key.</source>
        <extracomment>Server failure</extracomment>
        <translation>Serwer wymaga klucza.</translation>
    </message>
    <message id="server.failed.keyRequired">
        <source>The server needs a key, and none was sent.</source>
        <extracomment>Server failure: the server refused a request that was sent without a key</extracomment>
        <translation>Serwer wymaga klucza, a żaden nie został wysłany.</translation>
    </message>
    <message id="server.failed.keyUnreadable">
        <source>The key could not be read from the keyring.</source>
        <extracomment>Server failure</extracomment>
        <translation>Nie udało się odczytać klucza z pęku kluczy.</translation>
    </message>
    <message id="server.failed.modelNameUnusable">
        <source>The model's name contains a line break or another control character, so nothing was sent to the server.</source>
        <extracomment>Server failure</extracomment>
        <translation>Nazwa modelu zawiera znak końca wiersza lub inny znak sterujący, więc nic nie zostało wysłane na serwer.</translation>
    </message>
    <message id="server.failed.offline">
        <source>Vesmar works offline, so the server was not contacted.</source>
        <extracomment>Server failure</extracomment>
        <translation>Vesmar działa bez sieci, więc nie połączono się z serwerem.</translation>
    </message>
    <message id="server.failed.redirected">
        <source>The server redirected the request elsewhere; it was not followed.</source>
        <extracomment>Server failure</extracomment>
        <translation>Serwer przekierował żądanie w inne miejsce; przekierowanie zignorowano.</translation>
    </message>
    <message id="server.failed.status">
        <source>The server answered with error %1.</source>
        <extracomment>Server failure. %1: HTTP status code</extracomment>
        <translation>Serwer odpowiedział błędem %1.</translation>
    </message>
    <message id="server.failed.statusMessage">
        <source>The server answered with error %1: %2</source>
        <extracomment>Server failure. %1: HTTP status code; %2: the server's own explanation, as it sent it</extracomment>
        <translation>Serwer odpowiedział błędem %1: %2</translation>
    </message>
    <message id="server.failed.unauthorized">
        <source>The server refused the key.</source>
        <extracomment>Server failure</extracomment>
        <translation>Serwer odrzucił klucz.</translation>
    </message>
    <message id="server.failed.undecodable">
        <source>The server's answer came compressed and could not be unpacked.</source>
        <extracomment>Server failure</extracomment>
        <translation>Odpowiedź serwera przyszła skompresowana i nie dało się jej rozpakować.</translation>
    </message>
    <message id="server.failed.unreachable">
        <source>The server could not be reached.</source>
        <extracomment>Server failure</extracomment>
        <translation>Nie udało się połączyć z serwerem.</translation>
    </message>
    <message id="server.failed.untrusted">
        <source>The server's certificate is not trusted.</source>
        <extracomment>Server failure</extracomment>
        <translation>Certyfikat serwera nie jest zaufany.</translation>
    </message>
    <message id="server.key">
        <source>Key</source>
        <extracomment>Server sheet field: API key</extracomment>
        <translation>Klucz</translation>
    </message>
    <message id="server.keyNotStored">
        <source>The key could not be stored in the keyring.</source>
        <extracomment>Server sheet failure</extracomment>
        <translation>Nie udało się zapisać klucza w pęku kluczy.</translation>
    </message>
    <message id="server.keyNote">
        <source>The key is kept in the system keyring.</source>
        <extracomment>Server sheet footer</extracomment>
        <translation>Klucz jest przechowywany w systemowym pęku kluczy.</translation>
    </message>
    <message id="server.keyPrompt">
        <source>Optional</source>
        <extracomment>Server sheet key placeholder</extracomment>
        <translation>Opcjonalnie</translation>
    </message>
    <message id="server.keyTooLong">
        <source>The key is too long to be sent; check that only the key was pasted.</source>
        <extracomment>Server sheet key problem, also a server failure: the key is 1 MiB or longer, so nothing was sent</extracomment>
        <translation>Klucz jest zbyt długi, by go wysłać; sprawdź, czy wklejono tylko klucz.</translation>
    </message>
    <message id="server.keyUnusable">
        <source>The key contains a line break or another control character; enter it without them.</source>
        <extracomment>Server sheet key problem, also a server failure</extracomment>
        <translation>Klucz zawiera znak końca wiersza lub inny znak sterujący; wpisz go bez nich.</translation>
    </message>
    <message id="server.label">
        <source>Name</source>
        <extracomment>Server sheet field</extracomment>
        <translation>Nazwa</translation>
    </message>
    <message id="server.labelPrompt">
        <source>e.g. Office server</source>
        <extracomment>Server sheet name placeholder</extracomment>
        <translation>np. Serwer w biurze</translation>
    </message>
    <message id="server.lists" numerus="yes">
        <source>The server lists %1 models.</source>
        <extracomment>Server models list. %1: number of models</extracomment>
        <translation>
            <numerusform>Serwer udostępnia %1 model.</numerusform>
            <numerusform>Serwer udostępnia %1 modele.</numerusform>
            <numerusform>Serwer udostępnia %1 modeli.</numerusform>
        </translation>
    </message>
    <message id="server.listsNone">
        <source>The server lists no models.</source>
        <extracomment>Server models list</extracomment>
        <translation>Serwer nie udostępnia żadnych modeli.</translation>
    </message>
    <message id="server.needsAddress">
        <source>Enter the server's address.</source>
        <extracomment>Server address problem</extracomment>
        <translation>Wpisz adres serwera.</translation>
    </message>
    <message id="server.noRoleNote">
        <source>Models that cannot transcribe or write extracts cannot be chosen.</source>
        <extracomment>Server models list footer</extracomment>
        <translation>Nie można wybrać modeli, które nie potrafią transkrybować ani pisać wyciągów.</translation>
    </message>
    <message id="server.place">
        <source>Runs on</source>
        <extracomment>Server sheet place picker</extracomment>
        <translation>Działa na</translation>
    </message>
    <message id="server.plainHTTPRefused">
        <source>Plain http is allowed only on this computer and the local network.</source>
        <extracomment>Server address problem</extracomment>
        <translation>Niezaszyfrowane http jest dozwolone tylko na tym komputerze i w sieci lokalnej.</translation>
    </message>
    <message id="server.save">
        <source>Save</source>
        <extracomment>Server sheet button</extracomment>
        <translation>Zapisz</translation>
    </message>
    <message id="serverModels.notListed">
        <source>Not on the server's list</source>
        <extracomment>Server models list</extracomment>
        <translation>Nie ma na liście serwera</translation>
    </message>
    <message id="serverModels.save">
        <source>Save</source>
        <extracomment>Server models sheet button</extracomment>
        <translation>Zapisz</translation>
    </message>
    <message id="serverModels.title">
        <source>Models of %1</source>
        <extracomment>Server models sheet title. %1: server label</extracomment>
        <translation>Modele serwera %1</translation>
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
    <message id="settings.meetingsFolder.notFound">
        <source>The meetings folder cannot be found where it was chosen.</source>
        <extracomment>General settings, under the meetings folder after Show in Folder, when the chosen folder is missing</extracomment>
        <translation>Nie można znaleźć folderu spotkań tam, gdzie go wybrano.</translation>
    </message>
    <message id="settings.meetingsFolder.notMadeYet">
        <source>The meetings folder does not exist yet; the first recording makes it.</source>
        <extracomment>General settings, under the meetings folder after Show in Folder, when the default folder was not made yet</extracomment>
        <translation>Folder spotkań jeszcze nie istnieje; utworzy go pierwsze nagranie.</translation>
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
    <message id="settings.open">
        <source>Settings</source>
        <extracomment>Sidebar button that opens the settings window; also its title</extracomment>
        <translation>Ustawienia</translation>
    </message>
    <message id="settings.openFailed">
        <source>The system settings could not be opened.</source>
        <extracomment>Shown where a button that opens the desktop's sound or notification settings was pressed and nothing opened</extracomment>
        <translation>Nie udało się otworzyć ustawień systemu.</translation>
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
    <message id="space.age.threeMonths">
        <source>3 months</source>
        <extracomment>Age picker item</extracomment>
        <translation>3 miesiące</translation>
    </message>
    <message id="space.age.threeWeeks">
        <source>3 weeks</source>
        <extracomment>Age picker item</extracomment>
        <translation>3 tygodnie</translation>
    </message>
    <message id="space.age.week">
        <source>1 week</source>
        <extracomment>Age picker item</extracomment>
        <translation>1 tydzień</translation>
    </message>
    <message id="space.cancelled" numerus="yes">
        <source>%1 recordings were not changed.</source>
        <extracomment>Recordings page outcome. %1: number of recordings left unchanged</extracomment>
        <translation>
            <numerusform>Nie zmieniono %1 nagrania.</numerusform>
            <numerusform>Nie zmieniono %1 nagrań.</numerusform>
            <numerusform>Nie zmieniono %1 nagrań.</numerusform>
        </translation>
    </message>
    <message id="space.column.meeting">
        <source>Meeting</source>
        <extracomment>Recordings table column</extracomment>
        <translation>Spotkanie</translation>
    </message>
    <message id="space.column.recording">
        <source>Recording</source>
        <extracomment>Recordings table column</extracomment>
        <translation>Nagranie</translation>
    </message>
    <message id="space.column.size">
        <source>Size</source>
        <extracomment>Recordings table column</extracomment>
        <translation>Rozmiar</translation>
    </message>
    <message id="space.column.state">
        <source>State</source>
        <extracomment>Recordings table column</extracomment>
        <translation>Stan</translation>
    </message>
    <message id="space.compress">
        <source>Compress</source>
        <extracomment>Recordings page button</extracomment>
        <translation>Kompresuj</translation>
    </message>
    <message id="space.compressAll">
        <source>Compress All…</source>
        <extracomment>Recordings page button</extracomment>
        <translation>Kompresuj wszystkie…</translation>
    </message>
    <message id="space.compressed" numerus="yes">
        <source>Compressed %1 recordings, freeing %2.</source>
        <extracomment>Recordings page outcome. %1: number of recordings, %2: size freed</extracomment>
        <translation>
            <numerusform>Skompresowano %1 nagranie, zwalniając %2.</numerusform>
            <numerusform>Skompresowano %1 nagrania, zwalniając %2.</numerusform>
            <numerusform>Skompresowano %1 nagrań, zwalniając %2.</numerusform>
        </translation>
    </message>
    <message id="space.compressing">
        <source>Compressing %1… %2%</source>
        <extracomment>Recordings page. %1: meeting name, %2: whole percent</extracomment>
        <translation>Kompresja: %1… %2%</translation>
    </message>
    <message id="space.deleteMeetings">
        <source>Delete Meetings…</source>
        <extracomment>Recordings page button</extracomment>
        <translation>Usuń spotkania…</translation>
    </message>
    <message id="space.deselectAll">
        <source>Deselect All</source>
        <extracomment>Recordings page button</extracomment>
        <translation>Odznacz wszystkie</translation>
    </message>
    <message id="space.empty">
        <source>No recordings</source>
        <extracomment>Recordings page</extracomment>
        <translation>Brak nagrań</translation>
    </message>
    <message id="space.failed">
        <source>%1 could not be changed.</source>
        <extracomment>Recordings page outcome. %1: meeting name</extracomment>
        <translation>Nie udało się zmienić: %1.</translation>
    </message>
    <message id="space.foot">
        <source>Recordings: %1</source>
        <extracomment>Sidebar recordings item headline. %1: size</extracomment>
        <translation>Nagrania: %1</translation>
    </message>
    <message id="space.footHint">
        <source>Compress or remove old recordings</source>
        <extracomment>Sidebar recordings item hint</extracomment>
        <translation>Kompresuj lub usuwaj stare nagrania</translation>
    </message>
    <message id="space.footStale">
        <source>Recordings: %1 (not current)</source>
        <extracomment>Sidebar recordings item headline after a failed measurement. %1: earlier size</extracomment>
        <translation>Nagrania: %1 (nieaktualne)</translation>
    </message>
    <message id="space.footUnmeasured">
        <source>Recordings</source>
        <extracomment>Sidebar recordings item headline when not measured</extracomment>
        <translation>Nagrania</translation>
    </message>
    <message id="space.format.missing">
        <source>missing</source>
        <extracomment>Recordings table: the audio file is missing</extracomment>
        <translation>brak</translation>
    </message>
    <message id="space.format.removed">
        <source>removed</source>
        <extracomment>Recordings table: the audio was removed</extracomment>
        <translation>usunięte</translation>
    </message>
    <message id="space.noneOld">
        <source>No recordings are that old.</source>
        <extracomment>Recordings page notice</extracomment>
        <translation>Żadne nagranie nie jest tak stare.</translation>
    </message>
    <message id="space.note">
        <source>Compressed recordings keep their transcripts and extracts; removed ones keep them too but can no longer be played.</source>
        <extracomment>Recordings page note</extracomment>
        <translation>Skompresowane nagrania zachowują transkrypcje i wyciągi; usunięte również, ale nie można ich już odtworzyć.</translation>
    </message>
    <message id="space.olderThan">
        <source>Older than</source>
        <extracomment>Recordings page age picker label</extracomment>
        <translation>Starsze niż</translation>
    </message>
    <message id="space.partlyRemovedMany" numerus="yes">
        <source>%1 recordings were removed only in part; %2 went to the Trash.</source>
        <extracomment>Recordings page outcome. %1: number, %2: size of the files that went to the Trash</extracomment>
        <translation>
            <numerusform>%1 nagranie usunięto tylko częściowo; do kosza trafiło %2.</numerusform>
            <numerusform>%1 nagrania usunięto tylko częściowo; do kosza trafiło %2.</numerusform>
            <numerusform>%1 nagrań usunięto tylko częściowo; do kosza trafiło %2.</numerusform>
        </translation>
    </message>
    <message id="space.partlyRemovedOne">
        <source>The recording was removed only in part; %1 went to the Trash.</source>
        <extracomment>Recordings page outcome. %1: size of the files that went to the Trash</extracomment>
        <translation>Nagranie usunięto tylko częściowo; do kosza trafiło %1.</translation>
    </message>
    <message id="space.queuedCount" numerus="yes">
        <source>%1 more waiting</source>
        <extracomment>Recordings page. %1: number of queued recordings</extracomment>
        <translation>
            <numerusform>jeszcze %1 czeka</numerusform>
            <numerusform>jeszcze %1 czekają</numerusform>
            <numerusform>jeszcze %1 czeka</numerusform>
        </translation>
    </message>
    <message id="space.remove">
        <source>Delete Recordings…</source>
        <extracomment>Recordings page button</extracomment>
        <translation>Usuń nagrania…</translation>
    </message>
    <message id="space.removeOld">
        <source>Delete Old Recordings…</source>
        <extracomment>Recordings page button</extracomment>
        <translation>Usuń stare nagrania…</translation>
    </message>
    <message id="space.removed" numerus="yes">
        <source>Removed %1 recordings, freeing %2.</source>
        <extracomment>Recordings page outcome. %1: number of recordings, %2: size freed</extracomment>
        <translation>
            <numerusform>Usunięto %1 nagranie, zwalniając %2.</numerusform>
            <numerusform>Usunięto %1 nagrania, zwalniając %2.</numerusform>
            <numerusform>Usunięto %1 nagrań, zwalniając %2.</numerusform>
        </translation>
    </message>
    <message id="space.saving">
        <source>Compression would free about %1.</source>
        <extracomment>Recordings page. %1: size</extracomment>
        <translation>Kompresja zwolniłaby około %1.</translation>
    </message>
    <message id="space.select">
        <source>Select %1</source>
        <extracomment>Recordings table checkbox (hidden label). %1: meeting name</extracomment>
        <translation>Zaznacz: %1</translation>
    </message>
    <message id="space.selectAll">
        <source>Select All</source>
        <extracomment>Recordings page button</extracomment>
        <translation>Zaznacz wszystkie</translation>
    </message>
    <message id="space.selection">
        <source>Selected: %1 · %2 · compressing frees about %3 · deleting frees %4</source>
        <extracomment>Recordings page selection bar. %1: number chosen, %2: their size, %3: saving by compression, %4: saving by deletion</extracomment>
        <translation>Zaznaczone: %1 · %2 · kompresja zwolni około %3 · usunięcie zwolni %4</translation>
    </message>
    <message id="space.stale">
        <source>The figures may be out of date.</source>
        <extracomment>Recordings page</extracomment>
        <translation>Dane mogą być nieaktualne.</translation>
    </message>
    <message id="space.state.compressing">
        <source>Compressing… %1%</source>
        <extracomment>Recordings table state. %1: whole percent</extracomment>
        <translation>Kompresja… %1%</translation>
    </message>
    <message id="space.state.queued">
        <source>Waiting to compress</source>
        <extracomment>Recordings table state</extracomment>
        <translation>Czeka na kompresję</translation>
    </message>
    <message id="space.state.recording">
        <source>Recording</source>
        <extracomment>Recordings table state</extracomment>
        <translation>Nagrywanie</translation>
    </message>
    <message id="space.state.transcribing">
        <source>Transcribing</source>
        <extracomment>Recordings table state</extracomment>
        <translation>Transkrypcja</translation>
    </message>
    <message id="space.stayed" numerus="yes">
        <source>The Trash did not take these files, so they are still in the meeting's folder: %1.</source>
        <extracomment>Recordings page outcome, under a removal done only in part; the number of files picks the form. %1: list of track names</extracomment>
        <translation>
            <numerusform>Kosz nie przyjął tego pliku, więc nadal jest w folderze spotkania: %1.</numerusform>
            <numerusform>Kosz nie przyjął tych plików, więc nadal są w folderze spotkania: %1.</numerusform>
            <numerusform>Kosz nie przyjął tych plików, więc nadal są w folderze spotkania: %1.</numerusform>
        </translation>
    </message>
    <message id="space.stop">
        <source>Stop</source>
        <extracomment>Recordings page button</extracomment>
        <translation>Zatrzymaj</translation>
    </message>
    <message id="space.summary">
        <source>%1 · meetings: %2 · audio %3 · texts %4</source>
        <extracomment>Recordings page summary. %1: folder path, %2: number of meetings, %3: audio size, %4: text size</extracomment>
        <translation>%1 · spotkania: %2 · dźwięk %3 · teksty %4</translation>
    </message>
    <message id="space.title">
        <source>Recordings</source>
        <extracomment>Recordings space page title and sidebar item</extracomment>
        <translation>Nagrania</translation>
    </message>
    <message id="space.track.call">
        <source>the call track</source>
        <extracomment>Name of a recording track, in a list after a colon</extracomment>
        <translation>ścieżka rozmowy</translation>
    </message>
    <message id="space.track.main">
        <source>the main recording</source>
        <extracomment>Name of a recording track, in a list after a colon</extracomment>
        <translation>nagranie główne</translation>
    </message>
    <message id="space.track.microphone">
        <source>the microphone track</source>
        <extracomment>Name of a recording track, in a list after a colon</extracomment>
        <translation>ścieżka mikrofonu</translation>
    </message>
    <message id="space.unmeasured">
        <source>The recordings could not be measured.</source>
        <extracomment>Recordings page</extracomment>
        <translation>Nie udało się zmierzyć nagrań.</translation>
    </message>
    <message id="speakers.accept">
        <source>Accept %1 as the speaker</source>
        <extracomment>Speaker guess button help. %1: person's name</extracomment>
        <translation>Przyjmij %1 jako mówcę</translation>
    </message>
    <message id="speakers.againWarning">
        <source>Names given by hand in this meeting will be replaced.</source>
        <extracomment>Speakers sheet warning</extracomment>
        <translation>Imiona nadane ręcznie w tym spotkaniu zostaną zastąpione.</translation>
    </message>
    <message id="speakers.analyze">
        <source>Find Speakers…</source>
        <extracomment>Meeting page button</extracomment>
        <translation>Znajdź mówców…</translation>
    </message>
    <message id="speakers.analyzeAgain">
        <source>Find Speakers Again…</source>
        <extracomment>Meeting page button</extracomment>
        <translation>Znajdź mówców ponownie…</translation>
    </message>
    <message id="speakers.duringRecording">
        <source>Not available while recording.</source>
        <extracomment>Speakers button help</extracomment>
        <translation>Niedostępne podczas nagrywania.</translation>
    </message>
    <message id="speakers.failed.audio">
        <source>The recording could not be read.</source>
        <extracomment>Speakers failure</extracomment>
        <translation>Nie udało się odczytać nagrania.</translation>
    </message>
    <message id="speakers.failed.download">
        <source>The speaker model could not be downloaded.</source>
        <extracomment>Speakers failure</extracomment>
        <translation>Nie udało się pobrać modelu mówców.</translation>
    </message>
    <message id="speakers.failed.engine">
        <source>Finding the speakers failed.</source>
        <extracomment>Speakers failure</extracomment>
        <translation>Znajdowanie mówców nie powiodło się.</translation>
    </message>
    <message id="speakers.failed.modelBroken">
        <source>The speaker model is damaged; download it again.</source>
        <extracomment>Speakers failure</extracomment>
        <translation>Model mówców jest uszkodzony; pobierz go ponownie.</translation>
    </message>
    <message id="speakers.failed.modelMissing">
        <source>The speaker model is not downloaded.</source>
        <extracomment>Speakers failure</extracomment>
        <translation>Model mówców nie jest pobrany.</translation>
    </message>
    <message id="speakers.failed.networkRefused">
        <source>The download was refused because the network is switched off in Privacy settings.</source>
        <extracomment>Speakers failure</extracomment>
        <translation>Pobieranie zostało zablokowane, ponieważ sieć jest wyłączona w ustawieniach prywatności.</translation>
    </message>
    <message id="speakers.failed.noRecording">
        <source>This meeting has no recording.</source>
        <extracomment>Speakers failure</extracomment>
        <translation>To spotkanie nie ma nagrania.</translation>
    </message>
    <message id="speakers.failed.notWritable">
        <source>The speakers could not be saved.</source>
        <extracomment>Speakers failure</extracomment>
        <translation>Nie udało się zapisać mówców.</translation>
    </message>
    <message id="speakers.maybe">
        <source>%1?</source>
        <extracomment>Speaker guess button. %1: person's name</extracomment>
        <translation>%1?</translation>
    </message>
    <message id="speakers.name">
        <source>Name</source>
        <extracomment>Speaker naming field</extracomment>
        <translation>Imię i nazwisko</translation>
    </message>
    <message id="speakers.nameFailed">
        <source>The name could not be saved.</source>
        <extracomment>Speaker naming failure</extracomment>
        <translation>Nie udało się zapisać imienia.</translation>
    </message>
    <message id="speakers.nameHelp">
        <source>Name this speaker</source>
        <extracomment>Speaker button help</extracomment>
        <translation>Nazwij tego mówcę</translation>
    </message>
    <message id="speakers.nameTitle">
        <source>Name the Speaker</source>
        <extracomment>Speaker naming title</extracomment>
        <translation>Nazwij mówcę</translation>
    </message>
    <message id="speakers.needsModel">
        <source>Finding speakers needs the speaker model.</source>
        <extracomment>Speakers sheet</extracomment>
        <translation>Do znajdowania mówców potrzebny jest model mówców.</translation>
    </message>
    <message id="speakers.otherRunning">
        <source>Another meeting is being analysed.</source>
        <extracomment>Speakers button help</extracomment>
        <translation>Trwa analiza innego spotkania.</translation>
    </message>
    <message id="speakers.people">
        <source>How many people speak in this meeting?</source>
        <extracomment>Speakers sheet question</extracomment>
        <translation>Ile osób mówi w tym spotkaniu?</translation>
    </message>
    <message id="speakers.peopleCall">
        <source>How many people speak on the other side of the call?</source>
        <extracomment>Speakers sheet question</extracomment>
        <translation>Ile osób mówi po drugiej stronie rozmowy?</translation>
    </message>
    <message id="speakers.peopleCallNote">
        <source>Your own microphone is counted separately.</source>
        <extracomment>Speakers sheet note</extracomment>
        <translation>Twój mikrofon jest liczony osobno.</translation>
    </message>
    <message id="speakers.peopleNote">
        <source>Knowing the number helps to tell the voices apart.</source>
        <extracomment>Speakers sheet note</extracomment>
        <translation>Znajomość liczby osób pomaga rozróżnić głosy.</translation>
    </message>
    <message id="speakers.peopleUnknown">
        <source>I don't know</source>
        <extracomment>Speakers sheet picker item</extracomment>
        <translation>Nie wiem</translation>
    </message>
    <message id="speakers.playSample">
        <source>Play a Sample</source>
        <extracomment>Speaker button</extracomment>
        <translation>Odtwórz próbkę</translation>
    </message>
    <message id="speakers.remember">
        <source>Remember this voice</source>
        <extracomment>Speaker naming switch</extracomment>
        <translation>Zapamiętaj ten głos</translation>
    </message>
    <message id="speakers.rememberFailed">
        <source>The voice could not be remembered.</source>
        <extracomment>Speaker naming failure</extracomment>
        <translation>Nie udało się zapamiętać głosu.</translation>
    </message>
    <message id="speakers.rememberNoModel">
        <source>Voices can be remembered once the speaker model is available.</source>
        <extracomment>Speaker naming note</extracomment>
        <translation>Głosy można zapamiętywać, gdy model mówców jest dostępny.</translation>
    </message>
    <message id="speakers.rememberNoRecording">
        <source>Voices can be remembered only from a recording.</source>
        <extracomment>Speaker naming note</extracomment>
        <translation>Głosy można zapamiętywać tylko z nagrania.</translation>
    </message>
    <message id="speakers.rememberNote">
        <source>Vesmar will recognise this voice in new recordings.</source>
        <extracomment>Speaker naming note</extracomment>
        <translation>Vesmar rozpozna ten głos w nowych nagraniach.</translation>
    </message>
    <message id="speakers.running">
        <source>Finding speakers… %1%</source>
        <extracomment>Speakers progress. %1: whole percent</extracomment>
        <translation>Znajdowanie mówców… %1%</translation>
    </message>
    <message id="speakers.sameName">
        <source>Speakers with the same name are treated as one person.</source>
        <extracomment>Speaker naming note</extracomment>
        <translation>Mówcy o tym samym imieniu są traktowani jako jedna osoba.</translation>
    </message>
    <message id="speakers.save">
        <source>Save</source>
        <extracomment>Speaker naming button</extracomment>
        <translation>Zapisz</translation>
    </message>
    <message id="speakers.side.me">
        <source>Me</source>
        <extracomment>Call side name: the microphone</extracomment>
        <translation>Ja</translation>
    </message>
    <message id="speakers.side.them">
        <source>Others</source>
        <extracomment>Call side name: the call audio</extracomment>
        <translation>Rozmówcy</translation>
    </message>
    <message id="speakers.start">
        <source>Start</source>
        <extracomment>Speakers sheet button</extracomment>
        <translation>Rozpocznij</translation>
    </message>
    <message id="speakers.title">
        <source>Find Speakers</source>
        <extracomment>Speakers sheet title</extracomment>
        <translation>Znajdź mówców</translation>
    </message>
    <message id="speakers.unreadable">
        <source>The speakers of this meeting could not be read.</source>
        <extracomment>Transcript notice</extracomment>
        <translation>Nie udało się odczytać mówców tego spotkania.</translation>
    </message>
    <message id="speakers.voice">
        <source>Voice %1</source>
        <extracomment>Label of an unnamed voice. %1: number</extracomment>
        <translation>Głos %1</translation>
    </message>
    <message id="start.chooseFolder">
        <source>Choose Folder…</source>
        <extracomment>Start failure notice: choose another meetings folder</extracomment>
        <translation>Wybierz folder…</translation>
    </message>
    <message id="start.deviceUnavailable">
        <source>The microphone is not available: %1</source>
        <extracomment>Start failure notice. %1: the system's description</extracomment>
        <translation>Mikrofon jest niedostępny: %1</translation>
    </message>
    <message id="start.folderNotWritable">
        <source>Vesmar cannot write to the meetings folder: %1</source>
        <extracomment>Start failure notice. %1: the system's description</extracomment>
        <translation>Vesmar nie może zapisywać w folderze spotkań: %1</translation>
    </message>
    <message id="start.folderUnreachable">
        <source>The meetings folder cannot be reached: %1</source>
        <extracomment>Start failure notice. %1: the system's description</extracomment>
        <translation>Folder spotkań jest niedostępny: %1</translation>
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
    <message id="window.viewUnavailable">
        <source>This part of the window cannot be shown: a part of Qt it needs is not installed on this computer. Install the application's dependencies again, then restart it.</source>
        <extracomment>Shown in place of a part of the main window that cannot load</extracomment>
        <translation>Nie można wyświetlić tej części okna: na tym komputerze brakuje potrzebnej jej części Qt. Zainstaluj ponownie zależności aplikacji i uruchom ją jeszcze raz.</translation>
    </message>
</context>
</TS>
