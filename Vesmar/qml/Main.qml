import QtQuick
import QtQuick.Controls

ApplicationWindow {
    width: 960
    height: 640
    minimumWidth: 720
    minimumHeight: 480
    visible: true
    title: "Vesmar"
}
