// Main window: INI file, language switching and retranslation.

#include "controller/mainwindow.h"

#include "links/ctcpclient.h"
#include "ui_mainwindow.h"
#include "widgets/uicontrols.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QSpinBox>

void MainWindow::ReadIniFile()
{
    m_ini.read();
    const int language = m_ini.storedLanguage();
    if (language == ui->comboBoxLanguage->currentIndex())
        LanguageChanged(language);
    else
        ui->comboBoxLanguage->setCurrentIndex(language); // -1 for an index outside the table

    m_knownUnits = m_ini.knownUnits();
    const bool blocked = ui->comboBoxIpList->blockSignals(true);
    ui->comboBoxIpList->clear();
    for (const KnownUnit &unit : qAsConst(m_knownUnits))
        ui->comboBoxIpList->addItem(unit.name, unit.ip);
    ui->comboBoxIpList->blockSignals(blocked);
}

void MainWindow::WriteIniFile()
{
    QString error;
    if (!m_ini.writeLanguage(ui->comboBoxLanguage->currentIndex(), &error))
        qWarning().noquote() << "WriteIniFile-> INI file not written:" << m_ini.path() << "-" << error;
}

void MainWindow::LanguageChanged(int index)
{
    const QString catalogue = ui->comboBoxLanguage->itemData(index).toString();
    // load() empties the translator first; a catalogue that cannot be loaded
    // leaves it empty.
    (void)m_translator.load(catalogue);
    if (m_translator.isEmpty()) {
        // Nothing to translate: take the translator out, so that the window
        // shows the source texts (removing an installed translator posts the
        // change event; when none was installed the texts already are the
        // source texts).
        QCoreApplication::removeTranslator(&m_translator);
    } else {
        QCoreApplication::installTranslator(&m_translator);
    }

    m_locale = IniFile::localeFor(index);
    QLocale::setDefault(m_locale);

    if (m_uiControls) {
        m_uiControls->retranslateResponse(ui->comboBoxResponse_1);
        m_uiControls->retranslateResponse(ui->comboBoxResponse_2);
        m_uiControls->retranslateResponse(ui->comboBoxResponse_3);
        m_uiControls->retranslateWeighting(ui->comboFilter_1);
        m_uiControls->retranslateWeighting(ui->comboFilter_2);
        m_uiControls->retranslateWeighting(ui->comboFilter_3);
        m_uiControls->retranslateEnabledDisabled(ui->comboBoxDST);
        m_uiControls->retranslateTimeSlots(ui->comboBoxSelectTimeSlot);
        m_uiControls->retranslateSanctionDisplay(ui->comboBoxSanction);
        m_uiControls->retranslateTheaterMode(ui->comboBoxTheaterMode);
    }
}

void MainWindow::writeRangeLabels()
{
    const QString plus = QStringLiteral("+");
    const QString dB = QStringLiteral("dB");
    UIControls *c = m_uiControls;
    c->setRangeLabels(ui->labelMaxSanctionTime, ui->labelMinSanctionTime, 360, 1, QString(), tr("sec"));
    c->setRangeLabels(ui->labelMaxSanctionDelay, ui->labelMinSanctionDelay, 360, 1, QString(), tr("sec"));
    c->setRangeLabels(ui->labelMaxMicrophoneCorrection, ui->labelMinMicrophoneCorrection, 12, -12, plus, dB);
    c->setRangeLabels(ui->labelBrightnessMax, ui->labelBrightnessMin, 100, 10, QString(), QStringLiteral("%"));
    c->setThresholdRangeLabels(ui->labelMaxGrYe_1, ui->labelMinGrYe_1, 110, 30, plus, dB);
    c->setThresholdRangeLabels(ui->labelMaxYeRd_1, ui->labelMinYeRd_1, 130, 70, plus, dB);
    c->setThresholdRangeLabels(ui->labelMaxGrYe_2, ui->labelMinGrYe_2, 110, 30, plus, dB);
    c->setThresholdRangeLabels(ui->labelMaxYeRd_2, ui->labelMinYeRd_2, 130, 70, plus, dB);
    c->setThresholdRangeLabels(ui->labelMaxGrYe_3, ui->labelMinGrYe_3, 110, 30, plus, dB);
    c->setThresholdRangeLabels(ui->labelMaxYeRd_3, ui->labelMinYeRd_3, 130, 70, plus, dB);
    c->setThresholdRangeLabels(ui->labelMaxGrYe_4, ui->labelMinGrYe_4, 110, 50, plus, dB);
    c->setThresholdRangeLabels(ui->labelMaxYeRd_4, ui->labelMinYeRd_4, 130, 50, plus, dB);

    // The Leq labels follow each display's response in the working record.
    QLabel *const leqLabels[3][2] = {{ui->labelMaxLeq_1, ui->labelMinLeq_1},
                                     {ui->labelMaxLeq_2, ui->labelMinLeq_2},
                                     {ui->labelMaxLeq_3, ui->labelMinLeq_3}};
    for (int d = 0; d < 3; ++d)
        c->setRangeLabels(leqLabels[d][0], leqLabels[d][1], 60, 1, QString(), leqUnit(d));
}

void MainWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && ui && m_uiControls) {
        // The form's retranslation rewrites every spin box with a suffix:
        // the boxes being typed in keep their typing, and the Leq boxes get
        // the unit of their display's response back.
        keepTyping(findChildren<QAbstractSpinBox *>(), [this] {
            ui->retranslateUi(this);
            QSpinBox *const leq[3] = {ui->spinBoxLeq_1, ui->spinBoxLeq_2, ui->spinBoxLeq_3};
            for (int d = 0; d < 3; ++d)
                leq[d]->setSuffix(leqUnit(d));
        });
        writeInstallerDetails();

        // What the form's retranslation put back: the connection text, the
        // result text and the equaliser value labels.
        if (!m_connectText.isEmpty())
            showPresentStatus();
        if (!m_resultText.isEmpty())
            ui->labelResultText->setText(m_resultText);
        for (int b = 0; b < 31; ++b) {
            if (m_eqSlider[b] && m_eqValue[b])
                m_eqValue[b]->setEqValue(m_eqSlider[b]->value(), b);
        }

        ui->dateEditSampleDate->setLocale(m_locale);
        const bool blocked = ui->dateEditSampleDate->blockSignals(true);
        on_dateEditSampleDate_userDateChanged(ui->dateEditSampleDate->date());
        ui->dateEditSampleDate->blockSignals(blocked);
        ui->customPlot->setLocale(m_locale);

        writeRangeLabels();
        setWindowTitle(QStringLiteral("Orvik ") + tr("configurator") + QStringLiteral(" - ") + m_versionMajor
                       + QStringLiteral(".") + m_versionMinor + QStringLiteral(" ") + tr("@") + QStringLiteral(" ")
                       + m_versionDate);
    }
    QMainWindow::changeEvent(event);
}
