import QtQuick

// A line icon drawn from the path table below (a 24 × 24 grid, round 2-unit strokes), so
// nothing has to be shipped or fetched. `name` picks the drawing.
Canvas {
    id: icon

    property string name
    property color color: Theme.text

    readonly property var paths: ({
        "key": "M 12 15 A 4.5 4.5 0 1 1 3 15 A 4.5 4.5 0 1 1 12 15 M 10.7 11.8 L 20.5 2 M 16.5 6 L 19.5 9 M 13.8 8.7 L 16 10.9",
        "star": "M 12 2.8 L 14.8 8.7 L 21.2 9.5 L 16.5 14 L 17.7 20.4 L 12 17.3 L 6.3 20.4 L 7.5 14 L 2.8 9.5 L 9.2 8.7 Z",
        "settings": "M 10.3 2.5 H 13.7 L 14.3 5.3 L 16.4 6.5 L 19.1 5.6 L 20.8 8.5 L 18.7 10.4 V 13.6 L 20.8 15.5 L 19.1 18.4 "
                    + "L 16.4 17.5 L 14.3 18.7 L 13.7 21.5 H 10.3 L 9.7 18.7 L 7.6 17.5 L 4.9 18.4 L 3.2 15.5 L 5.3 13.6 V 10.4 "
                    + "L 3.2 8.5 L 4.9 5.6 L 7.6 6.5 L 9.7 5.3 Z M 15 12 A 3 3 0 1 1 9 12 A 3 3 0 1 1 15 12",
        "check": "M 4.5 12.5 L 9.5 17.5 L 19.5 6.5",
        "info": "M 21 12 A 9 9 0 1 1 3 12 A 9 9 0 1 1 21 12 M 12 11 V 16.5 M 12 7.5 V 7.6",
        "chevron": "M 9 5 L 16 12 L 9 19",
        "language": "M 21 12 A 9 9 0 1 1 3 12 A 9 9 0 1 1 21 12 M 3 12 H 21 M 12 3 C 16 7 16 17 12 21 C 8 17 8 7 12 3",
        "account": "M 16 8 A 4 4 0 1 1 8 8 A 4 4 0 1 1 16 8 M 4 20.5 C 5.5 15.5 18.5 15.5 20 20.5",
        "phone": "M 8 2.5 H 16 A 1.5 1.5 0 0 1 17.5 4 V 20 A 1.5 1.5 0 0 1 16 21.5 H 8 A 1.5 1.5 0 0 1 6.5 20 V 4 A 1.5 1.5 0 0 1 8 2.5 M 11 18 H 13",
        "update": "M 20 12 A 8 8 0 1 1 17.7 6.3 M 20 3.5 V 7.5 H 16 M 12 8 V 14 M 9 11.5 L 12 14.5 L 15 11.5",
        "verified": "M 12 2.5 L 19.5 5.5 V 11 C 19.5 15.8 16.3 19.6 12 21.5 C 7.7 19.6 4.5 15.8 4.5 11 V 5.5 Z M 8.5 12 L 11 14.5 L 15.5 9.5",
        "refresh": "M 19.5 12 A 7.5 7.5 0 1 1 17.3 6.7 M 19.5 3.5 V 7.5 H 15.5",
        "download": "M 12 3.5 V 15 M 7 10.5 L 12 15.5 L 17 10.5 M 4.5 19.5 H 19.5",
        "close": "M 6 6 L 18 18 M 18 6 L 6 18",
        "support": "M 4 14 V 12 A 8 8 0 0 1 20 12 V 14 M 4 14 H 7 V 19 H 4 Z M 20 14 H 17 V 19 H 20 Z M 20 19 C 20 21 18 21.5 14 21.5",
        "mail": "M 4 5.5 H 20 A 1.5 1.5 0 0 1 21.5 7 V 17 A 1.5 1.5 0 0 1 20 18.5 H 4 A 1.5 1.5 0 0 1 2.5 17 V 7 "
                + "A 1.5 1.5 0 0 1 4 5.5 Z M 3 7 L 12 13 L 21 7",
        "logout": "M 10 4 H 5.5 A 1.5 1.5 0 0 0 4 5.5 V 18.5 A 1.5 1.5 0 0 0 5.5 20 H 10 M 14.5 7.5 L 19 12 L 14.5 16.5 M 19 12 H 9",
        "moon": "M 20 14.5 A 8.5 8.5 0 1 1 9.5 4 A 6.5 6.5 0 0 0 20 14.5 Z",
        "back": "M 19.5 12 H 5 M 11 6 L 5 12 L 11 18",
        "globe": "M 21 12 A 9 9 0 1 1 3 12 A 9 9 0 1 1 21 12 M 3 12 H 21 M 4.5 7 H 19.5 M 4.5 17 H 19.5 "
                 + "M 12 3 C 16 7 16 17 12 21 C 8 17 8 7 12 3",
        "sparkle": "M 10 3 L 11.6 8.4 L 17 10 L 11.6 11.6 L 10 17 L 8.4 11.6 L 3 10 L 8.4 8.4 Z "
                   + "M 18 14.5 L 18.8 17.2 L 21.5 18 L 18.8 18.8 L 18 21.5 L 17.2 18.8 L 14.5 18 L 17.2 17.2 Z",
        "warning": "M 12 3 L 22 20.5 H 2 Z M 12 9.5 V 14.5 M 12 17.5 V 17.6",
        "route": "M 8 6 A 2.5 2.5 0 1 1 3 6 A 2.5 2.5 0 1 1 8 6 M 21 18 A 2.5 2.5 0 1 1 16 18 A 2.5 2.5 0 1 1 21 18 "
                 + "M 8 6 H 15 A 3.5 3.5 0 0 1 15 13 H 9 A 3.5 3.5 0 0 0 9 20 H 16",
        "telegram": "M 21.5 3.5 L 2.5 11 L 9 13.5 L 17 7 L 11 15 L 17.5 20.5 Z M 9 13.5 V 19.5 L 12 16.5",
        "instagram": "M 7.5 3 H 16.5 A 4.5 4.5 0 0 1 21 7.5 V 16.5 A 4.5 4.5 0 0 1 16.5 21 H 7.5 A 4.5 4.5 0 0 1 3 16.5 "
                     + "V 7.5 A 4.5 4.5 0 0 1 7.5 3 Z M 16 12 A 4 4 0 1 1 8 12 A 4 4 0 1 1 16 12 M 17.5 6.5 V 6.6",
        "tiktok": "M 13 3 V 15.5 A 4 4 0 1 1 9 11.5 M 13 3 C 13.5 6 15.5 8 19 8.2",
        "discord": "M 7 6 C 10 4.8 14 4.8 17 6 C 19.5 9.5 20.5 13.5 20 17.5 C 18.3 18.8 16.6 19.5 15 20 L 14 18 "
                   + "C 12.7 18.4 11.3 18.4 10 18 L 9 20 C 7.4 19.5 5.7 18.8 4 17.5 C 3.5 13.5 4.5 9.5 7 6 Z "
                   + "M 10 12.5 V 12.6 M 14 12.5 V 12.6",
        "youtube": "M 4.5 5.5 H 19.5 A 2.5 2.5 0 0 1 22 8 V 16 A 2.5 2.5 0 0 1 19.5 18.5 H 4.5 A 2.5 2.5 0 0 1 2 16 V 8 "
                   + "A 2.5 2.5 0 0 1 4.5 5.5 Z M 10 9 L 15 12 L 10 15 Z",
        "play": "M 7 4.5 L 19 12 L 7 19.5 Z",
        "pause": "M 8 5 V 19 M 16 5 V 19",
        "bolt": "M 13.5 2.5 L 5 13.5 H 11.5 L 10.5 21.5 L 19 10.5 H 12.5 Z",
        "tune": "M 4 7 H 14 M 18 7 H 20 M 14 4.5 V 9.5 M 4 17 H 6 M 10 17 H 20 M 10 14.5 V 19.5"
    })

    implicitWidth: 24
    implicitHeight: 24
    onNameChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const context = getContext("2d")
        context.reset()
        const scale = Math.min(width, height) / 24
        context.scale(scale, scale)
        context.lineWidth = 2
        context.lineCap = "round"
        context.lineJoin = "round"
        context.strokeStyle = icon.color
        context.path = paths[name] || ""
        context.stroke()
    }
}
