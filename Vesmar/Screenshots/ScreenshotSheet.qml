import QtQuick
import QtQuick.Controls

// The tour's window for a shot other than the main window: the dialog alone at the size it
// asks for, or, for a view not built yet, a plain placeholder naming the window (panes at
// their width of 520 points).
ApplicationWindow {
    id: host
    required property var env
    // "consent", "interrupted", "importSheet", a sheet drawn from its presenter ("sendWarning",
    // "addServer", "serverModels", "languageModels", "ollamaOffer", "removalQuestion", "newExtract",
    // "deleteSheet", "knowledgeBaseConnect", "audioSheet", "speakersSheet", "nameVoice", "segmentPerson"),
    // "pane" or "sheet"
    required property string kind
    required property string windowName
    // The presenter of a sheet drawn from one.
    property var sheet: null
    Theme { id: theme }

    readonly property var sheetViews: ({sendWarning: warningView, addServer: addServerView,
                                        serverModels: serverModelsView, languageModels: languagesView,
                                        ollamaOffer: ollamaOfferView, removalQuestion: removalQuestionView,
                                        newExtract: newExtractView, deleteSheet: deleteView,
                                        knowledgeBaseConnect: knowledgeBaseConnectView, audioSheet: audioActionView,
                                        speakersSheet: speakersSheetView, nameVoice: nameVoiceView,
                                        segmentPerson: personPickerView})
    readonly property var shown: kind === "consent" ? consent
                                : kind === "interrupted" ? interrupted
                                : kind === "importSheet" ? importSheet
                                : presented.item ? presented.item : placeholder
    width: Math.ceil(shown.width)
    height: Math.ceil(shown === placeholder ? placeholder.height : shown.implicitHeight)
    visible: true
    color: theme.windowBackground
    palette.window: theme.windowBackground
    palette.highlight: theme.accent
    font.pixelSize: theme.bodySize

    ConsentDialog {
        id: consent
        visible: host.kind === "consent"
        modal: false
        dim: false
        focus: false
    }
    InterruptedDialog {
        id: interrupted
        visible: host.kind === "interrupted"
        modal: false
        dim: false
        focus: false
        // The window takes the dialog's own size.
        maximumWidth: Infinity
        maximumHeight: Infinity
        heading: host.env.mainWindow.interruptedTitle
        lines: host.env.mainWindow.interruptedLines
        why: host.env.mainWindow.interruptedWhy
        offer: host.env.mainWindow.interruptedOffer
        finishText: host.env.mainWindow.interruptedFinish
    }
    ImportSheet {
        id: importSheet
        visible: host.kind === "importSheet"
        modal: false
        dim: false
        focus: false
        closePolicy: Popup.NoAutoClose
        page: host.env.importPage
    }
    // The sheets stay open: nothing on screen may close them. A still picture has no keys, so
    // no field shows the focus a sheet gives it.
    Loader {
        id: presented
        active: host.sheet !== null && host.sheetViews[host.kind] !== undefined
        sourceComponent: host.sheetViews[host.kind] ?? null
    }
    Component {
        id: warningView
        SendWarningDialog { sheet: host.sheet; modal: false; dim: false; focus: false; closePolicy: Popup.NoAutoClose }
    }
    Component {
        id: addServerView
        AddServerDialog { sheet: host.sheet; modal: false; dim: false; focus: false; closePolicy: Popup.NoAutoClose }
    }
    Component {
        id: serverModelsView
        ServerModelsDialog { sheet: host.sheet; modal: false; dim: false; focus: false; closePolicy: Popup.NoAutoClose }
    }
    Component {
        id: languagesView
        LanguageAssignmentDialog { sheet: host.sheet; modal: false; dim: false; focus: false; closePolicy: Popup.NoAutoClose }
    }
    Component {
        id: ollamaOfferView
        OllamaOfferDialog { sheet: host.sheet; visible: true; modal: false; dim: false; focus: false }
    }
    Component {
        id: newExtractView
        NewExtractDialog { sheet: host.sheet; showing: true; modal: false; dim: false; focus: false; closePolicy: Popup.NoAutoClose }
    }
    Component {
        id: deleteView
        DeleteMeetingsDialog { sheet: host.sheet; modal: false; dim: false; focus: false; closePolicy: Popup.NoAutoClose }
    }
    Component {
        id: knowledgeBaseConnectView
        KnowledgeBaseConnectDialog { sheet: host.sheet; modal: false; dim: false; focus: false; closePolicy: Popup.NoAutoClose }
    }
    Component {
        id: audioActionView
        AudioActionDialog { sheet: host.sheet; modal: false; dim: false; focus: false; closePolicy: Popup.NoAutoClose }
    }
    // The models pane's question before a model goes to the trash.
    Component {
        id: removalQuestionView
        ConfirmDialog {
            title: host.sheet.questionTitle
            message: host.sheet.questionMessage
            confirmText: qsTrId("ollama.trash")
            showing: true
            modal: false
            dim: false
            focus: false
            closePolicy: Popup.NoAutoClose
        }
    }
    Component {
        id: speakersSheetView
        SpeakersSheet { controls: host.sheet; modal: false; dim: false; focus: false; closePolicy: Popup.NoAutoClose }
    }
    // The voice heading's naming popover, opened over the transcript.
    Component {
        id: nameVoiceView
        Popup {
            width: 340
            padding: 16
            visible: true
            closePolicy: Popup.NoAutoClose
            contentItem: NameVoicePopup { form: host.sheet }
        }
    }
    // The person picker of the meeting's second line.
    Component {
        id: personPickerView
        PersonPicker { transcript: host.sheet; index: 1; margins: 0; closePolicy: Popup.NoAutoClose }
    }
    Rectangle {
        id: placeholder
        visible: host.shown === placeholder
        width: host.kind === "pane" ? 520 : 420
        height: 240
        color: theme.boxBackground
        border.color: theme.separator
        Label {
            anchors.centerIn: parent
            text: host.windowName
            textFormat: Text.PlainText
            color: theme.secondary
            font.pixelSize: theme.headlineSize
        }
    }
}
