#include "PortComboBox.h"

#include <QSignalBlocker>

#include <algorithm>

TPortComboBox::TPortComboBox(QWidget *parent) : QComboBox(parent) {}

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
}

void TPortComboBox::showPopup() {
    RefreshItems();
    QComboBox::showPopup();
}
