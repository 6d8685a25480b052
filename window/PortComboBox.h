#pragma once

// The port box. Its list is read afresh each time it opens, so that an adapter plugged in while
// the program runs can be chosen without a restart. Its field, narrow in the designed layout,
// shows a name too long for it cut in the middle (TElidingLineEdit), and its list is as wide as
// its widest name, so that two adapters never look the same.

#include <QComboBox>

#include <functional>

class TPortComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit TPortComboBox(QWidget *parent = nullptr);

    // All items, in order; called at every opening of the list.
    std::function<QStringList()> ListItems;

    // Reads the items again. The current choice stays chosen; if it is gone from the new list
    // (an adapter pulled while in use) it stays listed at its place, since it is still in use.
    // Changes no choice, so cbPortChange does not run.
    void RefreshItems();

    void showPopup() override;

private:
    void FitListToItems();
};
