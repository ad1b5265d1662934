// Main window: saving and restoring the unit's records as a settings file.

#include "controller/mainwindow.h"
#include "controller/settingsfile.h"

#include "ui_mainwindow.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>

#include <cstring>

QString MainWindow::askSettingsFileName(bool save, const QString &title)
{
    return askFileName(save, title, QStringLiteral("*.s89"), tr("Settings file") + QStringLiteral(" (*.s89)"));
}

void MainWindow::on_pushButtonSaveSettings_clicked()
{
    const QString fileName = askSettingsFileName(true, tr("Save settings file"));
    if (fileName.isEmpty()) {
        qDebug("on_pushButtonSaveSettings_clicked-> no file selected");
        return;
    }

    // Written beside the target and renamed over it only when complete, so
    // a failed write leaves the old file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug("on_pushButtonSaveSettings_clicked-> could not open settings file for writing");
        ShowDebugInformation(tr("Settings not saved, could not open file") + QStringLiteral(": ") + fileName);
        return;
    }

    const SettingsFile::Records r =
        SettingsFile::withCrcs(m_records.param.working, m_records.info.working, m_records.net.working);
    qDebug("on_pushButtonSaveSettings_clicked->  crc: 0x%02hx", ushort(r.param.crc));
    const QByteArray bytes = SettingsFile::build(r);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qWarning() << "on_pushButtonSaveSettings_clicked-> could not write settings file:" << file.errorString();
        ShowDebugInformation(tr("Settings not saved, could not write file") + QStringLiteral(": ") + fileName);
        return;
    }

    // The file holds the records with their CRCs; so do the working copies.
    m_records.param.working.crc = r.param.crc;
    m_records.info.working.crc = r.info.crc;
    m_records.net.working.crc = r.net.crc;
}

void MainWindow::on_pushButtonLoadSettings_clicked()
{
    const QString fileName = askSettingsFileName(false, tr("Open settings file"));
    if (fileName.isEmpty()) {
        qDebug("on_pushButtonLoadSettings_clicked-> no file selected");
        return;
    }

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug("on_pushButtonLoadSettings_clicked-> could not open settings file for reading");
        ShowDebugInformation(tr("Settings not restored, could not open file") + QStringLiteral(": ") + fileName);
        return;
    }
    // One byte more than a settings file tells a longer file without
    // reading all of it.
    const QByteArray bytes = file.read(SettingsFile::Size + 1);
    const qint64 fileSize = file.size();
    file.close();

    // The whole file is checked before anything is taken from it: a refused
    // file changes nothing.
    const SettingsFile::Parsed parsed = SettingsFile::parse(bytes);
    for (uint8_t crc : parsed.computedCrcs)
        qDebug("on_pushButtonLoadSettings_clicked->  crc: 0x%02hx", ushort(crc));

    const char *warning = nullptr;
    QString result;
    switch (parsed.check) {
    case SettingsFile::Check::Ok:
        break;
    case SettingsFile::Check::Size:
        // Only one byte past a settings file is read: the size is the file's.
        qWarning("on_pushButtonLoadSettings_clicked-> File size invalid: %lld", static_cast<long long>(fileSize));
        result = tr("Settings not restored, file has invalid size");
        break;
    case SettingsFile::Check::Magic:
        warning = "on_pushButtonLoadSettings_clicked-> Magic number invalid";
        result = tr("Settings not restored, no magic number detected");
        break;
    case SettingsFile::Check::Newer:
        warning = "on_pushButtonLoadSettings_clicked-> Data is from a newer version";
        result = tr("Settings not restored, file has newer structure version");
        break;
    case SettingsFile::Check::ParamVersion:
        warning = "on_pushButtonLoadSettings_clicked-> Wrong typeParamData version";
        result = tr("Settings not restored due to invalid structure version");
        break;
    case SettingsFile::Check::ParamCrc:
        qWarning("on_pushButtonLoadSettings_clicked-> CRC error in parameter structure detected, crc file: 0x%02hx",
                 ushort(parsed.fileCrc));
        result = tr("Settings not restored due to crc fault");
        break;
    case SettingsFile::Check::InfoVersion:
        warning = "on_pushButtonLoadSettings_clicked-> Wrong typeInfoData version";
        result = tr("Information not restored due to invalid structure version");
        break;
    case SettingsFile::Check::InfoCrc:
        qWarning("on_pushButtonLoadSettings_clicked-> CRC error in info structure detected, crc file: 0x%02hx",
                 ushort(parsed.fileCrc));
        result = tr("Information not restored due to crc fault");
        break;
    case SettingsFile::Check::NetVersion:
        warning = "on_pushButtonLoadSettings_clicked-> Wrong typeNetconfData version";
        result = tr("Network configuration not restored due to invalid structure version");
        break;
    case SettingsFile::Check::NetCrc:
        qWarning("on_pushButtonLoadSettings_clicked-> CRC error in network configuration structure detected, crc "
                 "file: 0x%02hx",
                 ushort(parsed.fileCrc));
        result = tr("Network configuration not restored due to crc fault");
        break;
    }
    if (parsed.check != SettingsFile::Check::Ok) {
        if (warning)
            qWarning("%s", warning);
        ShowDebugInformation(result + QStringLiteral("."));
        return;
    }

    // Only the working copies: the saving tick sends what differs. What the
    // user was entering was meant for the records the file replaces.
    if (m_edits.endAllEdits())
        showRecordsSoon();
    m_records.param.working = parsed.records.param;
    qDebug("on_pushButtonLoadSettings_clicked -> parameter structure succesfull restored");
    m_records.info.working = parsed.records.info;
    qDebug("on_pushButtonLoadSettings_clicked -> info structure succesfull restored");
    ShowDebugInformation(tr("Information succesfull restored from file") + QStringLiteral(": ") + fileName);
    m_records.net.working = parsed.records.net;
    qDebug("on_pushButtonLoadSettings_clicked -> network configuration structure succesfull restored");
    ShowDebugInformation(tr("Network configuration succesfull restored from file") + QStringLiteral(": ") + fileName);
}
