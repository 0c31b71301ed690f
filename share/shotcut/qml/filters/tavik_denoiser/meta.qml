import QtQuick 2.12
import org.shotcut.qml 1.0

Metadata {
    type: Metadata.Filter
    name: qsTr('Reduce Noise: Tavik Denoiser')
    keywords: qsTr('denoise grain temporal spatial smooth', 'search keywords for the Tavik Denoiser video filter') + ' tavik denoiser'
    objectName: 'tavik_denoiser'
    mlt_service: 'frei0r.tavik_denoiser'
    qml: 'ui.qml'

    // The curves show the plug-in's own doubles: threshold / 10000 up to
    // 4081, from which every neighbourhood blends, and intensity / 100.
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        simpleProperties: ['threshold', 'intensity']
        parameters: [
            Parameter {
                name: qsTr('Threshold')
                property: 'threshold'
                isCurve: true
                minimum: 0
                maximum: 0.4081
            },
            Parameter {
                name: qsTr('Intensity')
                property: 'intensity'
                isCurve: true
                minimum: 0
                maximum: 1
            }
        ]
    }
}
