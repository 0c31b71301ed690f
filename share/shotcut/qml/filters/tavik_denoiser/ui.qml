import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Shotcut.Controls 1.0 as Shotcut

// The filter's panel. It shows the threshold and the intensity in the units of
// the command line; the plug-in takes them divided by the two scales. Both are
// keyframable, and a preset sets them where the playhead is, as their sliders
// do. It never sets "threads": MLT's slices cannot work for a filter that
// remembers whole frames.
Shotcut.KeyframableFilter {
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

    // The preset entry whose values the filter has at the playhead; 0,
    // "Custom", when none.
    function matchingPreset() {
        for (var i = 1; i < presetModel.count; ++i) {
            var entry = presetModel.get(i);
            if (temporalCheck.checked && spatialCheck.checked && entry.threshold === thresholdSlider.value && entry.intensity === intensitySlider.value)
                return i;
        }
        return 0;
    }

    function hasKeyframes(param) {
        return filter.animateIn <= 0 && filter.animateOut <= 0 && filter.keyframeCount(param) > 0;
    }

    // The plug-in's own readings of its doubles: a whole threshold, an
    // intensity to 0.0001 and at least that.
    function setControls() {
        var position = getPosition();
        blockUpdate = true;
        temporalCheck.checked = filter.getDouble(temporalParam) >= 0.5;
        spatialCheck.checked = filter.getDouble(spatialParam) >= 0.5;
        thresholdSlider.value = Math.round(filter.getDouble(thresholdParam, position) * thresholdScale);
        intensitySlider.value = Math.max(1, Math.round(filter.getDouble(intensityParam, position) * intensityScale * 10000)) / 10000;
        thresholdKeyframesButton.checked = hasKeyframes(thresholdParam);
        intensityKeyframesButton.checked = hasKeyframes(intensityParam);
        presetCombo.currentIndex = matchingPreset();
        blockUpdate = false;
        enableControls(isSimpleKeyframesActive());
    }

    function enableControls(enabled) {
        thresholdSlider.enabled = intensitySlider.enabled = enabled;
    }

    function updateSimpleKeyframes() {
        setControls();
        updateFilter(thresholdParam, thresholdSlider.value / thresholdScale, thresholdKeyframesButton, null);
        updateFilter(intensityParam, intensitySlider.value / intensityScale, intensityKeyframesButton, null);
    }

    // The panel writes the values themselves: a preset name in the plug-in's
    // own preset parameter would override them. (Each change of a property
    // sets the controls again, so only a name there is cleared.)
    function clearPresetName() {
        if (filter.get(presetParam) !== '')
            filter.set(presetParam, '');
    }

    function setSwitch(param, on) {
        if (blockUpdate)
            return;
        clearPresetName();
        filter.set(param, on ? 1 : 0);
        presetCombo.currentIndex = matchingPreset();
    }

    function setNumber(param, value, button) {
        if (blockUpdate)
            return;
        clearPresetName();
        updateFilter(param, value, button, getPosition());
        presetCombo.currentIndex = matchingPreset();
    }

    // A preset switches both passes on and sets its threshold and intensity.
    function choosePreset(index) {
        if (index <= 0)
            return;
        var entry = presetModel.get(index);
        clearPresetName();
        filter.set(temporalParam, 1);
        filter.set(spatialParam, 1);
        updateFilter(thresholdParam, entry.threshold / thresholdScale, thresholdKeyframesButton, getPosition());
        updateFilter(intensityParam, entry.intensity / intensityScale, intensityKeyframesButton, getPosition());
        setControls();
    }

    keyframableParameters: [thresholdParam, intensityParam]
    startValues: [thresholdDefault / thresholdScale, intensityDefault / intensityScale]
    middleValues: [thresholdDefault / thresholdScale, intensityDefault / intensityScale]
    endValues: [thresholdDefault / thresholdScale, intensityDefault / intensityScale]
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
        columns: 4

        Label {
            text: qsTr('Saved')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.Preset {
            id: savedPresets

            Layout.columnSpan: 3
            parameters: allParams
            onBeforePresetLoaded: resetSimpleKeyframes()
            onPresetSelected: {
                setControls();
                initializeSimpleKeyframes();
            }
        }

        Label {
            text: qsTr('Preset')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.ComboBox {
            id: presetCombo

            Layout.columnSpan: 3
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

            Layout.columnSpan: 3
            text: qsTr('Temporal pass')
            onClicked: setSwitch(temporalParam, checked)

            Shotcut.HoverTip {
                text: qsTr('Blend still areas with the previous output')
            }

        }

        Item {
            Layout.fillWidth: true
        }

        CheckBox {
            id: spatialCheck

            Layout.columnSpan: 3
            text: qsTr('Spatial pass')
            onClicked: setSwitch(spatialParam, checked)

            Shotcut.HoverTip {
                text: qsTr('Smooth flat areas within the frame')
            }

        }

        Label {
            text: qsTr('Threshold')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('Temporal threshold: how much a neighbourhood may change and still be blended; 0 switches blending off, and from 4081 every neighbourhood blends')
            }

        }

        // No neighbourhood changes by more than 16 x 255 = 4080: the slider
        // ends where every neighbourhood blends.
        ValueSlider {
            id: thresholdSlider

            sliderMinimum: 0
            sliderMaximum: 4081
            minimumValue: 0
            maximumValue: 10000
            decimals: 0
            logOrigin: -1
            onValueChanged: setNumber(thresholdParam, value / thresholdScale, thresholdKeyframesButton)
        }

        Shotcut.UndoButton {
            onClicked: thresholdSlider.value = thresholdDefault
        }

        Shotcut.KeyframesButton {
            id: thresholdKeyframesButton

            onToggled: {
                enableControls(true);
                toggleKeyframes(checked, thresholdParam, thresholdSlider.value / thresholdScale);
            }
        }

        Label {
            text: qsTr('Intensity')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('Spatial intensity: larger smooths more')
            }

        }

        // 1 to 20, where the presets lie, takes most of the slider; smaller
        // values down to 0.0001 are typed.
        ValueSlider {
            id: intensitySlider

            sliderMinimum: 1
            sliderMaximum: 100
            minimumValue: 0.0001
            maximumValue: 100
            decimals: 4
            onValueChanged: setNumber(intensityParam, value / intensityScale, intensityKeyframesButton)
        }

        Shotcut.UndoButton {
            onClicked: intensitySlider.value = intensityDefault
        }

        Shotcut.KeyframesButton {
            id: intensityKeyframesButton

            onToggled: {
                enableControls(true);
                toggleKeyframes(checked, intensityParam, intensitySlider.value / intensityScale);
            }
        }

        Item {
            Layout.fillHeight: true
        }

    }

    Connections {
        function onChanged() {
            setControls();
        }

        function onInChanged() {
            updateSimpleKeyframes();
        }

        function onOutChanged() {
            updateSimpleKeyframes();
        }

        function onAnimateInChanged() {
            updateSimpleKeyframes();
        }

        function onAnimateOutChanged() {
            updateSimpleKeyframes();
        }

        function onPropertyChanged(name) {
            setControls();
        }

        target: filter
    }

    Connections {
        function onPositionChanged() {
            setControls();
        }

        target: producer
    }

}
