/*
 * Keeps a legend title and type and rewrites the check box text as title, dash, type whenever
 * either one changes.
 */
#include "widgets/checkboxst.h"

checkBoxST::checkBoxST(QWidget *parent)
    : QCheckBox(parent)
{
}

void checkBoxST::setLegendTitle(const QString &title)
{
    m_title = title;
    updateText();
}

void checkBoxST::setLegendType(const QString &type)
{
    m_type = type;
    updateText();
}

void checkBoxST::NewLegendType(QString NewType)
{
    setLegendType(NewType);
}

void checkBoxST::updateText()
{
    setText(m_title + QStringLiteral(" - ") + m_type);
}
