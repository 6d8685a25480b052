#pragma once

// A label for a figure that changes every second. A label whose text changes asks its window's
// layout to be worked out again, and the layout then asks the changed labels for their sizes
// anew. This label keeps a fixed size, wide enough for the longest texts it is given to fit, so
// that a new text lays nothing out; a longer text widens it once.
//
// A label that can be selected, or that takes the focus, keeps its text in a text document and
// paints through it, some four times the work. This one takes the focus from the keyboard, so
// that a screen reader reaches it, and paints its text as a plain label does. What selecting was
// for, taking a figure away, is its context menu's "Copy" and Ctrl+C while it has the focus.
//
// A screen reader hears its caption and its value ("Time lock: time locked") as its name, renamed
// with each new value, as the main window's labels are named by their texts.

#include <QLabel>
#include <QStringList>

class TFigureLabel : public QLabel {
public:
    TFigureLabel(const QString &caption, const QString &text, QWidget *parent = nullptr);

    // Fixes the size to the widest of these texts as this label lays them out.
    void FitTo(const QStringList &texts);
    void Show(const QString &text);
    // Puts the whole figure on the clipboard.
    void CopyText() const;
    const QString &Caption() const { return FCaption; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void NameAfterValue();

    QString FCaption;
    int FBeyondText = 0; // the width the label takes beyond its text's advance
};
