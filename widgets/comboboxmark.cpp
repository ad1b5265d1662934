/*
 * Attaches a filter to a combo box's pop-up window. Each time that window is shown, the filter
 * gives the current entry a bold item font and clears the item font of every other entry.
 */
#include "widgets/comboboxmark.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>

void ComboBoxMark::install(QComboBox *box)
{
    if (box)
        new ComboBoxMark(box);
}

ComboBoxMark::ComboBoxMark(QComboBox *box)
    : QObject(box)
    , m_box(box)
{
    // The list's pop-up window: shown by every way the list opens.
    box->view()->window()->installEventFilter(this);
}

bool ComboBoxMark::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched == m_box->view()->window())
        markCurrent();
    return false;
}

void ComboBoxMark::markCurrent()
{
    QFont bold = m_box->font();
    bold.setBold(true);
    const int current = m_box->currentIndex();
    for (int i = 0; i < m_box->count(); ++i) {
        const QVariant font = i == current ? QVariant(bold) : QVariant();
        // Only entries whose font differs are written, so entries that are already right are left
        // untouched.
        if (m_box->itemData(i, Qt::FontRole) != font)
            m_box->setItemData(i, font, Qt::FontRole);
    }
}
