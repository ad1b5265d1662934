#pragma once

#include <QObject>

class QComboBox;

// Draws the current entry of a combo box's drop-down list bold. Each time the
// list opens, the current entry gets the box's font in bold as its item font
// and every other entry loses an item font, so that the style draws every
// row of the list one text line tall.
class ComboBoxMark : public QObject
{
    Q_OBJECT

public:
    // Marks the list of `box` from now on; the mark is a child of the box.
    static void install(QComboBox *box);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ComboBoxMark(QComboBox *box);
    void markCurrent();

    QComboBox *m_box;
};
