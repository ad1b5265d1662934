#pragma once

#include <QCheckBox>
#include <QString>

// Legend check box of the history graph: its text is title + " - " + type.
class checkBoxST : public QCheckBox
{
    Q_OBJECT

public:
    explicit checkBoxST(QWidget *parent = nullptr);

    void setLegendTitle(const QString &title);
    void setLegendType(const QString &type);
    QString legendTitle() const { return m_title; }
    QString legendType() const { return m_type; }

public slots:
    void NewLegendType(QString NewType);

private:
    void updateText();

    QString m_title = QStringLiteral("ST");
    QString m_type = QStringLiteral("dB");
};
