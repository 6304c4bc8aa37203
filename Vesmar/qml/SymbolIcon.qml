import QtQuick

// An icon of the resources looked up by its symbol name, in a tint colour.
Image {
    property string symbol
    property color color: "black"
    property int size: 16
    width: size
    height: size
    sourceSize: Qt.size(size * 2, size * 2)
    source: symbol ? "image://icon/" + symbol + "/" + color.toString().slice(1) : ""
}
