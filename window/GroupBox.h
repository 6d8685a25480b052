#pragma once

// A group box whose caption sits on its frame's top line, with the frame running at the caption's
// half height, so that rows placed 20 pixels from the top stand inside the frame as the layout
// expects.

#include <QGroupBox>

class TGroupBox : public QGroupBox {
    Q_OBJECT

public:
    TGroupBox(const QString &caption, QWidget *parent = nullptr) : QGroupBox(caption, parent) {}

protected:
    void paintEvent(QPaintEvent *event) override;
};
