#include "PortComboBox.h"

#include "ElidingLineEdit.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

// The field shows the choice whole where it fits, from its start.
TPortComboBox::TPortComboBox(QWidget *parent) : QComboBox(parent) {
    setLineEdit(new TElidingLineEdit(this));
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (QLineEdit *edit = lineEdit()) edit->setCursorPosition(0);
    });
}

// The list is at least as wide as the box; wider where a name needs it, with the scroll bar's
// room where the list scrolls.
void TPortComboBox::FitListToItems() {
    QAbstractItemView *list = view();
    int widest = list->sizeHintForColumn(0) + 2 * list->frameWidth();
    if (count() > maxVisibleItems()) widest += list->verticalScrollBar()->sizeHint().width();
    list->setMinimumWidth(widest);
}

void TPortComboBox::RefreshItems() {
    if (!ListItems) return;
    QStringList items = ListItems();
    const int index = currentIndex();
    const QString current = currentText();
    if (index >= 0 && !items.contains(current))
        items.insert(std::min(index, static_cast<int>(items.size())), current);

    QStringList shown;
    for (int i = 0; i < count(); ++i)
        shown.append(itemText(i));
    if (items == shown) return;

    const QSignalBlocker blocker(this);
    clear();
    addItems(items);
    setCurrentIndex(items.indexOf(current));
    FitListToItems();
}

void TPortComboBox::showPopup() {
    RefreshItems();
    QComboBox::showPopup();
}
