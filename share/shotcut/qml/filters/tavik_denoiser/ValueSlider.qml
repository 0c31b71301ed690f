import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Shotcut.Controls 1.0 as Shotcut

// A logarithmic slider over the values people use beside a box that takes
// every value the plug-in takes: a typed value past the slider's ends leaves
// the slider at that end. The slider is logarithmic in the distance from
// logOrigin, so that a range that starts at 0 can have one too.
RowLayout {
    id: root

    property real value: 0
    property real sliderMinimum: 0
    property real sliderMaximum: 1
    property real minimumValue: 0
    property real maximumValue: 1
    property int decimals: 0
    property real logOrigin: 0
    property real span: Math.log((sliderMaximum - logOrigin) / (sliderMinimum - logOrigin))

    // The slider's position, 0 to 1, for a value.
    function positionOfValue(v) {
        var held = Math.min(Math.max(v, sliderMinimum), sliderMaximum);
        return Math.log((held - logOrigin) / (sliderMinimum - logOrigin)) / span;
    }

    // The value at a slider position, to three significant digits (and no
    // more decimals than the box shows), which a user can read and type back.
    function valueAtPosition(position) {
        var v = logOrigin + (sliderMinimum - logOrigin) * Math.exp(position * span);
        var places = v > 0 ? Math.min(decimals, Math.max(0, 2 - Math.floor(Math.log(v) / Math.LN10))) : decimals;
        var scale = Math.pow(10, places);
        return Math.min(Math.max(Math.round(v * scale) / scale, sliderMinimum), sliderMaximum);
    }

    spacing: -3
    onValueChanged: {
        slider.value = positionOfValue(value);
        spinner.value = value;
    }
    Component.onCompleted: slider.value = positionOfValue(value)

    SystemPalette {
        id: activePalette
    }

    Slider {
        id: slider

        Layout.fillWidth: true
        from: 0
        to: 1
        activeFocusOnTab: false
        wheelEnabled: true
        onMoved: root.value = root.valueAtPosition(position)

        background: Rectangle {
            implicitHeight: spinner.implicitHeight
            radius: 3
            color: activePalette.alternateBase
            border.color: 'gray'
            border.width: 1

            Rectangle {
                width: (parent.width - 2) * slider.visualPosition
                radius: parent.radius
                color: slider.enabled ? activePalette.highlight : activePalette.midlight

                anchors {
                    top: parent.top
                    left: parent.left
                    bottom: parent.bottom
                    margins: 1
                }

            }

        }

        handle: Item {
        }

    }

    Shotcut.DoubleSpinBox {
        id: spinner

        Layout.minimumWidth: 115
        verticalPadding: 2
        from: minimumValue
        to: maximumValue
        decimals: root.decimals
        stepSize: 1 / Math.pow(10, root.decimals)
        onValueModified: root.value = value

        background: Rectangle {
            implicitHeight: 18
            color: activePalette.base
            border.color: 'gray'
            border.width: 1
            radius: 3
        }

        up.indicator: Item {
        }

        down.indicator: Item {
        }

    }

}
