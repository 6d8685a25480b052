#include "PortComboBox.h"

#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>

// The box is narrower than the longer names ("Simulated signal", "/dev/ttyUSB0"): their start
// says more than their end.
TPortComboBox::TPortComboBox(QWidget *parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (QLineEdit *edit = lineEdit()) edit->setCursorPosition(0);
    });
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
}

void TPortComboBox::showPopup() {
    RefreshItems();
    QComboBox::showPopup();
}
