import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Shotcut.Controls 1.0 as Shotcut

// The filter's panel. It shows the threshold and the intensity in the units of
// the command line; the plug-in takes them divided by the two scales. It never
// sets "threads": MLT's slices cannot work for a filter that remembers whole
// frames.
Item {
    property string presetParam: 'preset'
    property string temporalParam: 'temporal'
    property string spatialParam: 'spatial'
    property string thresholdParam: 'threshold'
    property string intensityParam: 'intensity'
    property double thresholdScale: 10000
    property double intensityScale: 100
    property int thresholdDefault: 30
    property double intensityDefault: 4
    property var allParams: [presetParam, temporalParam, spatialParam, thresholdParam, intensityParam]
    property bool settingControls: false

    // The preset entry whose values the filter has; 0, "Custom", when none.
    function matchingPreset() {
        for (var i = 1; i < presetModel.count; ++i) {
            var entry = presetModel.get(i);
            if (temporalCheck.checked && spatialCheck.checked && entry.threshold === thresholdSlider.value && entry.intensity === intensitySlider.value)
                return i;
        }
        return 0;
    }

    function setControls() {
        settingControls = true;
        temporalCheck.checked = filter.getDouble(temporalParam) >= 0.5;
        spatialCheck.checked = filter.getDouble(spatialParam) >= 0.5;
        thresholdSlider.value = Math.round(filter.getDouble(thresholdParam) * thresholdScale);
        intensitySlider.value = Math.max(1, Math.round(filter.getDouble(intensityParam) * intensityScale * 10000)) / 10000;
        presetCombo.currentIndex = matchingPreset();
        settingControls = false;
    }

    // The panel writes the values themselves: a preset name in the plug-in's
    // own preset parameter would override them.
    function setValue(param, value) {
        if (settingControls)
            return;
        filter.set(presetParam, '');
        filter.set(param, value);
        presetCombo.currentIndex = matchingPreset();
    }

    // A preset switches both passes on and sets its threshold and intensity.
    function choosePreset(index) {
        if (index <= 0)
            return;
        var entry = presetModel.get(index);
        filter.set(presetParam, '');
        filter.set(temporalParam, 1);
        filter.set(spatialParam, 1);
        filter.set(thresholdParam, entry.threshold / thresholdScale);
        filter.set(intensityParam, entry.intensity / intensityScale);
        setControls();
    }

    width: 350
    height: 200
    Component.onCompleted: {
        if (filter.isNew) {
            filter.set(presetParam, '');
            filter.set(temporalParam, 1);
            filter.set(spatialParam, 1);
            filter.set(thresholdParam, thresholdDefault / thresholdScale);
            filter.set(intensityParam, intensityDefault / intensityScale);
            filter.savePreset(allParams);
        }
        setControls();
    }

    GridLayout {
        anchors.fill: parent
        anchors.margins: 8
        columns: 3

        Label {
            text: qsTr('Saved')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.Preset {
            id: savedPresets

            Layout.columnSpan: 2
            parameters: allParams
            onPresetSelected: setControls()
        }

        Label {
            text: qsTr('Preset')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.ComboBox {
            id: presetCombo

            Layout.columnSpan: 2
            implicitWidth: 200
            textRole: 'text'
            onActivated: choosePreset(currentIndex)

            model: ListModel {
                id: presetModel

                ListElement {
                    text: qsTr('Custom')
                    threshold: -1
                    intensity: -1
                }

                ListElement {
                    text: 'Careful'
                    threshold: 30
                    intensity: 2
                }

                ListElement {
                    text: 'Normal'
                    threshold: 30
                    intensity: 4
                }

                ListElement {
                    text: 'Medium Slow Motion'
                    threshold: 50
                    intensity: 4
                }

                ListElement {
                    text: 'Medium Fast Motion'
                    threshold: 30
                    intensity: 20
                }

                ListElement {
                    text: 'Hard'
                    threshold: 50
                    intensity: 20
                }
            }
        }

        Item {
            Layout.fillWidth: true
        }

        CheckBox {
            id: temporalCheck

            Layout.columnSpan: 2
            text: qsTr('Temporal pass')
            onClicked: setValue(temporalParam, checked ? 1 : 0)

            Shotcut.HoverTip {
                text: qsTr('Blend still areas with the previous frame')
            }
        }

        Item {
            Layout.fillWidth: true
        }

        CheckBox {
            id: spatialCheck

            Layout.columnSpan: 2
            text: qsTr('Spatial pass')
            onClicked: setValue(spatialParam, checked ? 1 : 0)

            Shotcut.HoverTip {
                text: qsTr('Smooth flat areas within the frame')
            }
        }

        Label {
            text: qsTr('Threshold')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('Temporal threshold: how much a neighbourhood may change and still be blended; 0 switches blending off')
            }
        }

        Shotcut.SliderSpinner {
            id: thresholdSlider

            minimumValue: 0
            maximumValue: 10000
            stepSize: 1
            decimals: 0
            onValueChanged: setValue(thresholdParam, value / thresholdScale)
        }

        Shotcut.UndoButton {
            onClicked: thresholdSlider.value = thresholdDefault
        }

        Label {
            text: qsTr('Intensity')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('Spatial intensity: larger smooths more')
            }
        }

        Shotcut.SliderSpinner {
            id: intensitySlider

            minimumValue: 0.0001
            maximumValue: 100
            stepSize: 0.0001
            decimals: 4
            onValueChanged: setValue(intensityParam, value / intensityScale)
        }

        Shotcut.UndoButton {
            onClicked: intensitySlider.value = intensityDefault
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
