#pragma once

// A one-line label that keeps its whole text but, when the text is wider than the label, draws
// it cut in the middle with an ellipsis and shows the whole of it as its tooltip. The port status
// line needs it: its place in the top row is narrow, and the texts that matter most there (why a
// port could not be opened, why the clock could not be set) are the long ones, which name the
// port at their start and the reason at their end. A hint of its own (setToolTip) is shown under
// the whole text. A screen reader reads the whole text, which the label keeps.

#include <QLabel>

class TElidingLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    // True when the text does not fit and is drawn cut.
    bool IsElided() const;
    // The text as drawn.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
};
