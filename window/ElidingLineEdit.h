#pragma once

// A read-only one-line field that keeps its whole text but, when the text is wider than the
// field, draws it cut in the middle ("/d…B1"), so that both its start and its end show, and
// gives the whole of it as its tooltip. The port box's field needs it: it is narrow in the
// designed layout, and two USB adapters' names differ only at their ends. A screen reader reads
// the whole text, which the field keeps.

#include <QLineEdit>

class TElidingLineEdit : public QLineEdit {
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

    // True when the text does not fit and is drawn cut.
    bool IsElided() const;
    // The text as drawn.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRect TextRoom() const;
};
