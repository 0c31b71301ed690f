import QtQuick 2.12
import org.shotcut.qml 1.0

Metadata {
    type: Metadata.Filter
    name: qsTr('Reduce Noise: Tavik Denoiser')
    keywords: qsTr('denoise grain temporal spatial smooth', 'search keywords for the Tavik Denoiser video filter') + ' tavik denoiser'
    objectName: 'tavik_denoiser'
    mlt_service: 'frei0r.tavik_denoiser'
    qml: 'ui.qml'
}
