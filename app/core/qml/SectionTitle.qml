import QtQuick
import QtQuick.Controls.Material

// A bold section caption.
Label {
    font.pixelSize: Theme.bodySize + 2
    font.bold: true
    wrapMode: Text.Wrap
}
